#pragma once
// The advertisement merge: a channel's ads, slot by slot, written into its schedule as the
// entries that make the real schedule the channel plays. Timed slots become insert blocks at
// their time (taking over a timed entry that starts then), untimed slots follow the programme
// running at their time, and the schedule is then arranged and timed again.
//
// Pure functions over grid tables; only MergeChannelAds reads the ad tables from the station
// folder. Plain data; call from the thread that owns the grid.

#include "adedit/adtables.h"
#include "common/gridtable.h"
#include "editor/schedulecheck.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

inline const QString kAdEntryMode = QStringLiteral("立体声");
inline const QString kAdEntryVolume = QStringLiteral("5000");
inline const QString kAdEntryMark = QStringLiteral("广告");

// The cells of an inserted ad entry: type, file, start time (empty for all but the first ad of
// a timed block), duration, stereo at volume 5000, marked as an ad.
QStringList AdEntryCells(const AdEntry& ad, const QString& type, const QString& startTime);

// The first row with a timed type other than a device start whose start time is `seconds`;
// -1 when there is none. Times are compared as seconds, so "8:00:00" meets "08:00:00".
int FindTimedEntryAt(qint64 seconds, const GridTable& grid);
// The first row that is neither an insert nor a device start whose estimated segment
// (columns 8 to 10) holds `seconds`; -1 when there is none.
int FindProgrammeAtTime(qint64 seconds, const GridTable& grid);

// Appends a timed insert block at the end: the first ad as a timed file insert at `startTime`,
// the others as sequential file inserts.
void AppendAdBlock(GridTable& grid, const AdLineUp& ads, const QString& startTime);
// Takes over the timed entry at `row`: the block goes before it, its first ad timed at
// `startTime`, and the entry follows as the sequential counterpart of its type. The first ad
// plays a file whatever the entry was, a relay included: a programme entry gives a timed file
// programme, an insert a timed file insert.
void InsertAdBlockAt(GridTable& grid, int row, const AdLineUp& ads, const QString& startTime);
// Inserts the ads as sequential file programmes at `at`, in line-up order.
void InsertAdsAfter(GridTable& grid, int at, const AdLineUp& ads);

// What MergeAds did, for the caller's log.
struct AdMergeResult {
    int timedBlocks = 0;
    int untimedSlots = 0;
    int adEntries = 0;
    bool stopped = false;  // the arrangement refused the schedule after the timed slots
};

// Merges the ads of `tables` into the schedule (row 0 is the header) and arranges it: timed
// slots first, in slot order, then the arrangement, then the untimed slots, then the
// arrangement again. `filter` chooses the ads of a slot (the playout's filter is the programme
// day's weekday). Rows are renumbered; row 0 is left as it is.
AdMergeResult MergeAds(GridTable& schedule, const AdTables& tables, const AdLineUpFilter& filter,
                       const FileExists& fileExists);

// The arrangement run after the timed slots and again at the end. Returning false after the
// timed slots leaves the untimed slots out and the grid as it stands (AdMergeResult::stopped).
using AdArrangement = std::function<bool(GridTable&)>;
AdMergeResult MergeAds(GridTable& schedule, const AdTables& tables, const AdLineUpFilter& filter,
                       const AdArrangement& arrange);

// The playout's merge of channel n on its programme day: loads the channel's ad tables from
// the station folder and merges them into a copy of the schedule, which replaces it only when
// all went well. Returns false with `error` set to the operator's log line when the tables
// could not be read; the schedule is then untouched and plays without ads.
bool MergeChannelAds(GridTable& schedule, const QString& stationDir, int channel,
                     const QDate& programmeDay, QString* error = nullptr);

}  // namespace kavro
