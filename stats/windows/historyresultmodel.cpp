/*
 * Shows a HistoryResult to Qt views, reading each cell from the result only when it is asked for.
 * setResult swaps in a new result inside a model reset so views query it again. The captions are
 * taken once, at construction.
 */
#include "stats/windows/historyresultmodel.h"

namespace kavro {

HistoryResultModel::HistoryResultModel(QObject* parent)
    : QAbstractTableModel(parent), m_captions(StatsCaptions()) {}

void HistoryResultModel::setResult(HistoryResult result) {
    beginResetModel();
    // The move happens inside the reset bracket so no view reads the old result half-replaced.
    m_result = std::move(result);
    endResetModel();
}

int HistoryResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_result.rowCount();
}

int HistoryResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kStatsColumns;
}

QVariant HistoryResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    // Unlike GridTableModel, model rows map straight onto result rows, because the result holds no
    // caption row.
    return m_result.cell(index.column(), index.row());
}

QVariant HistoryResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_captions.value(section);
    // No row labels in the vertical header.
    return QVariant();
}

}  // namespace kavro
