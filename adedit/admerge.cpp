/*
 * Merges a channel's ads into a schedule grid in two passes. First, each timed slot either takes
 * over the timed entry starting at the slot time or is appended at the end, and the arrangement
 * callback runs. Then each untimed slot is placed after the programme whose estimated start-end
 * segment holds the slot time, and the schedule is arranged and numbered again. Index vectors
 * mirror the grid rows and are updated on every insert, so times are parsed only once.
 * MergeChannelAds loads the playout tables, merges into a copy and writes the copy back only when
 * nothing threw.
 */
#include "adedit/admerge.h"

#include "common/fileerror.h"
#include "common/scheduletypes.h"
#include "common/timetext.h"

#include <algorithm>
#include <vector>

namespace kavro {

namespace {

// Matches by substring, so every type whose text contains this marker counts as an insert.
bool isInsertType(const QString& type) {
    return type.contains(QStringLiteral("插播"));
}

// Types other than the four timed ones come back unchanged.
QString sequentialCounterpart(const QString& type) {
    if (type == kTypeTimedFile)
        return kTypeSeqFile;
    if (type == kTypeTimedRelay)
        return kTypeSeqRelay;
    if (type == kTypeTimedRelayInsert)
        return kTypeSeqRelayInsert;
    if (type == kTypeTimedFileInsert)
        return kTypeSeqFileInsert;
    return type;
}

bool hasTime(const QString& text) {
    return !text.trimmed().isEmpty();
}

void putRow(GridTable& grid, int at, const QStringList& cells) {
    grid.insertRow(at);
    // insertRow shifts the row at that index and those below it down; the new row then gets all
    // its cells at once.
    grid.setRow(at, cells);
}

// The start of a timed entry other than a device start; -1 for any other row.
qint64 timedEntrySeconds(const GridTable& grid, int r) {
    const QString type = grid.cell(kColType, r).trimmed();
    const QString start = grid.cell(kColStartTime, r);
    // Any type containing the timed marker counts except the device start. An empty start cell
    // also gives -1.
    if (!type.contains(QStringLiteral("定时")) || type == kTypeDevice || !hasTime(start))
        return -1;
    return TimeToSeconds(start);
}

struct Segment {
    qint64 start = -1;
    // The defaults -1 and -2 make holds false for every t, since no value is both at least -1 and
    // at most -2.
    qint64 end = -2;
    bool holds(qint64 t) const { return start <= t && t <= end; }
};

// The estimated segment of a row that is neither an insert nor a device start; an empty one
// for any other row.
Segment programmeSegment(const GridTable& grid, int r) {
    const QString type = grid.cell(kColType, r).trimmed();
    if (type.isEmpty() || isInsertType(type) || type == kTypeDevice)
        return {};
    const QString start = grid.cell(kColEstStart, r);
    const QString end = grid.cell(kColEstEnd, r);
    if (!hasTime(start) || !hasTime(end))
        return {};
    // Example: estimated 08:00:00 to 08:30:00 gives 28800..30600, inclusive at both ends, so a
    // slot at 08:30:00 falls inside it.
    return {TimeToSeconds(start), TimeToSeconds(end)};
}

void numberRows(GridTable& grid) {
    // Right-aligned to width 4: row 7 becomes "   7".
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(kColSerial, r, QStringLiteral("%1").arg(r, 4));
}

}  // namespace

QStringList AdEntryCells(const AdEntry& ad, const QString& type, const QString& startTime) {
    // Cells not set here stay as the empty strings the list starts with.
    QStringList cells(kScheduleColumns);
    cells[kColType] = type;
    cells[kColFile] = ad.file;
    cells[kColStartTime] = startTime;
    cells[kColLength] = ad.duration;
    cells[kColMode] = kAdEntryMode;
    cells[kColVolume] = kAdEntryVolume;
    cells[kColRemark] = kAdEntryMark;
    cells[kColAd] = kAdEntryMark;
    return cells;
}

int FindTimedEntryAt(qint64 seconds, const GridTable& grid) {
    for (int r = 1; r < grid.rowCount(); ++r)
        if (timedEntrySeconds(grid, r) == seconds)
            return r;
    return -1;
}

int FindProgrammeAtTime(qint64 seconds, const GridTable& grid) {
    // When segments overlap, the first row that matches wins.
    for (int r = 1; r < grid.rowCount(); ++r)
        if (programmeSegment(grid, r).holds(seconds))
            return r;
    return -1;
}

void AppendAdBlock(GridTable& grid, const AdLineUp& ads, const QString& startTime) {
    for (int i = 0; i < ads.entries.size(); ++i) {
        const int at = grid.rowCount();
        // Grows the grid by one row per ad. The first ad carries the slot time as a timed insert;
        // the others follow sequentially with no time.
        grid.setRowCount(at + 1);
        grid.setRow(at, i == 0 ? AdEntryCells(ads.entries[i], kTypeTimedFileInsert, startTime)
                               : AdEntryCells(ads.entries[i], kTypeSeqFileInsert, QString()));
    }
}

void InsertAdBlockAt(GridTable& grid, int row, const AdLineUp& ads, const QString& startTime) {
    if (ads.isEmpty())
        return;
    const QString type = grid.cell(kColType, row).trimmed();
    // The ad is a file: a relay type here would put the line input on air in its place.
    const QString firstType = isInsertType(type) ? kTypeTimedFileInsert : kTypeTimedFile;
    // The entry taken over loses its time and becomes the sequential form of its type. The block
    // goes in at its row, ahead of it, so the ads start the slot and the entry plays after them.
    grid.setCell(kColStartTime, row, QString());
    grid.setCell(kColType, row, sequentialCounterpart(type));
    for (int i = 0; i < ads.entries.size(); ++i)
        putRow(grid, row + i,
               i == 0 ? AdEntryCells(ads.entries[i], firstType, startTime)
                      : AdEntryCells(ads.entries[i], kTypeSeqFileInsert, QString()));
}

void InsertAdsAfter(GridTable& grid, int at, const AdLineUp& ads) {
    // Rows go in at at, at+1, and so on, keeping line-up order ahead of whatever was at row at.
    for (int i = 0; i < ads.entries.size(); ++i)
        putRow(grid, at + i, AdEntryCells(ads.entries[i], kTypeSeqFile, QString()));
}

AdMergeResult MergeAds(GridTable& schedule, const AdTables& tables, const AdLineUpFilter& filter,
                       const FileExists& fileExists) {
    // Wraps ArrangeSchedule as an arrangement that never stops the merge.
    return MergeAds(schedule, tables, filter, [&fileExists](GridTable& grid) {
        ArrangeSchedule(grid, fileExists);
        return true;
    });
}

AdMergeResult MergeAds(GridTable& schedule, const AdTables& tables, const AdLineUpFilter& filter,
                       const AdArrangement& arrange) {
    AdMergeResult result;
    // Widened so every schedule column written by AdEntryCells exists.
    if (schedule.colCount() < kScheduleColumns)
        schedule.setColCount(kScheduleColumns);

    // The times of the rows are read once and kept in step with the rows inserted: a search
    // that parsed the grid's texts for every slot would cost a reload of all channels more than
    // a tick of the main cycle.
    std::vector<qint64> timedAt(schedule.rowCount(), -1);
    // Row 0 is the header and keeps -1.
    for (int r = 1; r < schedule.rowCount(); ++r)
        timedAt[r] = timedEntrySeconds(schedule, r);
    for (int slot = 1; slot <= kAdSlotCount; ++slot) {
        if (!tables.isTimedSlot(slot))
            continue;
        const AdLineUp ads = tables.lineUp(slot, filter);
        if (ads.isEmpty())
            continue;
        const QString time = NormaliseTime(tables.slotTime(slot));
        // The search skips the header, and only the first timed entry at that second is taken
        // over.
        const auto found = std::find(timedAt.begin() + 1, timedAt.end(), TimeToSeconds(time));
        if (found == timedAt.end()) {
            AppendAdBlock(schedule, ads, time);
            timedAt.resize(schedule.rowCount(), -1);  // the ads are never taken over
        } else {
            const int row = static_cast<int>(found - timedAt.begin());
            InsertAdBlockAt(schedule, row, ads, time);
            *found = -1;  // the entry lost its start time
            // The ad rows now occupy row..row+n-1 and push the taken-over entry down, so n entries
            // of -1 go in before its slot to keep the vector aligned with the grid.
            timedAt.insert(timedAt.begin() + row, ads.entries.size(), -1);
        }
        ++result.timedBlocks;
        result.adEntries += ads.entries.size();
    }
    // A false result ends the merge before any untimed slot is placed; the rows are still
    // numbered.
    if (!arrange(schedule)) {
        result.stopped = true;
        numberRows(schedule);
        return result;
    }

    // Rows placed after a programme by an earlier untimed slot: a later slot of the same
    // programme goes after them, so the slots play in their order.
    struct Row {
        Segment segment;
        bool placed = false;
    };
    // Segments are read from the grid as the first arrangement left it.
    std::vector<Row> rows(schedule.rowCount());
    for (int r = 1; r < schedule.rowCount(); ++r)
        rows[r].segment = programmeSegment(schedule, r);
    for (int slot = 1; slot <= kAdSlotCount; ++slot) {
        if (tables.isTimedSlot(slot))
            continue;
        const AdLineUp ads = tables.lineUp(slot, filter);
        if (ads.isEmpty())
            continue;
        const QString time = NormaliseTime(tables.slotTime(slot));
        const qint64 t = TimeToSeconds(time);
        const auto found = std::find_if(rows.begin() + 1, rows.end(),
                                        [t](const Row& row) { return row.segment.holds(t); });
        if (found == rows.end()) {
            AppendAdBlock(schedule, ads, time);
            rows.resize(schedule.rowCount());
        } else {
            // Starts just below the programme and steps past rows that earlier untimed slots
            // placed, so slot 5's ads follow slot 3's after the same programme.
            int at = static_cast<int>(found - rows.begin()) + 1;
            while (at < static_cast<int>(rows.size()) && rows[at].placed)
                ++at;
            InsertAdsAfter(schedule, at, ads);
            // Inserted rows get an empty segment, so no later slot time can match them.
            rows.insert(rows.begin() + at, ads.entries.size(), Row{{}, true});
        }
        ++result.untimedSlots;
        result.adEntries += ads.entries.size();
    }
    // Arranges again with the untimed ads in place; this result is not checked.
    arrange(schedule);
    numberRows(schedule);
    return result;
}

bool MergeChannelAds(GridTable& schedule, const QString& stationDir, int channel,
                     const QDate& programmeDay, QString* error) {
    try {
        const AdTables tables = LoadAdTables(stationDir, channel, AdReader::Playout);
        // Works on a copy: if loading or merging throws FileError, the schedule is left untouched,
        // and the message goes to error when one is given.
        GridTable merged = schedule;
        MergeAds(merged, tables, AdLineUpFilter::ForDay(programmeDay),
                 StationFileExists(stationDir));
        schedule = merged;
        return true;
    } catch (const FileError& e) {
        if (error)
            *error = QStringLiteral("频道%1广告表读取失败，节目表不带广告播出:").arg(channel) +
                     e.message();
        return false;
    }
}

}  // namespace kavro
