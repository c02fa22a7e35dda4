/*
 * Works out which schedule file a channel plays and which season is current, with no state kept
 * between calls. ProgrammeDay maps a clock time to the day whose schedule is current.
 * CurrentSeason reads rows 1–4 of the season table that ShapeSeasonTable has put in shape and
 * matches today's month-day against each row's range. ChooseScheduleFile builds five candidate
 * paths from the programme day, WeekdayName and the season name. It returns the first one the
 * caller's probe finds.
 */
#include "playout/schedulechoice.h"

#include <QFileInfo>

namespace kavro {

QDate ProgrammeDay(const QDateTime& now, int loadTimeSeconds) {
    // Milliseconds are truncated to whole seconds. With a load time of 21600 (06:00:00), the time
    // 05:59:59.900 gives 21599, so the programme day is yesterday.
    const int secs = now.time().msecsSinceStartOfDay() / 1000;
    return secs >= loadTimeSeconds ? now.date() : now.date().addDays(-1);
}

QString WeekdayName(const QDate& date) {
    static const char* const kNames[] = {"星期一", "星期二", "星期三", "星期四",
                                         "星期五", "星期六", "星期日"};
    const int d = date.dayOfWeek();
    // An invalid date gives dayOfWeek 0, which yields an empty name.
    return d >= 1 && d <= 7 ? QString::fromUtf8(kNames[d - 1]) : QString();
}

void ShapeSeasonTable(GridTable& seasons) {
    // Only column 0 and the header row are written here. The start and end dates in columns 1 and
    // 2 of rows 1–4 are not touched.
    seasons.resize(3, 5);
    static const char* const kCol0[] = {"季节", "春季", "夏季", "秋季", "冬季"};
    for (int r = 0; r < 5; ++r)
        seasons.setCell(0, r, QString::fromUtf8(kCol0[r]));
    seasons.setCell(1, 0, QStringLiteral("开始日期"));
    seasons.setCell(2, 0, QStringLiteral("结束日期"));
}

namespace {
// "MM-DD" with the month raised by 12 ("02-28" -> "14-28"); a text without a numeric month is
// returned unchanged and then simply fails the comparisons.
QString raiseMonth(const QString& monthDay) {
    bool ok = false;
    const int month = monthDay.left(2).toInt(&ok);
    if (!ok)
        return monthDay;
    return QString::asprintf("%2.2d", month + 12) + monthDay.mid(2);
}

// Byte-wise comparison of the GBK/ASCII texts: for "MM-DD" that is plain ordinal order.
bool le(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseSensitive) <= 0;
}
}  // namespace

QString CurrentSeason(const GridTable& seasons, bool useSeason, const QDate& today) {
    if (!useSeason)
        return {};
    // The "MM-dd" format pads month and day to two digits, so text order is date order within a
    // year: "03-01" sorts before "11-30".
    const QString now = today.toString(QStringLiteral("MM-dd"));
    // The loop stops at the table's row count, so a short table is never read past its end.
    for (int r = 1; r <= 4 && r < seasons.rowCount(); ++r) {
        const QString start = seasons.cell(1, r).trimmed();
        const QString end = seasons.cell(2, r).trimmed();
        if (start.isEmpty() || end.isEmpty())
            continue;
        if (le(start, now) && le(now, end))
            return seasons.cell(0, r);
        // Worked example for a season that wraps: start "11-01", end "02-28", raised end "14-28".
        // Today "12-15" matches through the first test. Today "01-10" is raised to "13-10", which
        // lies between "11-01" and "14-28". Today "05-01" is raised to "17-01", which is past
        // "14-28", so it does not match.
        if (QString::compare(end, start) < 0) {
            const QString raisedEnd = raiseMonth(end);
            if ((le(start, now) && le(now, raisedEnd)) ||
                (le(start, raiseMonth(now)) && le(raiseMonth(now), raisedEnd)))
                return seasons.cell(0, r);
        }
    }
    return {};
}

QString ExactFileProbe(const QString& path) {
    // Only a regular file counts; a directory at the path gives an empty result.
    return QFileInfo(path).isFile() ? path : QString();
}

ScheduleChoice ChooseScheduleFile(const QString& dataDir, int channel, const QDate& day,
                                  const QString& season, const FileProbe& probe) {
    // For example, channel 3 gives ".W03".
    const QString ext = QStringLiteral(".W") + QString::asprintf("%2.2d", channel);
    // Ensures exactly one separator between the folder and the file name.
    const QString base = dataDir.endsWith(QLatin1Char('/')) ? dataDir : dataDir + QLatin1Char('/');
    // The order is the precedence, from most specific to least: full date, month-day, weekday,
    // season, plain default.
    const QString candidates[] = {
        base + QString::asprintf("%4.4d-%2.2d-%2.2d", day.year(), day.month(), day.day()) + ext,
        base + QString::asprintf("%2.2d-%2.2d", day.month(), day.day()) + ext,
        base + WeekdayName(day) + ext,
        base + season + QStringLiteral("节目表") + ext,  // with no season: the default path
        base + QStringLiteral("节目表") + ext,
    };
    for (const QString& c : candidates) {
        // The probe's returned path is kept rather than the candidate, so a file found under a
        // different case loads by its real name.
        const QString found = probe(c);
        if (!found.isEmpty())
            return {found, true};
    }
    // When no file exists, the caller still gets the default path, with found false to tell it
    // nothing was found.
    return {candidates[4], false};
}

}  // namespace kavro
