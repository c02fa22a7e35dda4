/*
 * Two table models for the check page. CheckProblemsModel holds a copy of the latest pre-air
 * report's problems, which setReport replaces all at once, and find lets the page locate a problem
 * again after a replacement. AsRunModel takes new as-run entries from its AsRunReader on each
 * refresh and adds them as inserted rows, so attached views keep their selection; only a reset
 * from the reader or a new path resets the model. Both are flat tables: a valid parent has no rows
 * and no columns.
 */
#include "playout/windows/checkmodels.h"

#include <QBrush>
#include <QColor>

namespace kavro {

namespace {
// Starts later than this are shown in the warning colour.
constexpr qint64 kLateMs = 1000;
}  // namespace

// The reset around the copy makes views drop every index into the old list, so a view's selection
// does not survive it; the page saves and restores the selection itself.
void CheckProblemsModel::setReport(const PreAirReport& report) {
    beginResetModel();
    m_problems = report.problems;
    endResetModel();
}

// Matches on channel, row, kind and item but not on time or detail, so a problem whose detail text
// changed between reports is still found. When several rows are equal, the first one wins.
int CheckProblemsModel::find(const CheckProblem& p) const {
    for (int i = 0; i < m_problems.size(); ++i) {
        const CheckProblem& q = m_problems[i];
        if (q.channel == p.channel && q.row == p.row && q.kind == p.kind && q.item == p.item)
            return i;
    }
    return -1;
}

int CheckProblemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_problems.size());
}

int CheckProblemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant CheckProblemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_problems.size() || role != Qt::DisplayRole)
        return {};
    const CheckProblem& p = m_problems[index.row()];
    switch (index.column()) {
        case 0:
            // A channel of 0 or less marks a problem of the whole station, and the cell shows
            // "全部".
            return p.channel > 0 ? QVariant(p.channel) : QVariant(QStringLiteral("全部"));
        case 1:
            // A problem with no schedule row gets an empty cell instead of 0.
            return p.row > 0 ? QVariant(p.row) : QVariant();
        case 2:
            return p.time;
        case 3:
            return p.kind;
        case 4:
            return p.item;
        default:
            return p.detail;
    }
}

QVariant CheckProblemsModel::headerData(int section, Qt::Orientation o, int role) const {
    static const char* const kCaptions[] = {"频道", "行", "时间", "问题", "节目", "说明"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6)
        return QAbstractTableModel::headerData(section, o, role);
    return QString::fromUtf8(kCaptions[section]);
}

void AsRunModel::setPath(const QString& path) {
    if (path == m_reader.path())
        return;
    m_reader.setPath(path);
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

QString AsRunModel::refresh() {
    AsRunReader::Update u = m_reader.poll();
    // A reset from the reader replaces every row with what it read; otherwise only new entries are
    // appended.
    if (u.reset) {
        beginResetModel();
        m_entries = std::move(u.added);
        endResetModel();
    } else if (!u.added.isEmpty()) {
        const int first = int(m_entries.size());
        // Rows are appended after the current ones: with 10 rows and 3 added, rows 10 to 12 are
        // announced before the append and confirmed after it.
        beginInsertRows({}, first, first + int(u.added.size()) - 1);
        m_entries.append(u.added);
        endInsertRows();
    }
    return u.error;
}

int AsRunModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

int AsRunModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 9;
}

QVariant AsRunModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AsRunEntry& e = m_entries[index.row()];
    if (role == Qt::ForegroundRole) {
        // An entry counts as late only when its lateness is known and above kLateMs, so an entry
        // with no lateness value is never late. Skipped outcomes get the same colour.
        const bool late = e.latenessMs && *e.latenessMs > kLateMs;
        const bool skipped = e.outcome.startsWith(QStringLiteral("skipped"));
        return late || skipped ? QVariant(QBrush(QColor(230, 80, 60))) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    // Times without the date: the page shows one day.
    auto clock = [](const QString& t) { return t.mid(t.indexOf(QLatin1Char('T')) + 1); };
    switch (index.column()) {
        case 0:
            return e.channel;
        case 1:
            return e.row;
        case 2:
            return e.type;
        case 3:
            return e.item;
        case 4:
            // clock keeps the text after the first 'T'. When there is no 'T', indexOf gives -1, so
            // mid(0) keeps the whole text.
            return clock(e.scheduled);
        case 5:
            return clock(e.started);
        case 6:
            return e.latenessMs ? QVariant(*e.latenessMs) : QVariant();
        case 7:
            // playedMs is shown in seconds with one decimal: 12345 ms gives "12.3".
            return QString::number(e.playedMs / 1000.0, 'f', 1);
        default:
            return e.outcome;
    }
}

QVariant AsRunModel::headerData(int section, Qt::Orientation o, int role) const {
    static const char* const kCaptions[] = {"频道", "行",       "类型",        "节目", "定时",
                                            "开播", "迟到(ms)", "播出长度(s)", "结果"};
    // Vertical headers, other roles and out-of-range sections go to the base class, which gives
    // its default row numbering.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 9)
        return QAbstractTableModel::headerData(section, o, role);
    return QString::fromUtf8(kCaptions[section]);
}

}  // namespace kavro
