#pragma once
// The in-memory grid table behind every list of the suite: text cells addressed by (column, row)
// from 0, one fixed header row (row 0 holds the captions), column widths for display, and the
// current row / selected rows that the editing operations move. A table never has fewer than
// two rows; the empty table is the header plus one data row of empty cells.
//
// Rows loaded from a file keep their stored GBK line and are split and decoded on first access,
// so loading a 100,000-line history costs little more than reading it; blank rows hold no cells
// until one is written. Both are invisible to callers: cells read the same either way.
//
// Plain data: no widgets, no signals. Windows bind it to their views; tests use it directly.
// Not thread-safe, not even for concurrent const calls (a first read decodes a row in place);
// owned and used by one thread.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavro {

class GridTable {
public:
    GridTable(int colCount = 1, int rowCount = 2) { resize(colCount, rowCount); }

    int colCount() const { return m_colCount; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n) { m_fixedRows = n < 0 ? 0 : n; }

    // Growing adds empty cells; shrinking drops them. Counts below 1 are taken as 1.
    void setColCount(int n);
    void setRowCount(int n);
    void resize(int cols, int rows) {
        setColCount(cols);
        setRowCount(rows);
    }

    // Reading outside the table gives an empty text; writing outside it is ignored.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    bool contains(int col, int row) const {
        return col >= 0 && col < m_colCount && row >= 0 && row < rowCount();
    }

    QStringList row(int r) const;
    void setRow(int r, const QStringList& cells);
    void clearRow(int r);
    // True when every cell of the row is empty (cheap for rows never written).
    bool rowIsEmpty(int r) const;
    // True for a row that holds no cells at all yet (never written, or cleared): cheaper than
    // rowIsEmpty, and false for rows whose cells are all empty texts.
    bool rowIsBlank(int r) const {
        return r < 0 || r >= rowCount() || (m_rows[r].cells.isEmpty() && m_rows[r].length < 0);
    }
    // The cells of row r (0 <= r < rowCount()) without a copy; valid until the table changes.
    const QStringList& rowCells(int r) const { return expanded(r); }

    // Row r takes its cells from the GBK row line bytes[offset, offset + length), split by the
    // column count of this moment (cells beyond it are dropped, missing ones are empty). The
    // bytes are shared, not copied; decoding waits for the first access to the row.
    void setRowFromGbkLine(int r, const QByteArray& bytes, qsizetype offset, qsizetype length);

    // Whole-row moves that never decode a row.
    void swapRows(int a, int b);
    // Inserts an empty row before index at (at == rowCount() appends).
    void insertRow(int at);
    void removeRow(int r);
    // Row r of this table takes every cell of source's row sourceRow (resized to this table's
    // column count).
    void copyRowFrom(const GridTable& source, int sourceRow, int r);

    int colWidth(int col) const { return col >= 0 && col < m_colCount ? m_colWidths[col] : 0; }
    void setColWidth(int col, int width) {
        if (col >= 0 && col < m_colCount)
            m_colWidths[col] = width;
    }

    // The current row (the one a grid view would highlight) and the rows marked as selected.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int r) { m_currentRow = r; }
    const QSet<int>& selectedRows() const { return m_selectedRows; }
    void setSelectedRows(const QSet<int>& rows) { m_selectedRows = rows; }

    // Display geometry consulted by FitColumn: the visible width of the grid in pixels, whether it
    // shows a vertical scroll bar (and its width), and whether it draws vertical lines.
    int width = 0;
    bool vScrollBarVisible = false;
    int vScrollBarWidth = 16;
    bool verticalLines = true;

    static constexpr int kDefaultColWidth = 64;

private:
    // A row is either expanded (cells holds exactly m_colCount texts) or lazy (cells is empty):
    // then it is a stored line still to decode when line.length >= 0, else all empty.
    struct Row {
        QStringList cells;
        QByteArray source;
        qsizetype offset = 0;
        qsizetype length = -1;
        int lineCols = 0;
    };

    QStringList& expanded(int r) const;
    void fitRow(QStringList& cells) const;

    int m_colCount = 1;
    int m_fixedRows = 1;
    mutable std::vector<Row> m_rows;
    QList<int> m_colWidths;
    int m_currentRow = 1;
    QSet<int> m_selectedRows;
};

}  // namespace kavro
