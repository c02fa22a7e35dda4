#pragma once
// LoadChannelSchedule: loads a channel's schedule for the programme day into its record (file
// choice, the 14 columns and the playout captions, audit values and label, the audit gate) and
// rebuilds its timed-entry list. The advertisement merge plugs in through mergeAds.
//
// Main thread only.

#include "common/clock.h"
#include "common/gridtable.h"
#include "playout/devicetable.h"
#include "playout/kavrosettings.h"
#include "playout/schedulechoice.h"
#include "playout/tchannel.h"

#include <functional>

namespace kavro {

// " 频道" + n + " " + file name + "【编辑:… …   审核:… …】"
QString ChannelLabelText(const TChannel& channel);
// " 第%2.2d频道：", the label before a schedule is loaded.
QString EmptyChannelLabelText(int channel);
// Writes the playout captions into row 0 and numbers the data rows (width 4).
void ShapeScheduleGrid(GridTable& grid);
// The timed-entry list from column 3: every row whose trimmed start time is not empty.
void BuildTimedEntryList(TChannel& channel);

class ScheduleLoader {
public:
    ScheduleLoader(const Clock& clock, const KavroSettings& settings, DeviceTable& devices,
                   const GridTable& seasons, const QString& stationDir);

    // Called for channels that are usable and marked in [SelGGChl] chkGG, after the schedule is
    // in the grid and before the timed list is built. Returns false when the merge failed (the
    // schedule then plays without ads).
    std::function<bool(TChannel&)> mergeAds;
    // Finds files whose name differs only in case (stations moved from other systems).
    FileProbe probe = ExactFileProbe;
    // A schedule file that exists but cannot be read.
    std::function<void(const QString& message)> onError;

    void LoadChannelSchedule(TChannel& channel);

    QDate programmeDay() const;

private:
    const Clock& m_clock;
    const KavroSettings& m_settings;
    DeviceTable& m_devices;
    const GridTable& m_seasons;
    QString m_dataDir;
};

}  // namespace kavro
