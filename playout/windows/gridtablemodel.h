#pragma once
// A read-only table model over a GridTable: row 0 becomes the header, rows 1.. the data. The
// model does not copy the cells, so a 2000-row schedule shows at once; call refresh() after the
// table changed underneath.
//
// Main thread only.

#include "common/gridtable.h"

#include <QAbstractTableModel>

namespace kavro {

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(const GridTable* table, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_table(table) {}

    void setTable(const GridTable* table);
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    const GridTable* m_table;
};

}  // namespace kavro
