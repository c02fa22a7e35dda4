/*
 * Keeps each row either expanded into exactly colCount texts or lazy with no cells: blank, or a
 * shared slice of a stored GBK line. Reads that only need to know a row is blank answer without
 * expanding it. Reads that need the texts go through expanded, which decodes a stored line once,
 * drops its bytes and fits the cells to the current column count. Row moves and copies carry the
 * Row record whole, so they never decode.
 */
#include "common/gridtable.h"

#include "common/gridfiles.h"

#include <utility>

namespace kavro {

// Only expanded rows are fitted now; lazy rows keep their stored line until first decoded.
void GridTable::setColCount(int n) {
    m_colCount = n < 1 ? 1 : n;
    for (Row& row : m_rows)
        if (!row.cells.isEmpty())
            fitRow(row.cells);
    m_colWidths.resize(m_colCount, kDefaultColWidth);
}

void GridTable::setRowCount(int n) {
    if (n < 1)
        n = 1;
    m_rows.resize(static_cast<size_t>(n));
    // Keeps the current row inside the table: with current row 9, cutting to 5 rows makes it 4.
    if (m_currentRow >= n)
        m_currentRow = n - 1;
}

QString GridTable::cell(int col, int row) const {
    if (!contains(col, row))
        return QString();
    const Row& r = m_rows[row];
    if (r.cells.isEmpty() && r.length < 0)
        return QString();
    return expanded(row)[col];
}

void GridTable::setCell(int col, int row, const QString& text) {
    if (!contains(col, row))
        return;
    const Row& r = m_rows[row];
    // An empty text in a blank row reads the same as no cell, so the row stays without cells.
    if (text.isEmpty() && r.cells.isEmpty() && r.length < 0)
        return;
    expanded(row)[col] = text;
}

QStringList GridTable::row(int r) const {
    if (r < 0 || r >= rowCount())
        return QStringList();
    return expanded(r);
}

void GridTable::setRow(int r, const QStringList& cells) {
    if (r < 0 || r >= rowCount())
        return;
    Row& row = m_rows[r];
    // Resetting drops any stored line, so an empty cells list leaves a blank row rather than one
    // that would still decode its old line.
    row = Row();
    row.cells = cells;
    if (row.cells.isEmpty())
        return;  // all empty: stays lazy
    fitRow(row.cells);
}

void GridTable::clearRow(int r) {
    if (r >= 0 && r < rowCount())
        m_rows[r] = Row();
}

bool GridTable::rowIsEmpty(int r) const {
    if (r < 0 || r >= rowCount())
        return true;
    const Row& row = m_rows[r];
    if (row.cells.isEmpty() && row.length < 0)
        return true;
    for (const QString& c : expanded(r))
        if (!c.isEmpty())
            return false;
    return true;
}

void GridTable::setRowFromGbkLine(int r, const QByteArray& bytes, qsizetype offset,
                                  qsizetype length) {
    if (r < 0 || r >= rowCount())
        return;
    // A slice outside bytes leaves the row blank instead of keeping a range that a later decode
    // would read past.
    if (offset < 0 || length < 0 || offset + length > bytes.size()) {
        clearRow(r);
        return;
    }
    Row& row = m_rows[r];
    row.cells.clear();
    row.source = bytes;
    row.offset = offset;
    row.length = length;
    // The split uses the column count of this moment; a later setColCount is applied by fitRow
    // after decoding.
    row.lineCols = m_colCount;
}

void GridTable::swapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= rowCount() || b >= rowCount() || a == b)
        return;
    std::swap(m_rows[a], m_rows[b]);
}

void GridTable::insertRow(int at) {
    if (at < 0 || at > rowCount())
        return;
    m_rows.insert(m_rows.begin() + at, Row());
}

void GridTable::removeRow(int r) {
    if (r < 0 || r >= rowCount() || rowCount() <= 1)
        return;
    m_rows.erase(m_rows.begin() + r);
    if (m_currentRow >= rowCount())
        m_currentRow = rowCount() - 1;
}

void GridTable::copyRowFrom(const GridTable& source, int sourceRow, int r) {
    if (r < 0 || r >= rowCount() || sourceRow < 0 || sourceRow >= source.rowCount())
        return;
    if (&source == this && sourceRow == r)
        return;
    Row copy = source.m_rows[sourceRow];
    // A lazy copy keeps sharing the source line and is fitted to this table's columns on first
    // decode.
    if (!copy.cells.isEmpty())
        fitRow(copy.cells);
    m_rows[r] = std::move(copy);
}

// m_rows is mutable, so a const first read decodes in place.
QStringList& GridTable::expanded(int r) const {
    Row& row = m_rows[r];
    if (row.cells.isEmpty()) {
        if (row.length >= 0) {
            row.cells =
                gbkLineToCells(row.source.constData() + row.offset, row.length, row.lineCols);
            row.source = QByteArray();
            row.length = -1;
        }
        // A blank row becomes colCount empty texts here, e.g. three in a 3-column table.
        fitRow(row.cells);
    }
    return row.cells;
}

void GridTable::fitRow(QStringList& cells) const {
    if (cells.size() > m_colCount)
        cells.resize(m_colCount);
    else
        while (cells.size() < m_colCount)
            cells.append(QString());
}

}  // namespace kavro
