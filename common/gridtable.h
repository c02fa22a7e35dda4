#pragma once
// The in-memory grid table behind every list of the suite: text cells addressed by (column, row)
// from 0, one fixed header row (row 0 holds the captions), column widths for display, and the
// current row / selected rows that the editing operations move. A table never has fewer than
// two rows; the empty table is the header plus one data row of empty cells.
//
// Plain data: no widgets, no signals. Windows bind it to their views; tests use it directly.
// Not thread-safe; owned and used by one thread.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro {

class GridTable {
public:
    GridTable(int colCount = 1, int rowCount = 2) { resize(colCount, rowCount); }

    int colCount() const { return m_colCount; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n) { m_fixedRows = n < 0 ? 0 : n; }

    // Growing adds empty cells; shrinking drops them. Counts below 1 are taken as 1.
    void setColCount(int n) {
        m_colCount = n < 1 ? 1 : n;
        for (QStringList& row : m_rows) resizeRow(row);
        m_colWidths.resize(m_colCount, kDefaultColWidth);
    }
    void setRowCount(int n) {
        if (n < 1) n = 1;
        const int old = rowCount();
        m_rows.resize(n);
        for (int r = old; r < n; ++r) resizeRow(m_rows[r]);
        if (m_currentRow >= n) m_currentRow = n - 1;
    }
    void resize(int cols, int rows) {
        setColCount(cols);
        setRowCount(rows);
    }

    // Reading outside the table gives an empty text; writing outside it is ignored.
    QString cell(int col, int row) const {
        if (!contains(col, row)) return QString();
        return m_rows[row][col];
    }
    void setCell(int col, int row, const QString& text) {
        if (contains(col, row)) m_rows[row][col] = text;
    }
    bool contains(int col, int row) const {
        return col >= 0 && col < m_colCount && row >= 0 && row < rowCount();
    }

    QStringList row(int r) const { return r >= 0 && r < rowCount() ? m_rows[r] : QStringList(); }
    void setRow(int r, const QStringList& cells) {
        if (r < 0 || r >= rowCount()) return;
        m_rows[r] = cells;
        resizeRow(m_rows[r]);
    }
    void clearRow(int r) {
        if (r < 0 || r >= rowCount()) return;
        for (QString& c : m_rows[r]) c.clear();
    }

    int colWidth(int col) const { return col >= 0 && col < m_colCount ? m_colWidths[col] : 0; }
    void setColWidth(int col, int width) {
        if (col >= 0 && col < m_colCount) m_colWidths[col] = width;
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
    void resizeRow(QStringList& row) const {
        while (row.size() < m_colCount) row.append(QString());
        while (row.size() > m_colCount) row.removeLast();
    }

    int m_colCount = 1;
    int m_fixedRows = 1;
    QList<QStringList> m_rows;
    QList<int> m_colWidths;
    int m_currentRow = 1;
    QSet<int> m_selectedRows;
};

}  // namespace kavro
