#pragma once
// The working list of a channel's ads (one entry per ad and slot) and the slot line-up built from
// it: the ordered ads of one slot with their total duration. Pure functions over the ad list
// grid; the ad editor, the playout program's ad viewer and the ad merge into schedules all call
// them without any window.
//
// Plain data and free functions: no signals, no I/O. Safe to call from any thread on data that
// thread owns.

#include "common/gridtable.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kavro {

inline constexpr int kAdSlotCount = 192;
inline constexpr int kAdLevelCount = 7;  // "A" .. "G"

// One entry of the working list: an ad in one of its slots. The first five fields are the
// working list's columns; the rest are read once here so line-ups need not parse texts again.
struct AdEntry {
    QString file;            // path as stored in the ad list
    QString duration;        // "hh:mm:ss" as stored
    QString slot;            // the piece of the slot list, as stored
    QString level;           // as stored; only "A" .. "G" ever plays
    QString weekdays;        // as stored, e.g. "1,2,3,4,5,6,7,"
    QString endDate;         // as stored, "yyyy-MM-dd"
    int adRow = 0;           // grid row of the ad in the ad list
    int slotNumber = 0;      // 1..192, or 0 when the piece names no slot
    int levelIndex = -1;     // 0 for "A" .. 6 for "G", -1 for anything else
    quint8 weekdayMask = 0;  // bit d set when the ad is due on ISO weekday d (1..7)
};
using AdWorkingList = QList<AdEntry>;

// Which ads of a slot a line-up keeps besides the slot and level rules.
struct AdLineUpFilter {
    int weekday = 0;  // 1 (Monday) .. 7 (Sunday): only ads due that day; 0: every ad
    QDate activeOn;   // when valid: ads whose end date has passed on that day are left out

    // The filter of a programme day: its weekday; end dates only when asked for, since an
    // expired ad keeps playing until it is removed from the tables.
    static AdLineUpFilter ForDay(const QDate& day, bool leaveOutExpired = false);
};

struct AdLineUp {
    QList<AdEntry> entries;  // play order: level A first .. G last, then ad list order
    qint64 totalSeconds = 0;
    QString totalText() const;  // "hh:mm:ss", hours not wrapped at 24
    bool isEmpty() const { return entries.isEmpty(); }
};

// The row that ends the working list: the first data row whose file cell is empty (the ads below
// it are parked: kept in the table, never played); rowCount() when every row holds a file.
int AdListEnd(const GridTable& adList);

// Builds the working list from the ad list grid (rows 1 .. AdListEnd() - 1, in order; within an
// ad, its slot list order). A file that an earlier row already placed in a slot is not placed
// there again, so a duplicated row cannot make an ad play twice in one slot. When slotTable is
// given, its column 2 (the 广告 count) is rewritten: the number of entries per slot, empty for
// none.
AdWorkingList BuildWorkingList(const GridTable& adList, GridTable* slotTable = nullptr);

// The line-up of slot 1..192 (any other slot gives an empty line-up).
AdLineUp SlotLineUp(const AdWorkingList& list, int slot, const AdLineUpFilter& filter = {});

// Field readers, shared with the loader's checks.

// The key under which two spellings of one ad file meet: stations copied from other systems mix
// "\" and "/" and letter case.
QString AdFileKey(const QString& path);

// The slot number a slot-list piece names: its trimmed text all decimal digits with a value of
// 1..192; otherwise 0.
int SlotNumberOf(const QString& piece);
// 0 for "A" .. 6 for "G"; -1 for anything else (also lower case, blanks or empty).
int AdLevelIndex(const QString& level);
// Bit d (1..7) set for each piece of the weekday list that reads as weekday d. Pieces are
// separated by ","; blanks around a piece are ignored; other pieces name no day.
quint8 WeekdayMaskOf(const QString& weekdays);
// The end date cell as a date: "yyyy-M-d" with numeric fields; a null date when it is not one.
QDate AdEndDate(const QString& text);
// Expired on `today`: an empty end date counts as expired; a date before today is; a text that
// is not a date is not (a typing slip must not get an ad deleted).
bool IsAdExpired(const QString& endDate, const QDate& today);

// True for the form the tables write: two or more digits of hours, two of minutes and seconds,
// minutes and seconds below 60.
bool IsCanonicalTime(const QString& text);

}  // namespace kavro
