#pragma once
// The behaviour of the general table editor: rows and columns inserted, appended, copied and
// deleted, widths and heights evened out, and text replaced in a block of cells, on a copy of
// the table that goes back to its owner only on confirm. Rows are always inserted and appended
// (a table whose first data cell is empty is not cut back), the replace range and the fixed
// rows and columns are kept inside the table.
// Plain data; one thread.

#include "common/gridtable.h"

#include <QList>
#include <QString>

namespace kavro {

inline constexpr int kEditorMinSize = 8;
inline constexpr int kEditorMaxSize = 1000;
inline constexpr int kEditorDefaultWidth = 64;
inline constexpr int kEditorDefaultHeight = 17;
inline constexpr int kEditorMaxFixed = 4;

struct CellRange {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class TableEditor {
public:
    explicit TableEditor(const GridTable& table);

    const GridTable& table() const { return m_table; }
    GridTable& table() { return m_table; }
    const QList<int>& rowHeights() const { return m_heights; }
    void setRowHeight(int row, int height);

    int standardWidth() const { return m_width; }
    int standardHeight() const { return m_height; }
    void setStandardWidth(int w);   // 8..1000
    void setStandardHeight(int h);  // 8..1000

    // Rows: at is taken into 1 .. rowCount (the header stays first).
    void insertRow(int at);
    void appendRow();
    // Keeps at least one data row (the last one is cleared instead).
    void deleteRow(int row);
    // Appends a copy of the row with its height.
    void copyRow(int row);
    // Moves a data row (with its height) to another data row's place; the header stays first.
    void moveRow(int from, int to);
    void averageRowHeights();   // every row the truncated mean height
    void standardRowHeights();  // every row the standard height

    void insertColumn(int at);
    void appendColumn();
    void deleteColumn(int col);         // keeps at least one column
    void copyColumn(int col);           // appends a copy with its width
    void moveColumn(int from, int to);  // with its width
    void averageColumnWidths();         // every column the truncated mean width
    void standardColumnWidths();

    // The range with its edges ordered and inside the table.
    CellRange clampRange(const CellRange& range) const;
    // In every cell of the (clamped) range, the first occurrence of before becomes after.
    // Returns how many cells changed.
    int replaceFirstInRange(const CellRange& range, const QString& before, const QString& after);

    // Fixed rows and columns: 0 .. 4 and fewer than the table has.
    int clampFixedRows(int n) const;
    int clampFixedColumns(int n) const;

private:
    GridTable m_table;
    QList<int> m_heights;
    int m_width = kEditorDefaultWidth;
    int m_height = kEditorDefaultHeight;
};

}  // namespace kavro
