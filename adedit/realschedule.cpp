#include "adedit/realschedule.h"

#include "common/fileerror.h"

namespace kavro {

namespace {

// The check as a save runs it, keeping what it said.
bool checkInto(GridTable& grid, const FileExists& fileExists, RealSchedule& into) {
    const ScheduleCheckResult result = CheckSchedule(grid, fileExists);
    into.checkOk = result.ok;
    into.report = result.report;
    return result.ok;
}

}  // namespace

RealSchedule BuildRealSchedule(const GridTable& schedule, const AdTables& tables,
                               const FileExists& fileExists) {
    RealSchedule real;
    real.grid = schedule;
    // The schedule as a save would leave it, then the merge with the full check as arrangement.
    checkInto(real.grid, fileExists, real);
    real.merge = MergeAds(real.grid, tables, AdLineUpFilter{},
                          [&](GridTable& grid) { return checkInto(grid, fileExists, real); });
    return real;
}

RealSchedule BuildChannelRealSchedule(const GridTable& schedule, const QString& stationDir,
                                      int channel) {
    const FileExists exists = StationFileExists(stationDir);
    AdTables tables;
    QString error;
    try {
        tables = LoadAdTables(stationDir, channel, AdReader::Playout);
    } catch (const FileError& e) {
        error = QStringLiteral("频道%1广告表读取失败，显示的节目表不带广告：").arg(channel) +
                e.message();
    }
    RealSchedule real = BuildRealSchedule(schedule, tables, exists);
    if (!error.isEmpty()) {
        real.error = error;
        real.report.prepend(error);
    }
    return real;
}

}  // namespace kavro
