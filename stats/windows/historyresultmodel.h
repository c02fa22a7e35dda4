#pragma once
// A read-only item model over a query result: rows are decoded only when the view shows them,
// so a year of records opens at once. Main thread only.

#include "stats/historyquery.h"

#include <QAbstractTableModel>

namespace kavro {

class HistoryResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryResultModel(QObject* parent = nullptr);

    void setResult(HistoryResult result);
    const HistoryResult& result() const { return m_result; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    HistoryResult m_result;
    QStringList m_captions;
};

}  // namespace kavro
