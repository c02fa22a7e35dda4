/*
 * Tells the views of a GridTable model how its shape changed without resetting them. syncShape()
 * announces added or removed rows and columns against the counts last reported, then marks all
 * captions and cells as changed. setShape() only stores the counts, for use within a reset.
 */
#include "common/windows/gridshapedmodel.h"

namespace kavro {

GridShapedModel::GridShapedModel(int rows, int columns, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows), m_columns(columns) {}

void GridShapedModel::setShape(int rows, int columns) {
    m_rows = rows;
    m_columns = columns;
}

void GridShapedModel::syncShape(int rows, int columns) {
    // Example: 5 rows were last reported and the table now has 3, so rows 3..4 are removed and
    // rows 0..2 are then marked changed.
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
    // Skipped when there are no columns or no rows, since index(-1, …) would give no valid range.
    if (m_columns > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    }
}

int GridShapedModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int GridShapedModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

}  // namespace kavro
