#pragma once
// A read-only table model over a GridTable: row 0 becomes the header, rows 1.. the data. The
// model does not copy the cells, so a 2000-row schedule shows at once; call refresh() after the
// table changed underneath.
//
// refresh() never resets the model, so the views keep the operator's selection, current row and
// scroll position across the playout's state changes.
//
// Main thread only.

#include "common/gridtable.h"
#include "common/windows/gridshapedmodel.h"

namespace kavro {

class GridTableModel : public GridShapedModel {
    Q_OBJECT
public:
    explicit GridTableModel(const GridTable* table, QObject* parent = nullptr);

    // Another table: the views start again from its top.
    void setTable(const GridTable* table);
    void refresh();

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    int tableRows() const;
    int tableColumns() const;

    const GridTable* m_table;
};

}  // namespace kavro
