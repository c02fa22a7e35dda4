/*
 * Exposes a GridTable to Qt views without copying its cells. Grid row 0 feeds the horizontal
 * header and grid rows 1.. become model rows 0.., so every row index is shifted by one, and cell()
 * takes the column first.
 */
#include "playout/windows/gridtablemodel.h"

namespace kavro {

GridTableModel::GridTableModel(const GridTable* table, QObject* parent)
    : GridShapedModel(table ? table->rowCount() - 1 : 0, table ? table->colCount() : 0, parent),
      m_table(table) {}

// A null table gives an empty shape; otherwise the header row is not counted as data.
int GridTableModel::tableRows() const {
    return m_table ? m_table->rowCount() - 1 : 0;
}

int GridTableModel::tableColumns() const {
    return m_table ? m_table->colCount() : 0;
}

void GridTableModel::setTable(const GridTable* table) {
    beginResetModel();
    m_table = table;
    setShape(tableRows(), tableColumns());
    endResetModel();
}

void GridTableModel::refresh() {
    // syncShape keeps the model alive instead of resetting it.
    syncShape(tableRows(), tableColumns());
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return m_table->cell(index.column(), index.row() + 1);
}

QVariant GridTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (!m_table || role != Qt::DisplayRole || o != Qt::Horizontal)
        return GridShapedModel::headerData(section, o, role);
    return m_table->cell(section, 0);
}

}  // namespace kavro
