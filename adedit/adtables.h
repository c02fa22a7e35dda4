#pragma once
// A channel's two advertisement tables: the ad list ("节目广告<n>.jgg": the ads with duration,
// end date, advertiser, slots, level and weekdays) and the ad slot table ("节目广告时段表<n>.jgs":
// 192 slots with a start time and a timed mark), loaded with their defaults, checked, saved and
// turned into the working list and slot line-ups.
//
// Two readers load them: the ad editor and the playout program (its ad viewer and the ad merge).
// Both take the ad list as it is stored: a row that cannot play (a level other than A to G, no
// weekday, ads parked below a row without a file) is reported and never played, never turned into
// an ad that plays. They differ only in the defaults of the slot table. Loading never writes.
//
// Plain data: no widgets, no signals. Not thread-safe; owned and used by one thread.

#include "adedit/adlineup.h"
#include "common/gridtable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

// Columns of the ad list.
enum AdListColumn {
    kAdColNumber = 0,
    kAdColFile = 1,
    kAdColDuration = 2,
    kAdColEndDate = 3,
    kAdColAdvertiser = 4,
    kAdColSlots = 5,
    kAdColLevel = 6,
    kAdColWeekdays = 7,
    kAdListColumns = 8
};

// Columns of the ad slot table; grid row k is slot k.
enum AdSlotColumn {
    kSlotColNumber = 0,
    kSlotColPlays = 1,  // "[√]" on the slots of the ad selected in the editor; display only
    kSlotColAds = 2,    // number of ads in the slot; always recomputed, never trusted
    kSlotColTimed = 3,  // "[√]" marks a timed slot
    kSlotColTime = 4,   // start time "hh:mm:ss", hours may run past 24
    kAdSlotColumns = 5
};

// The mark of the marks, timed and plays columns (GBK bytes "[" A1 CC "]"). A cell is marked
// only when it equals this text exactly.
inline const QString kAdMark = QStringLiteral("[\u221A]");
inline const QString kAdDefaultLevel = QStringLiteral("B");
inline const QString kAdAllWeekdays = QStringLiteral("1,2,3,4,5,6,7,");
inline const QString kAdFileLost = QStringLiteral("文件丢失！");

QStringList AdListCaptions();  // 序号 广告文件名 时长 终止日期 广告单位 广告时段 级别 播出星期
QStringList AdSlotCaptions();    // 序号 播出 广告 定时 播出时段
QStringList AdLineUpCaptions();  // 文件名 时长 时段 级别 播出星期

// File names in the station folder; n is the channel 1..8, unpadded (节目广告3.jgg).
QString AdListFileName(int channel);
QString AdSlotFileName(int channel);
// The table's path in the station folder. When the exact name is missing but a name differing
// only in case exists (a station copied from a case-blind disk), that one is used.
QString AdListPath(const QString& stationDir, int channel);
QString AdSlotPath(const QString& stationDir, int channel);

// Who loads the tables decides the defaults.
enum class AdReader {
    Editor,   // slot table: empty or malformed slot times get the quarter-hour grid, timed on
              // the hour and half hour
    Playout,  // slot table: keeps what was read, except that a slot without a time gets its
              // default time; slots the file lacks (all, when it is missing) get the
              // quarter-hour grid with one timed slot per hour at half past
};

// One finding of the loader: what was wrong, where, and (when the reader repaired a slot table
// cell) the value it now holds. `before == after` means reported but left as read, as every
// finding in the ad list is.
struct AdCorrection {
    enum class Table { AdList, SlotTable };
    Table table = Table::AdList;
    // Grid row (ad row or slot number), the same in the loaded table and in the file; 0 for the
    // whole table.
    int row = 0;
    int column = -1;  // -1 for the whole row or table
    QString before;
    QString after;
    QString message;  // for the operator, in the programs' language
    bool changed() const { return before != after; }
};
using AdCorrections = QList<AdCorrection>;

// The two tables of one channel with their working list.
class AdTables {
public:
    AdTables();  // empty tables: no ads, 192 slots without times

    GridTable adList;     // header + one row per ad (at least one row, empty when no ads)
    GridTable slotTable;  // header + exactly 192 slot rows
    AdWorkingList workingList;

    // Number of the ad list rows that hold a file.
    int adCount() const;
    // Rewrites column 0 of the ad list as 1..n, padded with blanks to 4 characters.
    void renumberAdList();
    // Rebuilds the working list and the 广告 counts from the ad list; call after every change.
    void rebuildWorkingList();
    // Puts "[√]" into the plays column of each slot of the ad at `adRow` and clears the others.
    void markSlotsOfAd(int adRow);

    // The line-up of a slot, and of a slot on a given day (its weekday; end dates as asked).
    AdLineUp lineUp(int slot, const AdLineUpFilter& filter = {}) const;

    // Slot table reads: the slot's start time as stored, and whether it is a timed slot.
    QString slotTime(int slot) const;
    bool isTimedSlot(int slot) const;

    // Ad list edits of the editor: an empty row with the end date today + 1095 days, level "B"
    // and every weekday (the first row when the list is empty); returns its row.
    int appendAd(const QDate& today);
    // Removes the row (an only row is cleared instead), renumbers and rebuilds.
    void removeAd(int row);
    // Rows whose file names the same file (compared without regard to case and to "\" or "/")
    // as an earlier row.
    QList<int> duplicateRows() const;
};

// Loads channel n's tables from the station folder with the reader's defaults; findings go to
// `corrections` when given, for the caller to log or show. A missing file gives the empty table;
// an unreadable one throws FileError. The working list and counts are built; the plays column
// stays as read (the editor marks the selected ad's slots with markSlotsOfAd). The ad list's
// cells stay as read, so saving what was loaded stores the same ads.
AdTables LoadAdTables(const QString& stationDir, int channel, AdReader reader,
                      AdCorrections* corrections = nullptr);

// The load steps without the disk, for tables already read into grids (row 0 ignored): sets the
// columns, rows, numbers, defaults and captions. `fileFound` tells whether the slot table file
// existed. Exposed for tests and fuzzing.
void ApplyAdListDefaults(GridTable& adList, AdCorrections* corrections);
void ApplyAdSlotDefaults(GridTable& slotTable, bool fileFound, AdReader reader,
                         AdCorrections* corrections);

// The default start time of slot k: (k − 1) × 15 minutes, hours not wrapped (slot 97 is
// "24:00:00", slot 192 "47:45:00").
QString DefaultSlotTime(int slot);

// Writes the ad list (rows 1..last) or the slot table (slots 1..192) of channel n, replacing the
// file atomically. Throws FileError when the file cannot be written; the old file stays whole.
void SaveAdList(const AdTables& tables, const QString& stationDir, int channel);
void SaveAdSlots(const AdTables& tables, const QString& stationDir, int channel);

}  // namespace kavro
