#pragma once
// Schedules for the editor tests: entries built from their few cells that matter, a station
// folder holding the audio files they name (empty files: the check reads lengths from the
// schedule, never from the audio), and the columns read back.

#include "common/gridtable.h"
#include "common/scheduletypes.h"
#include "common/timetext.h"
#include "editor/schedulecheck.h"
#include "editor/schedulefile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace kavro::test {

// One entry: type, file or source, start time, length, remark (the tests name rows by it).
inline QStringList entry(const QString& type, const QString& file, const QString& start,
                         const QString& length, const QString& remark = QString()) {
    QStringList c(kScheduleColumns);
    c[kColType] = type;
    c[kColFile] = file;
    c[kColStartTime] = start;
    c[kColLength] = length;
    c[kColRemark] = remark;
    return c;
}

inline GridTable scheduleOf(const QList<QStringList>& rows) {
    GridTable g(kScheduleColumns, static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r)
        g.setRow(r + 1, rows[r]);
    ShapeEditorGrid(g);
    return g;
}

// The data rows' cells of one column, top to bottom.
inline QStringList columnOf(const GridTable& g, int col) {
    QStringList out;
    for (int r = 1; r < g.rowCount(); ++r)
        out << g.cell(col, r);
    return out;
}

inline QList<QStringList> rowsOf(const GridTable& g) {
    QList<QStringList> out;
    for (int r = 0; r < g.rowCount(); ++r)
        out << g.row(r);
    return out;
}

// A station folder with Data/ and the audio files a.mp3 ... z.mp3 (empty).
class Station {
public:
    Station() {
        QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
        for (char ch = 'a'; ch <= 'z'; ++ch) {
            QFile f(m_dir.filePath(QStringLiteral("%1.mp3").arg(QLatin1Char(ch))));
            (void)f.open(QIODevice::WriteOnly);
        }
    }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    FileExists exists() const { return StationFileExists(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

}  // namespace kavro::test

#include <QRandomGenerator>

#include <algorithm>

namespace kavro::test {

// A day's schedule of `segments` timed programme segments (ten minutes apart, their sequential
// rows of 30 s each), `blocks` three-row insert blocks (one a minute into a segment) and
// `devices` device starts, `rows` rows in all, in a shuffled order: segments, blocks and device
// starts lie in the grid out of time order, as typed. Every row's remark names it uniquely.
inline GridTable generatedSchedule(int segments, int blocks, int devices, int rows,
                                   quint32 seed = 7) {
    QRandomGenerator rng(seed);
    const int mainRows = rows - 3 * blocks - devices;
    QList<QList<QStringList>> pieces;
    int name = 0;
    auto remark = [&name] { return QStringLiteral("r%1").arg(++name); };
    for (int s = 0; s < segments; ++s) {
        const qint64 start = 6 * 3600 + s * 600;
        const int n = mainRows / segments + (s < mainRows % segments ? 1 : 0);
        QList<QStringList> seg;
        const QString file = QStringLiteral("%1.mp3").arg(QLatin1Char('a' + s % 26));
        QStringList head = entry(s % 7 == 3 ? kTypeTimedRelay : kTypeTimedFile, file,
                                 SecondsToTime(start), QStringLiteral("00:01:00"), remark());
        if (s % 7 == 3)
            head[kColOnOff] = QStringLiteral("开-关");
        seg << head;
        for (int i = 1; i < n; ++i)
            seg << entry(kTypeSeqFile, file, QString(), QStringLiteral("00:00:30"), remark());
        pieces << seg;
    }
    for (int b = 0; b < blocks; ++b) {
        const qint64 start = 6 * 3600 + (b % segments) * 600 + 60 + (b / segments) * 90;
        pieces << QList<QStringList>{
            entry(kTypeTimedFileInsert, QStringLiteral("x.mp3"), SecondsToTime(start),
                  QStringLiteral("00:00:20"), remark()),
            entry(kTypeSeqFileInsert, QStringLiteral("y.mp3"), QString(),
                  QStringLiteral("00:00:20"), remark()),
            entry(kTypeSeqFileInsert, QStringLiteral("z.mp3"), QString(),
                  QStringLiteral("00:00:20"), remark())};
    }
    for (int d = 0; d < devices; ++d) {
        QStringList e = entry(kTypeDevice, QStringLiteral("COM1"),
                              SecondsToTime(rng.bounded(6 * 3600, 30 * 3600)), QString(), remark());
        e[kColOnOff] = d % 2 ? QStringLiteral("关闭") : QStringLiteral("开启");
        pieces << QList<QStringList>{e};
    }
    // The first piece stays a programme segment: a schedule starts with one.
    std::shuffle(pieces.begin() + 1, pieces.end(), rng);
    QList<QStringList> all;
    for (const auto& p : pieces)
        all << p;
    return scheduleOf(all);
}

}  // namespace kavro::test
