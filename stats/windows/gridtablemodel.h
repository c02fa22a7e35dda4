#pragma once
// A read-only item model over a GridTable: row 0 gives the column captions, data rows 1.. are
// the model's rows, decoded only when shown. Main thread only; the table must outlive the
// model; call reset() after changing it.

#include "common/gridtable.h"

#include <QAbstractTableModel>

namespace kavro {

class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(const GridTable* table, QObject* parent = nullptr);
    void reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const GridTable* m_table;
};

}  // namespace kavro
