#pragma once
// A read-only item model over a GridTable for the ad windows: row 0 of the table gives the column
// captions, data rows 1.. are the model's rows. Columns named as file columns show only the file
// name of the path (the whole path is the tooltip); "[√]" marks are drawn in red.
//
// Main thread only. The table must outlive the model; call reset() after changing it.

#include "common/gridtable.h"

#include <QAbstractTableModel>
#include <QSet>

#include <functional>

namespace kavro {

class AdGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AdGridModel(const GridTable* table, QObject* parent = nullptr);

    void setTable(const GridTable* table);
    void setFileColumns(const QSet<int>& columns) { m_fileColumns = columns; }
    // Lets the views edit the cells of `columns` in place, written into `table` (the same table
    // the model shows); `edited` is told of each change (grid row, column).
    void setEditable(GridTable* table, const QSet<int>& columns,
                     std::function<void(int row, int column)> edited);
    // Tells the views that the table changed (contents, rows or columns).
    void reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    const GridTable* m_table;
    QSet<int> m_fileColumns;
    GridTable* m_writable = nullptr;
    QSet<int> m_editableColumns;
    std::function<void(int, int)> m_edited;
};

}  // namespace kavro
