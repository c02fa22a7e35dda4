/*
 * Presents a GridTable to Qt views as a flat table: model row r is grid row r + 1, and grid row 0
 * supplies the horizontal header captions. data() picks its answer by role: file columns display
 * only the name after the last slash or backslash but keep the whole path for editing and
 * tooltips, and cells equal to kAdMark get a red foreground. Editing is opt-in: setEditable names
 * a writable table and its columns, flags() marks only those cells editable, and setData writes
 * through that pointer, then reports the grid row and column to the callback.
 */
#include "adedit/windows/adgridmodel.h"

#include "adedit/adtables.h"

#include <QBrush>
#include <QColor>

namespace kavro {

namespace {

// The name part of a stored path, whichever separator the station used.
QString FileNamePart(const QString& path) {
    // Takes whichever separator comes last, so mixed paths work: for "C:\ads\spot.mp3" '/' gives
    // -1 and '\' gives 6, so the result is "spot.mp3"; a path with no separator is returned whole.
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace

AdGridModel::AdGridModel(const GridTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {}

void AdGridModel::setTable(const GridTable* table) {
    // The reset brackets the pointer swap so views never query the old table in between; a null
    // table makes both counts zero.
    beginResetModel();
    m_table = table;
    endResetModel();
}

void AdGridModel::reset() {
    // An empty reset pair makes the views re-read counts and cells after the table was changed
    // from outside.
    beginResetModel();
    endResetModel();
}

int AdGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    // The caption row is not a data row, so a table holding only captions shows no rows.
    return m_table->rowCount() - 1;
}

int AdGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->colCount();
}

QVariant AdGridModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid())
        return {};
    // Model row 0 is grid row 1, because grid row 0 holds the captions.
    const QString text = m_table->cell(index.column(), index.row() + 1);
    const bool fileColumn = m_fileColumns.contains(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return fileColumn ? FileNamePart(text) : text;
        case Qt::EditRole:
            // The editor starts from the full stored text, not the shortened display name.
            return text;
        case Qt::ToolTipRole:
            return fileColumn && !text.isEmpty() ? QVariant(text) : QVariant();
        case Qt::ForegroundRole:
            return text == kAdMark ? QVariant(QBrush(QColor(255, 0, 0))) : QVariant();
        default:
            return {};
    }
}

QVariant AdGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_table || role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_table->cell(section, 0);
    return {};
}

Qt::ItemFlags AdGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell is editable only when a writable table has been set and its column is one of the
    // listed ones.
    if (m_writable && m_editableColumns.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void AdGridModel::setEditable(GridTable* table, const QSet<int>& columns,
                              std::function<void(int row, int column)> edited) {
    // Passing nullptr here turns editing off, because flags() and setData both check this pointer.
    m_writable = table;
    m_editableColumns = columns;
    m_edited = std::move(edited);
}

bool AdGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_writable || role != Qt::EditRole || !index.isValid() ||
        !m_editableColumns.contains(index.column()))
        return false;
    // The write goes through m_writable, the same table m_table shows, so the dataChanged emitted
    // next makes views re-read the new value.
    m_writable->setCell(index.column(), index.row() + 1, value.toString());
    emit dataChanged(index, index);
    if (m_edited)
        m_edited(index.row() + 1, index.column());
    return true;
}

}  // namespace kavro
