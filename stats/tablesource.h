#pragma once
// Read access to a table for printing and exporting, so that a query result of a year is written
// row by row without first becoming a grid of decoded cells. Row 0 holds the captions, rows
// 1 .. recordCount() the records.

#include "common/gridtable.h"

#include <QString>

namespace kavro {

class TableSource {
public:
    virtual ~TableSource() = default;
    virtual int colCount() const = 0;
    virtual int recordCount() const = 0;
    virtual QString cell(int col, int row) const = 0;
    virtual int colWidth(int col) const = 0;
};

// A grid table as a source. A last row that is wholly empty is the empty table's placeholder
// and no record.
class GridSource final : public TableSource {
public:
    explicit GridSource(const GridTable& grid) : m_grid(grid) {
        m_records = grid.rowCount() - 1;
        if (m_records > 0 && grid.rowIsEmpty(grid.rowCount() - 1))
            --m_records;
    }
    int colCount() const override { return m_grid.colCount(); }
    int recordCount() const override { return m_records; }
    QString cell(int col, int row) const override { return m_grid.cell(col, row); }
    int colWidth(int col) const override { return m_grid.colWidth(col); }

private:
    const GridTable& m_grid;
    int m_records = 0;
};

}  // namespace kavro
