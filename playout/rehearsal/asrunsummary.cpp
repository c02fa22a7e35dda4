#include "playout/rehearsal/asrunsummary.h"

#include <QDateTime>
#include <QFile>

namespace kavro {

QList<QStringList> ParseCsvRecords(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, any = false;
    const int n = int(text.size());
    auto endField = [&] {
        record << field;
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        records << record;
        record.clear();
        any = false;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
        } else if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
            endRecord();
            ++i;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return records;
}

bool ReadAsRunLog(const QString& path, QList<AsRunLine>* lines, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    const QList<QStringList> records = ParseCsvRecords(QString::fromUtf8(f.readAll()));
    lines->clear();
    for (int i = 1; i < records.size(); ++i) {
        const QStringList& r = records[i];
        if (r.size() != 9) {
            *error = QStringLiteral("%1: line %2 has %3 fields, not 9")
                         .arg(path)
                         .arg(i + 1)
                         .arg(r.size());
            return false;
        }
        AsRunLine l;
        l.channel = r[0].toInt();
        l.row = r[1].toInt();
        l.type = r[2];
        l.item = r[3];
        l.scheduled = r[4];
        l.started = r[5];
        bool ok = false;
        const qint64 late = r[6].toLongLong(&ok);
        if (ok)
            l.latenessMs = late;
        l.playedMs = r[7].toLongLong();
        l.outcome = r[8];
        *lines << l;
    }
    return true;
}

RehearsalTotals TotalAsRun(const QList<AsRunLine>& lines) {
    RehearsalTotals t;
    for (const AsRunLine& l : lines) {
        ++t.entries;
        ++t.byOutcome[l.outcome];
        if (l.outcome.startsWith(QLatin1String("skipped")))
            ++t.skipped;
        else
            ++t.played;
        if (l.latenessMs && (!t.latest || *l.latenessMs > *t.latest->latenessMs))
            t.latest = l;
    }
    return t;
}

namespace {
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
