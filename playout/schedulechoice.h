#pragma once
// Which schedule file a channel plays on a programme day: the programme day itself (it begins at
// [LoadSet] LoadTime, so before that the day is yesterday), the season table, and the five-step
// file choice (dated, month-day, weekday, season, default). Pure functions over their inputs; the
// only outside look is the file-exists probe the caller passes.
//
// Any thread.

#include "common/gridtable.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace kavro {

// The date whose schedules play at `now`.
QDate ProgrammeDay(const QDateTime& now, int loadTimeSeconds);

// 星期一 … 星期日 for Monday … Sunday.
QString WeekdayName(const QDate& date);

// The season table "换季时间.TXT": five rows (header + 春季, 夏季, 秋季, 冬季) of three columns.
// Whatever the file held, the table comes back in that shape with the fixed names in column 0.
void ShapeSeasonTable(GridTable& seasons);

// The season name of `today` (the calendar date, not the programme day) or empty when the season
// table is off or no row matches. Dates compare as "MM-DD" texts; a season whose end is before its
// start runs across the new year. Rows with impossible dates simply never match.
QString CurrentSeason(const GridTable& seasons, bool useSeason, const QDate& today);

// Returns the real path of a file that exists (the probe may find it under another case), or an
// empty string.
using FileProbe = std::function<QString(const QString& path)>;
QString ExactFileProbe(const QString& path);

struct ScheduleChoice {
    QString path;  // the file to load: the first that exists, else the default path
    bool found = false;
};

// dataDir is the station's "Data" folder.
ScheduleChoice ChooseScheduleFile(const QString& dataDir, int channel, const QDate& programmeDay,
                                  const QString& season, const FileProbe& probe = ExactFileProbe);

}  // namespace kavro
