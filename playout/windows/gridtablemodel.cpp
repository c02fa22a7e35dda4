#include "playout/windows/gridtablemodel.h"

namespace kavro {

GridTableModel::GridTableModel(const GridTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_rows(tableRows()), m_columns(tableColumns()) {}

int GridTableModel::tableRows() const {
    return m_table ? m_table->rowCount() - 1 : 0;
}

int GridTableModel::tableColumns() const {
    return m_table ? m_table->colCount() : 0;
}

void GridTableModel::setTable(const GridTable* table) {
    beginResetModel();
    m_table = table;
    m_rows = tableRows();
    m_columns = tableColumns();
    endResetModel();
}

void GridTableModel::refresh() {
    const int rows = tableRows();
    const int columns = tableColumns();
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    } else if (columns < m_columns) {
        beginRemoveColumns({}, columns, m_columns - 1);
        m_columns = columns;
        endRemoveColumns();
    }
    if (m_columns > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    }
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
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
