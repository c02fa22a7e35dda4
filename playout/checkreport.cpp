/*
 * Formats a pre-air report as text: each problem as one line, or the whole report as a summary
 * line. It also builds an indented JSON document that carries the same fields plus that summary
 * line.
 */
#include "playout/checkreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavro {

// A channel of 0 or less marks a station-wide problem. Empty parts are left out, so channel 0, row
// 0, no time, kind K, no item and no detail gives "station: K".
QString CheckProblemLine(const CheckProblem& p) {
    QStringList where;
    where << (p.channel > 0 ? QStringLiteral("channel %1").arg(p.channel)
                            : QStringLiteral("station"));
    if (p.row > 0)
        where << QStringLiteral("row %1").arg(p.row);
    if (!p.time.isEmpty())
        where << p.time;
    QString line = where.join(QStringLiteral(", ")) + QStringLiteral(": ") + p.kind;
    if (!p.item.isEmpty())
        line += QStringLiteral(": ") + p.item;
    if (!p.detail.isEmpty())
        line += QStringLiteral(" (") + p.detail + QLatin1Char(')');
    return line;
}

QString CheckSummaryLine(const PreAirReport& r) {
    const QString day = r.day.toString(Qt::ISODate);
    // A station that could not be read gets the reason instead of the counts.
    if (!r.stationRead)
        return QStringLiteral("check of %1 not done: %2").arg(day, r.error);
    return QStringLiteral("check of %1: %2 channels, %3 entries, %4 files opened, %5 problems")
        .arg(day)
        .arg(r.channels)
        .arg(r.entries)
        .arg(r.media)
        .arg(r.problems.size());
}

QByteArray CheckReportJson(const PreAirReport& r) {
    QJsonArray problems;
    // Every field is written even when it is empty or zero, so each problem object has the same
    // keys.
    for (const CheckProblem& p : r.problems)
        problems.append(QJsonObject{{QStringLiteral("channel"), p.channel},
                                    {QStringLiteral("row"), p.row},
                                    {QStringLiteral("time"), p.time},
                                    {QStringLiteral("kind"), p.kind},
                                    {QStringLiteral("item"), p.item},
                                    {QStringLiteral("detail"), p.detail}});
    const QJsonObject o{{QStringLiteral("day"), r.day.toString(Qt::ISODate)},
                        {QStringLiteral("station_read"), r.stationRead},
                        {QStringLiteral("error"), r.error},
                        {QStringLiteral("channels"), r.channels},
                        {QStringLiteral("entries"), r.entries},
                        {QStringLiteral("media"), r.media},
                        {QStringLiteral("summary"), CheckSummaryLine(r)},
                        {QStringLiteral("problems"), problems}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

}  // namespace kavro
