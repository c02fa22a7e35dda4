#pragma once
// The editor's view of a channel's real schedule: the schedule on its grid with the channel's
// ads merged in, as the playout will play it, checked by the editor's full check. Every ad of a
// slot is merged whatever its weekdays (the view is not of one day), and the check's report
// lines and conflict checks are kept; when the check refuses the schedule after the timed
// slots, the untimed slots are left out and the grid is shown as it stands.
//
// It works on a copy of the grid and writes nothing: viewing the real schedule never rewrites
// the schedule file nor clears its approval, whoever looks.
//
// Pure functions; BuildChannelRealSchedule reads the ad tables from the station folder.

#include "adedit/admerge.h"
#include "adedit/adtables.h"
#include "common/gridtable.h"
#include "editor/schedulecheck.h"

#include <QString>
#include <QStringList>

namespace kavro {

struct RealSchedule {
    GridTable grid;       // the merged schedule, editor captions in row 0
    bool checkOk = true;  // the last check run accepted the schedule
    QStringList report;   // the report lines of the last check run, after `error` if any
    AdMergeResult merge;
    QString error;  // the ad tables could not be read: the grid holds the checked schedule only
};

RealSchedule BuildRealSchedule(const GridTable& schedule, const AdTables& tables,
                               const FileExists& fileExists);

// The same with channel n's ad tables loaded from the station folder.
RealSchedule BuildChannelRealSchedule(const GridTable& schedule, const QString& stationDir,
                                      int channel);

}  // namespace kavro
