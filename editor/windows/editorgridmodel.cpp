#include "editor/windows/editorgridmodel.h"

namespace kavro {

EditorGridModel::EditorGridModel(GridTable* table, QObject* parent)
    : QAbstractTableModel(parent),
      m_table(table),
      m_rows(table->rowCount() - 1),
      m_columns(table->colCount()) {}

void EditorGridModel::refresh() {
    const int rows = m_table->rowCount() - 1;
    const int columns = m_table->colCount();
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

int EditorGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int EditorGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant EditorGridModel::data(const QModelIndex& index, int role) const {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            return m_table->cell(index.column(), index.row() + 1);
        case Qt::ForegroundRole:
            if (textColor) {
                const QColor c = textColor(index.column(), index.row() + 1);
                if (c.isValid())
                    return c;
            }
            return {};
        default:
            return {};
    }
}

QVariant EditorGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role == Qt::DisplayRole && o == Qt::Horizontal)
        return m_table->cell(section, 0);
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags EditorGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editable && editable(index.column(), index.row() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditorGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() ||
        !(editable && editable(index.column(), index.row() + 1)))
        return false;
    const QString text = value.toString();
    const int row = index.row() + 1;
    if (m_table->cell(index.column(), row) == text)
        return true;
    if (textProblem) {
        const QString problem = textProblem(text);
        if (!problem.isEmpty()) {
            emit refused(problem);
            return false;
        }
    }
    m_table->setCell(index.column(), row, text);
    emit dataChanged(index, index);
    emit edited(index.column(), row);
    return true;
}

}  // namespace kavro
