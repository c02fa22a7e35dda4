/*
 * Shows a GridTable in a Qt view without its caption row: view row r is table row r + 1, and
 * column headers come from row 0. One column can be replaced by a computed, read-only one through
 * setShownColumn. Text colour, editability and validation of edits come from optional callbacks,
 * and an accepted edit writes the table, then emits edited in table coordinates.
 */
#include "editor/windows/editorgridmodel.h"

namespace kavro {

EditorGridModel::EditorGridModel(GridTable* table, QObject* parent)
    : GridShapedModel(table->rowCount() - 1, table->colCount(), parent), m_table(table) {}

void EditorGridModel::setShownColumn(const QString& caption, std::function<QString(int)> text) {
    m_shownCaption = caption;
    m_shownText = std::move(text);
    refresh();
}

void EditorGridModel::refresh() {
    // Must be called after the table's rows change, so the view's row count follows the table.
    syncShape(m_table->rowCount() - 1, shownColumns());
}

QVariant EditorGridModel::data(const QModelIndex& index, int role) const {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            if (isShownColumn(index.column()))
                return m_shownText(index.row() + 1);
            return m_table->cell(index.column(), index.row() + 1);
        case Qt::ForegroundRole:
            if (textColor) {
                const QColor c = textColor(index.column(), index.row() + 1);
                if (c.isValid())
                    return c;
            }
            // No callback or an invalid colour leaves the view's default colour.
            return {};
        default:
            return {};
    }
}

QVariant EditorGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role == Qt::DisplayRole && o == Qt::Horizontal)
        return isShownColumn(section) ? m_shownCaption : m_table->cell(section, 0);
    return GridShapedModel::headerData(section, o, role);
}

Qt::ItemFlags EditorGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = GridShapedModel::flags(index);
    if (index.isValid() && !isShownColumn(index.column()) && editable &&
        editable(index.column(), index.row() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditorGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || isShownColumn(index.column()) ||
        !(editable && editable(index.column(), index.row() + 1)))
        return false;
    const QString text = value.toString();
    const int row = index.row() + 1;
    // Unchanged text is accepted without validation or signals, so closing an editor without a
    // change emits nothing.
    if (m_table->cell(index.column(), row) == text)
        return true;
    if (textProblem) {
        const QString problem = textProblem(text);
        if (!problem.isEmpty()) {
            // Refused text leaves the cell as it was; the problem text goes out with refused for
            // the view to show.
            emit refused(problem);
            return false;
        }
    }
    m_table->setCell(index.column(), row, text);
    emit dataChanged(index, index);
    // edited follows dataChanged and uses the table's numbering (data rows from 1).
    emit edited(index.column(), row);
    return true;
}

}  // namespace kavro
