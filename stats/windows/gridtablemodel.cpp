/*
 * Shows a GridTable's data rows to Qt views on demand: model row r reads table row r + 1, table
 * row 0 supplies the horizontal header, and the vertical header counts from 1. The model holds
 * only a pointer, so reset() must follow every change to the table.
 */
#include "stats/windows/gridtablemodel.h"

namespace kavro {

GridTableModel::GridTableModel(const GridTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {}

void GridTableModel::reset() {
    beginResetModel();
    endResetModel();
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    // max keeps a table without rows from giving a negative count.
    return parent.isValid() ? 0 : std::max(0, m_table->rowCount() - 1);
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table->colCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    return m_table->cell(index.column(), index.row() + 1);
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_table->cell(section, 0);
    // Vertical header numbers are 1-based, matching the data row's index in the table.
    return section + 1;
}

}  // namespace kavro
