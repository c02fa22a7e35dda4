/*
 * Helpers behind the small files the settings window edits: checking and tidying the shutdown time
 * table, listing operation-record and colour-scheme files, and saving and loading the filler list
 * as a two-column grid. In the shutdown table, column 0 is the number, column 1 the start and
 * column 2 the end, with row 0 as the header. TidyShutdownTable ends by calling
 * InvalidShutdownRows on its own result, so both share blankTime's idea of an empty time.
 */
#include "playout/settingsfiles.h"

#include "common/gridfiles.h"
#include "common/timetext.h"
#include "playout/poweroff.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kavro {

namespace {

bool blankTime(const QString& cell) {
    QString t = cell;
    // Removing the colons makes a masked "  :  :  " count as blank.
    t.remove(QLatin1Char(':'));
    return t.trimmed().isEmpty();
}

QStringList filesWithSuffix(const QString& dir, const QString& suffix) {
    QStringList out;
    const QFileInfoList all = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : all) {
        // The suffix check ignores case, so "a.txt" and "A.TXT" both match. The list keeps the
        // folder's name order.
        if (f.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            out << f.fileName();
    }
    return out;
}

}  // namespace

QList<int> InvalidShutdownRows(const GridTable& table) {
    QList<int> out;
    for (int r = 1; r < table.rowCount(); ++r) {
        const QString start = table.cell(1, r);
        const QString end = table.cell(2, r);
        if (blankTime(start) || blankTime(end))
            continue;
        // A start equal to its end is also invalid. A range of 22:00:00 to 06:00:00 is listed,
        // because a range cannot wrap past midnight.
        if (TimeToSeconds(start) >= TimeToSeconds(end))
            out << r;
    }
    return out;
}

QList<int> TidyShutdownTable(GridTable& table) {
    struct Row {
        int start;
        QString startText;
        QString endText;
    };
    std::vector<Row> rows;
    for (int r = 1; r < table.rowCount(); ++r) {
        const QString start = table.cell(1, r).trimmed();
        const QString end = table.cell(2, r).trimmed();
        if (blankTime(start) || blankTime(end))
            continue;  // blank, half-filled or masked rows are dropped
        const qint64 s = TimeToSeconds(start);
        // The start is rewritten from its seconds value and the end through NormaliseTime, so both
        // come out in one format.
        rows.push_back({static_cast<int>(s), SecondsToTime(s), NormaliseTime(end)});
    }
    // The sort is stable, so rows with equal starts keep their earlier order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.start < b.start; });
    // The table is forced to kShutdownTableRows data rows plus the header. Filled rows beyond that
    // count are not written back.
    table.resize(3, kShutdownTableRows + 1);
    for (int r = 1; r <= kShutdownTableRows; ++r) {
        table.clearRow(r);
        // For example, row 7 is numbered "007".
        table.setCell(0, r, QString::asprintf("%3.3d", r));
        if (r <= static_cast<int>(rows.size())) {
            table.setCell(1, r, rows[r - 1].startText);
            table.setCell(2, r, rows[r - 1].endText);
        }
    }
    return InvalidShutdownRows(table);
}

QStringList OperationRecordFiles(const QString& stationDir) {
    return filesWithSuffix(QDir(stationDir).filePath(QStringLiteral("操作记录")),
                           QStringLiteral("TXT"));
}

QString OperationRecordPath(const QString& stationDir, const QString& name) {
    // fileName() strips any folder part of the given name, so the path always stays inside 操作记录.
    return QDir(stationDir).filePath(QStringLiteral("操作记录/") + QFileInfo(name).fileName());
}

QStringList ColorSchemeFiles(const QString& stationDir) {
    return filesWithSuffix(stationDir, QStringLiteral("CCF"));
}

QString ColorSchemeFileName(const QString& typed) {
    const QString base = QFileInfo(typed.trimmed()).completeBaseName();
    // completeBaseName drops only the last suffix: "x.old.ccf" becomes "x.old.CCF". Blank input
    // gives an empty result.
    return base.isEmpty() ? QString() : base + QStringLiteral(".CCF");
}

void SaveFillerList(const QString& path, const QStringList& paths) {
    GridTable g(2, static_cast<int>(paths.size()) + 1);
    g.setCell(0, 0, QStringLiteral("序号"));
    g.setCell(1, 0, QStringLiteral("音频文件名"));
    for (int r = 1; r <= paths.size(); ++r) {
        // Numbers are padded with spaces, not zeros: row 7 gives "  7".
        g.setCell(0, r, QString::asprintf("%3d", r));
        g.setCell(1, r, paths[r - 1]);
    }
    SaveGridToText(g, path);
}

QStringList LoadFillerList(const QString& path) {
    GridTable g(2, 2);
    LoadGridFromText(g, path);
    QStringList out;
    for (int r = 1; r < g.rowCount(); ++r) {
        // Rows with a blank file cell are skipped. Kept names are returned untrimmed.
        if (!g.cell(1, r).trimmed().isEmpty())
            out << g.cell(1, r);
    }
    return out;
}

}  // namespace kavro
