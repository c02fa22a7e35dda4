/*
 * Counts a rehearsal's as-run lines and turns those counts, with each rehearsed channel's measured
 * silences, into the plain-text summary printed at the end. TotalAsRun walks the lines once.
 * RehearsalSummaryText only reads its result and the silence lists, so the two are called in that
 * order.
 */
#include "playout/rehearsal/asrunsummary.h"

#include <QDateTime>

namespace kavro {

RehearsalTotals TotalAsRun(const QList<AsRunEntry>& lines) {
    RehearsalTotals t;
    for (const AsRunEntry& l : lines) {
        ++t.entries;
        // Every distinct outcome text is its own key, so "skipped: <reason>" lines with different
        // reasons are counted apart here, while all of them add to skipped below.
        ++t.byOutcome[l.outcome];
        if (l.outcome.startsWith(QLatin1String("skipped")))
            ++t.skipped;
        else
            ++t.played;
        // Only lines that carry a lateness compete, so latest always has one. The first such line
        // fills it, and a later line replaces it only when strictly larger, so on a tie the
        // earliest line in the log is kept.
        if (l.latenessMs && (!t.latest || *l.latenessMs > *t.latest->latenessMs))
            t.latest = l;
    }
    return t;
}

namespace {
// fromMSecsSinceEpoch gives local time, so listed silences follow the machine's time zone.
QString timeOfDay(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
}  // namespace

QString RehearsalSummaryText(const QDate& day, const QString& outDir, const RehearsalTotals& t,
                             const QList<ChannelSilences>& silences) {
    QString s;
    s += QStringLiteral("Rehearsal of %1 written to %2\n")
             .arg(day.toString(QStringLiteral("yyyy-MM-dd")), outDir);
    s += QStringLiteral("Entries: %1 (started %2, skipped %3)\n")
             .arg(t.entries)
             .arg(t.played)
             .arg(t.skipped);
    for (auto it = t.byOutcome.cbegin(); it != t.byOutcome.cend(); ++it)
        s += QStringLiteral("  %1: %2\n").arg(it.key()).arg(it.value());
    if (t.latest)
        s += QStringLiteral("Largest lateness: %1 ms (channel %2, row %3, %4 at %5)\n")
                 .arg(*t.latest->latenessMs)
                 .arg(t.latest->channel)
                 .arg(t.latest->row)
                 .arg(t.latest->item, t.latest->scheduled);
    else
        s += QStringLiteral("Largest lateness: no timed entry started\n");
    s += QStringLiteral("Silences longer than 2 s:\n");
    for (const ChannelSilences& c : silences) {
        s += QStringLiteral("  channel %1: %2\n")
                 .arg(c.channel)
                 .arg(c.silences.empty() && c.dropped == 0
                          ? QStringLiteral("none")
                          : QString::number(quint64(c.silences.size()) + c.dropped));
        for (const TSilenceMeter::Silence& x : c.silences)
            s += QStringLiteral("    %1  %2 s\n")
                     .arg(timeOfDay(x.startMs))
                     .arg(QString::number(double(x.lengthMs) / 1000.0, 'f', 3));
        if (c.dropped)
            s += QStringLiteral("    ... and %1 more not listed\n").arg(c.dropped);
    }
    return s;
}

}  // namespace kavro
