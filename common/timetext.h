#pragma once
// Text forms of times, durations and dates used in schedules, tables, logs and file names.
// Durations are not wrapped at 24 hours: entries after midnight of a programme day carry
// 24:00:00 and later. Every read of "now" goes through the clock service, so a simulated clock
// is honoured. Pure functions (BootTimeText reads /proc); safe from any thread.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kavro {

class Clock;

// "HH:MM:SS" with hours = seconds div 3600 unwrapped (three digits from 100 hours); a negative
// count is written with a leading "-".
QString SecondsToTime(qint64 seconds);
// Fields 1..3 (hours, minutes, seconds) trimmed and read as decimal; a missing field or one that
// is not a number counts 0. "10:30" is 37800, "45" is 162000.
qint64 TimeToSeconds(const QString& text, const QString& separator = QStringLiteral(":"));
// SecondsToTime(TimeToSeconds(text)): "8:5" gives "08:05:00".
QString NormaliseTime(const QString& text);

// "HH:MM:SS" or, without colons, "HHMMSS".
QString TimeText(const QDateTime& dateTime, bool withColons = true);
QString NowTimeText(const Clock& clock);
// "HH:MM:SS.mmm", the time stamp of the operation log.
QString NowTimeTextMs(const Clock& clock);
// "YYYY-MM-DD" or, without dashes, "YYYYMMDD" (the form in file names).
QString DateText(const QDate& date, bool withDashes = true);
QString TodayText(const Clock& clock, bool withDashes = true);

// Seconds since midnight, milliseconds dropped.
int SecondsOfDay(const QDateTime& dateTime);
// Whole seconds from `earlier` to `later` (negative when `later` is before; truncated toward 0).
qint64 SecondsBetween(const QDateTime& later, const QDateTime& earlier);
// "MM:SS.hh" (minutes, seconds, hundredths) of a playing position; minutes are not wrapped.
QString MsToPositionText(qint64 ms);

// "YYYY-MM-DD HH:MM:SS", the local time at which the computer started; empty when the system
// does not report it. `procStat` is the kernel's statistics file (its "btime" line).
QString BootTimeText(const QString& procStat = QStringLiteral("/proc/stat"));

// "2024年05月03日" -> "20240503". A text of another form gives an empty text.
QString CompactChineseDate(const QString& text);
// The date text ("YYYY-MM-DD") one day earlier (backwards) or later; empty for a text that is
// not a valid date.
QString ShiftDateText(const QString& dateText, bool backwards);
// Year, month and day fields joined by the separator. A field that is not a number counts as
// year 2010, month 1, day 1; an impossible date (month 13, 30 February) gives an invalid QDate.
QDate TextToDate(const QString& text, const QString& separator);

}  // namespace kavro
