/*
 * Turns the length an injected decoder reports into the ad list's duration cell, for one row or
 * for the whole list. MeasureAdDuration writes a row only when its stored path resolves to an
 * existing file that decodes. RecalculateDurations walks data rows from 1, sorts each row with a
 * file into lost, measured or undecodable, and rebuilds the working list once at the end.
 */
#include "adedit/addurations.h"

#include "common/stationpaths.h"
#include "common/timetext.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

QString ResolveAdFile(const QString& stationDir, const QString& stored) {
    return ResolveStationPath(stored.trimmed(), stationDir);
}

QString AdDurationText(qint64 lengthMs) {
    // Integer division truncates, so 90999 ms becomes 90 seconds.
    return lengthMs < 0 ? QString() : SecondsToTime(lengthMs / 1000);
}

bool MeasureAdDuration(AdTables& tables, int row, const QString& stationDir,
                       const AdDurationSource& source) {
    const QString stored = tables.adList.cell(kAdColFile, row);
    if (stored.trimmed().isEmpty() || !source)
        return false;
    const QString path = ResolveAdFile(stationDir, stored);
    if (!QFileInfo(path).isFile())
        return false;
    const qint64 ms = source(path);
    if (ms < 0)
        return false;
    tables.adList.setCell(kAdColDuration, row, AdDurationText(ms));
    return true;
}

AdDurationReport RecalculateDurations(AdTables& tables, const QString& stationDir,
                                      const AdDurationSource& source) {
    AdDurationReport report;
    for (int row = 1; row < tables.adList.rowCount(); ++row) {
        const QString stored = tables.adList.cell(kAdColFile, row);
        if (stored.trimmed().isEmpty())
            continue;
        // The existence test is made here so that a missing file is marked lost; MeasureAdDuration
        // returns false for both missing and undecodable files and cannot tell them apart.
        if (!QFileInfo(ResolveAdFile(stationDir, stored)).isFile()) {
            tables.adList.setCell(kAdColAdvertiser, row, kAdFileLost);
            report.lost.append(row);
        } else if (MeasureAdDuration(tables, row, stationDir, source)) {
            report.measured.append(row);
        } else {
            report.undecodable.append(row);
        }
    }
    tables.rebuildWorkingList();
    return report;
}

}  // namespace kavro
