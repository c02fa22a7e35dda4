#pragma once
// The schedule check that runs before every save: it corrects and normalises the entries by
// fixed rules and refuses a schedule with an unusable entry; it rearranges the rows into play
// order (timed segments by time, inserts where they interrupt, device starts at the end) and
// computes every row's estimated start and end; and it reports overlapping inserts and segments.
// ArrangeSchedule is the same arrangement for the advertisement merge, silent and never refusing.
//
// Pure functions over a grid table: the only outside look is whether an entry's file exists,
// asked of the FileExists given. Plain data; call from the thread that owns the grid.

#include "common/gridtable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

// Whether the file a schedule cell names (as stored: relative to the station folder, or with a
// Windows drive) exists.
using FileExists = std::function<bool(const QString& storedPath)>;
// Resolves a stored path in the station folder (ResolveStationPath) and asks the disk.
FileExists StationFileExists(const QString& stationFolder);

// A timed programme row with the sequential programme rows after it, as timed by the check.
// Rows are grid rows (data rows from 1).
struct MainSegment {
    QString type;
    qint64 start = 0;  // seconds
    qint64 end = 0;
    int firstRow = 0;
    int lastRow = 0;
};

// A timed insert and the sequential inserts that follow it.
struct InsertInterval {
    qint64 start = 0;
    qint64 end = 0;
};

struct ScheduleCheckResult {
    // False when an entry is unusable (empty or missing file, device start without device or
    // on/off): the save must not happen, and the grid holds the corrections made up to the
    // finding, in its old order.
    bool ok = true;
    // The report lines, in the order found.
    QStringList report;
    // The report should be shown: a refusal, a time conflict or a row that could not be placed.
    bool showReport = false;
    bool conflicts = false;
    // Rows that belong to no insert block or programme segment (a sequential insert with no
    // timed insert before it, a row of unknown type): kept at the end of the schedule.
    int unplacedRows = 0;
    QList<MainSegment> segments;
    QList<InsertInterval> intervals;
};

// The check run by "保存", "另存为" and the real schedule view: corrects, orders and times the
// grid in place (column 0 renumbered) and reports. The grid keeps at least 14 columns.
ScheduleCheckResult CheckSchedule(GridTable& grid, const FileExists& fileExists);

// The same corrections and arrangement without report lines or conflict checks: an unusable
// entry is left as it is and the arrangement goes on past it.
void ArrangeSchedule(GridTable& grid, const FileExists& fileExists);

// "清除无效节目[文件不存在]": removes every file entry whose file does not exist (an empty file
// cell included) and renumbers. Returns the number of rows removed.
int RemoveMissingFileEntries(GridTable& grid, const FileExists& fileExists);

// The report memo's text before the first check.
QString CheckReportIntroduction();

// The play chart ("查看播出图示"), as times and colours for a view to draw: one pixel per
// kSecondsPerPixel seconds from rangeStart.
struct PlayChartBar {
    qint64 start = 0;
    qint64 end = 0;
    QString label;
    unsigned rgb = 0;  // 0xRRGGBB
    int textLine = 0;  // for the relay insert marks: one of four text lines in turn
};

struct PlayChart {
    static constexpr int kSecondsPerPixel = 5;
    static constexpr unsigned kTimeStripBackground = 0x804040;
    bool empty = true;  // no row has an estimated start
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    // Five-minute cells from the full hour at or before rangeStart, labelled "HH:MM".
    QList<PlayChartBar> timeCells;
    QList<PlayChartBar> mainBars;
    // Relay programmes and file inserts (bars), and the 10-second marks of relay inserts.
    QList<PlayChartBar> insertBars;
    QList<PlayChartBar> relayInsertMarks;
};

PlayChart BuildPlayChart(const GridTable& grid);

}  // namespace kavro
