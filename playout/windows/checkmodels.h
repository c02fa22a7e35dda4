#pragma once
// The table models of the check page: the latest pre-air check's problems, and the day's as-run
// log as it grows. The as-run model only ever appends rows while the file grows, so a view keeps
// the operator's selection and place; a new day's file replaces the rows.
//
// Main thread only.

#include "playout/asrunreader.h"
#include "playout/preaircheck.h"

#include <QAbstractTableModel>

namespace kavro {

class CheckProblemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setReport(const PreAirReport& report);
    const QList<CheckProblem>& problems() const { return m_problems; }
    // The row of a problem with the same channel, row and kind, or -1.
    int find(const CheckProblem& p) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QList<CheckProblem> m_problems;
};

class AsRunModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reads the file of that path from now on (a new programme day).
    void setPath(const QString& path);
    // Takes what the file gained; returns the read error, empty when none.
    QString refresh();
    const QList<AsRunEntry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    AsRunReader m_reader;
    QList<AsRunEntry> m_entries;
};

}  // namespace kavro
