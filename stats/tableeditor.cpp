/*
 * Edits a private copy of a GridTable together with a list of row heights that must stay one per
 * table row, with row 0 as the header. Every row operation changes the table and the heights in
 * step. Column operations capture every width first, rework the cells row by row, and then write
 * the widths back so that each width follows its column. New rows and columns get the standard
 * height and width.
 */
#include "stats/tableeditor.h"

#include "common/texthelpers.h"

#include <algorithm>

namespace kavro {

TableEditor::TableEditor(const GridTable& table) : m_table(table) {
    // One height per table row, header included.
    m_heights = QList<int>(m_table.rowCount(), kEditorDefaultHeight);
}

void TableEditor::setRowHeight(int row, int height) {
    // Rows outside the table are ignored; a row height may go down to 0, below the standard sizes'
    // minimum of 8.
    if (row >= 0 && row < m_heights.size())
        m_heights[row] = std::clamp(height, 0, kEditorMaxSize);
}

void TableEditor::setStandardWidth(int w) {
    m_width = std::clamp(w, kEditorMinSize, kEditorMaxSize);
}

void TableEditor::setStandardHeight(int h) {
    m_height = std::clamp(h, kEditorMinSize, kEditorMaxSize);
}

void TableEditor::insertRow(int at) {
    // With 5 rows, an at of 0 becomes 1 and an at of 9 becomes 5, which appends; the header is
    // never displaced.
    at = std::clamp(at, 1, m_table.rowCount());
    m_table.insertRow(at);
    m_heights.insert(at, m_height);
}

void TableEditor::appendRow() {
    insertRow(m_table.rowCount());
}

void TableEditor::deleteRow(int row) {
    // The header and rows outside the table are never deleted.
    if (row < 1 || row >= m_table.rowCount())
        return;
    // With only the header and one data row left, the data row is emptied instead of removed.
    if (m_table.rowCount() <= 2) {
        m_table.clearRow(row);
        return;
    }
    m_table.removeRow(row);
    m_heights.removeAt(row);
}

void TableEditor::copyRow(int row) {
    if (row < 0 || row >= m_table.rowCount())
        return;
    // The header row may be copied too; the copy always lands at the end with the source row's
    // height.
    const int height = m_heights.value(row, m_height);
    appendRow();
    const int last = m_table.rowCount() - 1;
    m_table.setRow(last, m_table.row(row));
    m_heights[last] = height;
}

void TableEditor::moveRow(int from, int to) {
    const int last = m_table.rowCount() - 1;
    if (from < 1 || from > last || to < 1 || to > last || from == to)
        return;
    const int step = from < to ? 1 : -1;
    // Moves by adjacent swaps; from 2 to 5 swaps 2-3, 3-4 and 4-5, so rows 3..5 each move up one.
    for (int r = from; r != to; r += step) {
        m_table.swapRows(r, r + step);
        m_heights.swapItemsAt(r, r + step);
    }
}

void TableEditor::averageRowHeights() {
    if (m_heights.isEmpty())
        return;
    // The sum is kept in a long long so many large heights cannot overflow; the mean is truncated,
    // so heights 17 and 18 both become 17.
    long long sum = 0;
    for (int h : m_heights)
        sum += h;
    const int mean = static_cast<int>(sum / m_heights.size());
    std::fill(m_heights.begin(), m_heights.end(), mean);
}

void TableEditor::standardRowHeights() {
    std::fill(m_heights.begin(), m_heights.end(), m_height);
}

void TableEditor::insertColumn(int at) {
    const int cols = m_table.colCount();
    at = std::clamp(at, 0, cols);
    QList<int> widths;
    for (int c = 0; c < cols; ++c)
        widths.append(m_table.colWidth(c));
    m_table.setColCount(cols + 1);
    for (int r = 0; r < m_table.rowCount(); ++r) {
        QStringList cells = m_table.row(r);
        // Inserting the empty cell and dropping the last keeps each row at the length row()
        // returned, while the cells from at shift one place right.
        cells.insert(at, QString());
        cells.removeLast();
        m_table.setRow(r, cells);
    }
    widths.insert(at, m_width);
    // After the insert, widths holds cols + 1 entries, one for each column of the grown table.
    for (int c = 0; c <= cols; ++c)
        m_table.setColWidth(c, widths[c]);
}

void TableEditor::appendColumn() {
    insertColumn(m_table.colCount());
}

void TableEditor::deleteColumn(int col) {
    const int cols = m_table.colCount();
    if (col < 0 || col >= cols)
        return;
    // A single column is emptied rather than removed.
    if (cols == 1) {
        for (int r = 0; r < m_table.rowCount(); ++r)
            m_table.setCell(0, r, QString());
        return;
    }
    QList<int> widths;
    for (int c = 0; c < cols; ++c)
        widths.append(m_table.colWidth(c));
    for (int r = 0; r < m_table.rowCount(); ++r) {
        QStringList cells = m_table.row(r);
        // Removing the cell and appending an empty one keeps the row length until setColCount
        // shrinks the table.
        cells.removeAt(col);
        cells.append(QString());
        m_table.setRow(r, cells);
    }
    m_table.setColCount(cols - 1);
    widths.removeAt(col);
    for (int c = 0; c < cols - 1; ++c)
        m_table.setColWidth(c, widths[c]);
}

void TableEditor::copyColumn(int col) {
    if (col < 0 || col >= m_table.colCount())
        return;
    // The width is read first, so the copy gets the source column's width rather than the standard
    // one.
    const int width = m_table.colWidth(col);
    appendColumn();
    const int last = m_table.colCount() - 1;
    for (int r = 0; r < m_table.rowCount(); ++r)
        m_table.setCell(last, r, m_table.cell(col, r));
    m_table.setColWidth(last, width);
}

void TableEditor::moveColumn(int from, int to) {
    const int cols = m_table.colCount();
    if (from < 0 || from >= cols || to < 0 || to >= cols || from == to)
        return;
    QList<int> widths;
    for (int c = 0; c < cols; ++c)
        widths.append(m_table.colWidth(c));
    for (int r = 0; r < m_table.rowCount(); ++r) {
        QStringList cells = m_table.row(r);
        // QList::move puts the cell at to and shifts the cells in between by one, which is what
        // happens to the widths too.
        cells.move(from, to);
        m_table.setRow(r, cells);
    }
    widths.move(from, to);
    for (int c = 0; c < cols; ++c)
        m_table.setColWidth(c, widths[c]);
}

void TableEditor::averageColumnWidths() {
    const int cols = m_table.colCount();
    long long sum = 0;
    for (int c = 0; c < cols; ++c)
        sum += m_table.colWidth(c);
    // Truncated mean; widths 64 and 65 both become 64.
    const int mean = static_cast<int>(sum / cols);
    for (int c = 0; c < cols; ++c)
        m_table.setColWidth(c, mean);
}

void TableEditor::standardColumnWidths() {
    for (int c = 0; c < m_table.colCount(); ++c)
        m_table.setColWidth(c, m_width);
}

CellRange TableEditor::clampRange(const CellRange& range) const {
    CellRange r;
    // Edges are first ordered and then clamped; on a four-column table, left 5 and right 2 become
    // left 2 and right 3.
    r.left = std::clamp(std::min(range.left, range.right), 0, m_table.colCount() - 1);
    r.right = std::clamp(std::max(range.left, range.right), 0, m_table.colCount() - 1);
    r.top = std::clamp(std::min(range.top, range.bottom), 0, m_table.rowCount() - 1);
    r.bottom = std::clamp(std::max(range.top, range.bottom), 0, m_table.rowCount() - 1);
    return r;
}

int TableEditor::replaceFirstInRange(const CellRange& range, const QString& before,
                                     const QString& after) {
    // An empty search text changes nothing and reports 0.
    if (before.isEmpty())
        return 0;
    const CellRange r = clampRange(range);
    int changed = 0;
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int col = r.left; col <= r.right; ++col) {
            const QString cell = m_table.cell(col, row);
            // Only the first occurrence in each cell is replaced; the count is of cells, not of
            // occurrences.
            const QString next = ReplaceFirst(cell, before, after);
            if (next != cell) {
                m_table.setCell(col, row, next);
                ++changed;
            }
        }
    }
    return changed;
}

int TableEditor::clampFixedRows(int n) const {
    // The upper bound is the smaller of 4 and one less than the rows; with 3 rows, at most 2 may
    // be fixed.
    return std::clamp(n, 0, std::min(kEditorMaxFixed, m_table.rowCount() - 1));
}

int TableEditor::clampFixedColumns(int n) const {
    return std::clamp(n, 0, std::min(kEditorMaxFixed, m_table.colCount() - 1));
}

}  // namespace kavro
