/*
 * Shows a GridTable to Qt views strictly read-only: model row r reads grid row r + 1, and grid row
 * 0 gives the horizontal header captions. Cells of the chosen file columns display only the file
 * name, with the full path as tooltip, and cells equal to kAdMark are drawn red. The model keeps
 * only a pointer, so whoever changes the table calls reset() or setTable() to make views reload.
 */
#include "adedit/windows/gridtablemodel.h"

#include "adedit/adtables.h"

#include <QBrush>
#include <QColor>

namespace kavro {

namespace {

// The name part of a stored path, whichever separator the station used.
QString FileNamePart(const QString& path) {
    // Either separator counts: for "x/ads\a.wav" '/' is at 1 and '\' at 5, so the cut is 5 and
    // "a.wav" is returned.
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace

GridTableModel::GridTableModel(const GridTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {}

void GridTableModel::setTable(const GridTable* table) {
    // Swapping inside a reset keeps views from reading the old table midway; null gives an empty
    // model.
    beginResetModel();
    m_table = table;
    endResetModel();
}

void GridTableModel::reset() {
    beginResetModel();
    endResetModel();
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    // Row 0 holds captions, so one row fewer is shown.
    return m_table->rowCount() - 1;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->colCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid())
        return {};
    // The +1 skips the caption row of the grid.
    const QString text = m_table->cell(index.column(), index.row() + 1);
    const bool fileColumn = m_fileColumns.contains(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return fileColumn ? FileNamePart(text) : text;
        case Qt::ToolTipRole:
            // Empty file cells get no tooltip at all.
            return fileColumn && !text.isEmpty() ? QVariant(text) : QVariant();
        case Qt::ForegroundRole:
            return text == kAdMark ? QVariant(QBrush(QColor(255, 0, 0))) : QVariant();
        default:
            return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_table || role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_table->cell(section, 0);
    return {};
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Items are never editable here: there is no setData and no edit role.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace kavro
