#include "playout/windows/gridtablemodel.h"

namespace kavro {

void GridTableModel::setTable(const GridTable* table) {
    beginResetModel();
    m_table = table;
    endResetModel();
}

void GridTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->rowCount() - 1;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->colCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return m_table->cell(index.column(), index.row() + 1);
}

QVariant GridTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (!m_table || role != Qt::DisplayRole || o != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, o, role);
    return m_table->cell(section, 0);
}

}  // namespace kavro
