/*
 * Formats and parses times of day, durations, dates and playback positions as text. Parsing uses
 * the field helpers, and formatting uses Qt's date and time types. Readings of "now" take a Clock
 * and only format what it returns. Parsing is lenient: a bad field counts as 0, or as a default,
 * rather than failing.
 */
#include "common/timetext.h"

#include "common/clock.h"
#include "common/texthelpers.h"

#include <QFile>
#include <QRegularExpression>

namespace kavro {

namespace {

QString twoDigits(qint64 n) {
    return QString::number(n).rightJustified(2, u'0');
}

// A field that is not a decimal int (or overflows one) counts 0.
int fieldValue(const QString& text, const QString& separator, int n) {
    bool ok = false;
    const int v = GetField(text, separator, n).trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

QString SecondsToTime(qint64 seconds) {
    if (seconds < 0)
        return QStringLiteral("-") + SecondsToTime(-seconds);
    return twoDigits(seconds / 3600) + u':' + twoDigits((seconds / 60) % 60) + u':' +
           twoDigits(seconds % 60);
}

qint64 TimeToSeconds(const QString& text, const QString& separator) {
    // Each field is widened to qint64 before multiplying, so a large hour count does not overflow
    // int arithmetic.
    return qint64(fieldValue(text, separator, 1)) * 3600 +
           qint64(fieldValue(text, separator, 2)) * 60 + fieldValue(text, separator, 3);
}

QString NormaliseTime(const QString& text) {
    return SecondsToTime(TimeToSeconds(text));
}

QString TimeText(const QDateTime& dateTime, bool withColons) {
    return dateTime.time().toString(withColons ? QStringLiteral("HH:mm:ss")
                                               : QStringLiteral("HHmmss"));
}

QString NowTimeText(const Clock& clock) {
    return TimeText(clock.now());
}

QString NowTimeTextMs(const Clock& clock) {
    return clock.now().time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString DateText(const QDate& date, bool withDashes) {
    return date.toString(withDashes ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd"));
}

QString TodayText(const Clock& clock, bool withDashes) {
    return DateText(clock.now().date(), withDashes);
}

int SecondsOfDay(const QDateTime& dateTime) {
    return dateTime.time().msecsSinceStartOfDay() / 1000;
}

qint64 SecondsBetween(const QDateTime& later, const QDateTime& earlier) {
    // Integer milliseconds: no day-fraction rounding that could lose a second.
    return (later.toMSecsSinceEpoch() - earlier.toMSecsSinceEpoch()) / 1000;
}

QString MsToPositionText(qint64 ms) {
    if (ms < 0)
        ms = 0;
    // 125430 ms gives minutes 2, seconds 5 and hundredths 43, written "02:05.43". The remaining
    // milliseconds are dropped, not rounded.
    return twoDigits(ms / 60000) + u':' + twoDigits((ms / 1000) % 60) + u'.' +
           twoDigits((ms % 1000) / 10);
}

QString BootTimeText(const QString& procStat) {
    QFile file(procStat);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // /proc files report size 0 (atEnd() is true at once), so read lines until one is empty.
    for (;;) {
        const QByteArray raw = file.readLine();
        if (raw.isEmpty())
            break;
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("btime "))
            continue;
        bool ok = false;
        // The line is "btime " followed by seconds since the epoch, and fromSecsSinceEpoch turns
        // them into local time.
        const qint64 secs = line.mid(6).trimmed().toLongLong(&ok);
        if (!ok || secs <= 0)
            return QString();
        return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return QString();
}

QString CompactChineseDate(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QString();
    return m.captured(1) + m.captured(2).rightJustified(2, u'0') +
           m.captured(3).rightJustified(2, u'0');
}

QString ShiftDateText(const QString& dateText, bool backwards) {
    const QDate date = QDate::fromString(dateText.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return QString();
    // addDays crosses month and year ends: "2024-03-01" backwards gives "2024-02-29".
    return DateText(date.addDays(backwards ? -1 : 1));
}

QDate TextToDate(const QString& text, const QString& separator) {
    auto field = [&](int n, int def) {
        bool ok = false;
        const int v = GetField(text, separator, n).trimmed().toInt(&ok);
        return ok ? v : def;
    };
    // QDate checks the combination, so "2023-2-30" yields an invalid date rather than a
    // rolled-over one.
    return QDate(field(1, 2010), field(2, 1), field(3, 1));
}

}  // namespace kavro
