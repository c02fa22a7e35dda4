/*
 * Carries out the edits declared in common/gridedit.h as plain functions over GridTable, with the
 * helpers in the anonymous namespace doing the heavier work. sortRange reads one column's cells
 * once as keys and hands them to the quicksort sortRows, which swaps grid rows and keys together.
 * filterRows rebuilds a target table through a predicate, either plain equality or matches. Text
 * order in sorting and in the comparison operators comes from gbk::compare, so it follows the GBK
 * bytes rather than the UTF-16 units. Row 0 is treated as the header by the row edits.
 */
#include "common/gridedit.h"

#include "common/gbktable.h"
#include "common/timetext.h"

#include <utility>
#include <vector>

namespace kavro {

namespace {

// Guards CopyRow: a negative or past-the-end row on either side makes the copy do nothing.
bool validRow(const GridTable& grid, int row) {
    return row >= 0 && row < grid.rowCount();
}

// The quicksort the lists have always used (middle pivot, Hoare partition, two-row ranges swapped
// directly), on the column's keys kept beside the rows so no row is decoded twice. The larger
// part is looped rather than recursed so a long table cannot exhaust the stack; the parts are
// disjoint, so the order of the swaps within each is unchanged.
void sortRows(GridTable& grid, std::vector<QString>& keys, int base, int first, int last,
              bool ascending) {
    // Descending flips the test rather than the arguments, so equal keys (c == 0) are never before
    // each other in either direction, which is what lets the scans below stop on keys equal to the
    // pivot.
    auto before = [ascending](const QString& a, const QString& b) {
        const int c = gbk::compare(a, b);
        return ascending ? c < 0 : c > 0;
    };
    // Rows are addressed by absolute index while keys starts at row base, so every swap moves the
    // grid row and its key together and keys[k] stays the key of row base + k.
    auto swapRows = [&](int a, int b) {
        grid.swapRows(a, b);
        std::swap(keys[a - base], keys[b - base]);
    };
    while (first < last) {
        // A range of two rows is settled by one comparison: ascending keys "b", "a" are swapped to
        // "a", "b"; equal keys stay.
        if (last - first == 1) {
            if (before(keys[last - base], keys[first - base]))
                swapRows(first, last);
            return;
        }
        // The pivot is copied because the swaps below move keys around; for rows 3 .. 7 it is the
        // key of row 5.
        const QString pivot = keys[(first + last) / 2 - base];
        int i = first;
        int j = last;
        do {
            // Keys equal to the pivot stop both scans, so runs of equal keys are swapped across
            // and spread over both parts instead of all landing on one side.
            while (before(keys[i - base], pivot))
                ++i;
            while (before(pivot, keys[j - base]))
                --j;
            // i == j is included, swapping a row with itself, so that i and j always step past
            // each other and the loop ends with j < i.
            if (i <= j) {
                swapRows(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursing into the shorter part and looping on the longer keeps the depth near log2 of
        // the range, some 17 levels for 100000 rows.
        if (j - first < last - i) {
            if (first < j)
                sortRows(grid, keys, base, first, j, ascending);
            first = i;
        } else {
            if (i < last)
                sortRows(grid, keys, base, i, last, ascending);
            last = j;
        }
    }
}

// Clamps the range to the table and does nothing on a bad column or on fewer than two rows;
// firstRow 0 is accepted, so the header row is sorted with the rest when a caller passes it.
void sortRange(GridTable& grid, int col, int firstRow, int lastRow, bool ascending) {
    if (col < 0 || col >= grid.colCount())
        return;
    if (firstRow < 0)
        firstRow = 0;
    if (lastRow > grid.rowCount() - 1)
        lastRow = grid.rowCount() - 1;
    if (firstRow >= lastRow)
        return;
    std::vector<QString> keys;
    keys.reserve(static_cast<size_t>(lastRow - firstRow + 1));
    for (int r = firstRow; r <= lastRow; ++r)
        keys.push_back(grid.cell(col, r));
    sortRows(grid, keys, firstRow, firstRow, lastRow, ascending);
}

// Only the contains operator compares as Qt strings; all others use the GBK byte order, so "10" <
// "9" because '1' is below '9'.
bool matches(const QString& cell, const QString& op, const QString& value) {
    if (op == u"包含")
        return cell.contains(value);
    const int c = gbk::compare(cell, value);
    if (op == u"=")
        return c == 0;
    if (op == u">")
        return c > 0;
    if (op == u">=")
        return c >= 0;
    if (op == u"<")
        return c < 0;
    if (op == u"<=")
        return c <= 0;
    if (op == u"<>")
        return c != 0;
    return false;
}

// Rebuilds target from nothing: row 0 of the source becomes its header, then every matching row
// from source.fixedRows() on is appended one at a time. The r == 0 test keeps the header from
// being matched and copied a second time when the source has no fixed rows.
template <typename Match>
void filterRows(const GridTable& source, GridTable& target, int col, Match match) {
    target.setColCount(source.colCount());
    target.setRowCount(1);
    target.copyRowFrom(source, 0, 0);
    for (int r = source.fixedRows(); r < source.rowCount(); ++r) {
        if (r == 0 || !match(source.cell(col, r)))
            continue;
        target.setRowCount(target.rowCount() + 1);
        target.copyRowFrom(source, r, target.rowCount() - 1);
    }
    // With no match the target holds only the header, so one empty data row is added to keep two
    // rows.
    if (target.rowCount() < 2) {
        target.setRowCount(2);
        target.clearRow(1);
    }
}

}  // namespace

// Clears rows from fixedRows() on but never row 0, then cuts the table to two rows; with
// fixedRows() of 2, row 1 keeps its text.
void ClearGrid(GridTable& grid) {
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r)
        if (r > 0)
            grid.clearRow(r);
    grid.setRowCount(2);
}

// The column count grows to fit the captions but never shrinks; columns past the captions keep
// their header texts.
void SetHeaderRow(GridTable& grid, const QStringList& captions) {
    if (grid.colCount() < captions.size())
        grid.setColCount(static_cast<int>(captions.size()));
    for (int c = 0; c < captions.size(); ++c)
        grid.setCell(c, 0, captions[c]);
}

// Stops at whichever runs out first, the texts or the rows; row 0 gets texts[0].
void SetFirstColumn(GridTable& grid, const QStringList& texts) {
    for (int r = 0; r < texts.size() && r < grid.rowCount(); ++r)
        grid.setCell(0, r, texts[r]);
}

// Row 1 gets firstNumber: firstNumber 1, pad '0', width 3 give "001", "002", ...; a number longer
// than width is kept whole.
void NumberRows(GridTable& grid, int col, int firstNumber, QChar pad, int width) {
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(col, r, QString::number(firstNumber + r - 1).rightJustified(width, pad));
}

// copyRowFrom is used only when the target has no more columns than the source; a wider target is
// filled cell by cell through row().
void CopyRow(const GridTable& source, int sourceRow, GridTable& target, int targetRow) {
    if (!validRow(source, sourceRow) || !validRow(target, targetRow))
        return;
    if (target.colCount() <= source.colCount()) {
        target.copyRowFrom(source, sourceRow, targetRow);
        return;
    }
    const QStringList cells = source.row(sourceRow);
    for (int c = 0; c < cells.size(); ++c)
        target.setCell(c, targetRow, cells[c]);
}

void CopyRowWithin(GridTable& grid, int fromRow, int toRow) {
    CopyRow(grid, fromRow, grid, toRow);
}

void SwapRows(GridTable& grid, int a, int b) {
    grid.swapRows(a, b);
}

// The target's row count becomes the source's while its column count stays, so each row follows
// CopyRow's rules.
void CopyGridRows(const GridTable& source, GridTable& target) {
    if (&source == &target)
        return;
    target.setRowCount(source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r)
        CopyRow(source, r, target, r);
}

// The column count is set first so the widths and cells below have columns to go to; a narrower
// source also narrows the target.
void CopyGrid(const GridTable& source, GridTable& target) {
    if (&source == &target)
        return;
    target.setColCount(source.colCount());
    for (int c = 0; c < source.colCount(); ++c)
        target.setColWidth(c, source.colWidth(c));
    CopyGridRows(source, target);
}

// When column 1 of row 1 is empty the table counts as empty: it is cut back to two rows, dropping
// any later ones, and row 1 is reused. Otherwise a new last row is added, cleared and made
// current.
void AppendEmptyRow(GridTable& grid) {
    if (grid.cell(1, 1).isEmpty()) {
        grid.setRowCount(2);
        grid.setCurrentRow(1);
        return;
    }
    const int row = grid.rowCount();
    grid.setRowCount(row + 1);
    grid.clearRow(row);
    grid.setCurrentRow(row);
}

// index must be an existing data row; the new row goes in at index, pushing the old one down.
void InsertEmptyRow(GridTable& grid, int index) {
    if (index < 1 || index >= grid.rowCount() || grid.cell(1, index).isEmpty())
        return;
    grid.insertRow(index);
    grid.setCurrentRow(index);
}

// At two rows or fewer the only data row is cleared instead of removed, whatever index is.
// Removing the last row moves the current row up first, so it is not left past the end.
void DeleteRow(GridTable& grid, int index) {
    if (grid.rowCount() <= 2) {
        grid.clearRow(1);
        return;
    }
    if (index < 1 || index >= grid.rowCount())
        return;
    const int last = grid.rowCount() - 1;
    if (index == last) {
        grid.setCurrentRow(last - 1);
        grid.removeRow(last);
        return;
    }
    grid.removeRow(index);
}

// Data rows start at fixedRows(), or at 1 without fixed rows; nothing is appended when the first
// one's column 0 is empty. A target still empty (two rows, column 0 of row 1 empty) has row 1
// filled instead of a row added; later rows each grow it by one.
void AppendGridRows(const GridTable& source, GridTable& target) {
    const int first = source.fixedRows() > 0 ? source.fixedRows() : 1;
    if (&source == &target || source.cell(0, first).isEmpty())
        return;
    for (int r = first; r < source.rowCount(); ++r) {
        int row;
        if (target.rowCount() == 2 && target.cell(0, 1).isEmpty()) {
            row = 1;
        } else {
            row = target.rowCount();
            target.setRowCount(row + 1);
        }
        CopyRow(source, r, target, row);
    }
}

// The target always gets exactly one fixed row here, while the condition filter below takes the
// source's count.
void FilterRowsEqual(const GridTable& source, GridTable& target, int col, const QString& value) {
    if (&source == &target)
        return;
    filterRows(source, target, col, [&](const QString& cell) { return cell == value; });
    target.setFixedRows(1);
}

void FilterRowsByCondition(const GridTable& source, GridTable& target, int col, const QString& op,
                           const QString& value) {
    if (&source == &target)
        return;
    filterRows(source, target, col, [&](const QString& cell) { return matches(cell, op, value); });
    target.setFixedRows(source.fixedRows());
}

void SortRowsAscending(GridTable& grid, int col, int firstRow, int lastRow) {
    sortRange(grid, col, firstRow, lastRow, true);
}

void SortRowsDescending(GridTable& grid, int col, int firstRow, int lastRow) {
    sortRange(grid, col, firstRow, lastRow, false);
}

// The range is clamped only at 0 and at the table end; the total is a qint64, so a sum past 24
// hours is kept whole.
QString SumDurations(const GridTable& grid, int col, int firstRow, int lastRow) {
    qint64 total = 0;
    for (int r = firstRow < 0 ? 0 : firstRow; r <= lastRow && r < grid.rowCount(); ++r)
        total += TimeToSeconds(grid.cell(col, r));
    return SecondsToTime(total);
}

double SumNumbers(const GridTable& grid, int col) {
    double total = 0;
    for (int r = 1; r < grid.rowCount(); ++r) {
        bool ok = false;
        const double value = grid.cell(col, r).trimmed().toDouble(&ok);
        if (ok)
            total += value;
    }
    return total;
}

void AddColumn(GridTable& grid) {
    grid.setColCount(grid.colCount() + 1);
}

// Columns are shifted right starting from the end, so each cell is moved before it is overwritten;
// an index equal to colCount() is refused, leaving appends to AddColumn.
void InsertColumn(GridTable& grid, int index) {
    if (index < 0 || index >= grid.colCount())
        return;
    grid.setColCount(grid.colCount() + 1);
    for (int c = grid.colCount() - 1; c > index; --c) {
        grid.setColWidth(c, grid.colWidth(c - 1));
        for (int r = 0; r < grid.rowCount(); ++r)
            grid.setCell(c, r, grid.cell(c - 1, r));
    }
    grid.setColWidth(index, GridTable::kDefaultColWidth);
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setCell(index, r, QString());
}

// Columns after index move left one place, widths with them, and setColCount then drops the
// duplicated last column.
void DeleteColumn(GridTable& grid, int index) {
    if (index < 0 || index >= grid.colCount())
        return;
    if (grid.colCount() == 1) {
        for (int r = 0; r < grid.rowCount(); ++r)
            grid.setCell(0, r, QString());
        return;
    }
    for (int c = index; c < grid.colCount() - 1; ++c) {
        grid.setColWidth(c, grid.colWidth(c + 1));
        for (int r = 0; r < grid.rowCount(); ++r)
            grid.setCell(c, r, grid.cell(c + 1, r));
    }
    grid.setColCount(grid.colCount() - 1);
}

// Overwrites toCol in every row, header included.
void CopyColumn(GridTable& grid, int fromCol, int toCol) {
    if (fromCol < 0 || toCol < 0 || fromCol >= grid.colCount() || toCol >= grid.colCount())
        return;
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setCell(toCol, r, grid.cell(fromCol, r));
}

QStringList HeaderToCheckList(const GridTable& grid) {
    return grid.row(0);
}

// Sums the other columns' widths and subtracts them from grid.width, one unit per column, one
// more, the scroll bar and its line when visible, and one unit with vertical lines; without them
// colCount() - 1 is given back. Width 500, three columns, others 200, no scroll bar, vertical
// lines: 500 - 200 - 3 - 1 - 1 = 295.
void FitColumn(GridTable& grid, int col) {
    if (col < 0 || col >= grid.colCount())
        return;
    int others = 0;
    for (int c = 0; c < grid.colCount(); ++c)
        if (c != col)
            others += grid.colWidth(c);
    int width = grid.width - others - grid.colCount() - 1;
    if (grid.vScrollBarVisible)
        width -= grid.vScrollBarWidth + 1;
    if (grid.verticalLines)
        width -= 1;
    else
        width += grid.colCount() - 1;
    grid.setColWidth(col, width);
}

}  // namespace kavro
