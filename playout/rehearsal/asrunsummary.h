#pragma once
// Reading an as-run log (Played/YYYY-MM-DD.asrun.csv: a header line, then one line per entry that
// started or should have started) and the end-of-rehearsal summary made from it and from the
// silences measured on each channel's air.

#include "audio/silencemeter.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavro {

// The records of RFC 4180 text: fields split at commas, quoted fields may hold commas, doubled
// quotes and line breaks; "\r\n" and "\n" both end a record. A final line break adds no record.
QList<QStringList> ParseCsvRecords(const QString& text);

struct AsRunLine {
    int channel = 0;
    int row = 0;
    QString type;
    QString item;
    QString scheduled;                 // empty for sequential entries
    QString started;                   // empty when it never started
    std::optional<qint64> latenessMs;  // timed entries that started
    qint64 playedMs = 0;
    QString outcome;
};

// Every line of the file after its header. False with *error when the file cannot be read or a
// line has not the log's nine fields.
bool ReadAsRunLog(const QString& path, QList<AsRunLine>* lines, QString* error);

struct ChannelSilences {
    int channel = 0;  // 1..8
    std::vector<TSilenceMeter::Silence> silences;
    quint64 dropped = 0;  // further silences that were not kept
};

struct RehearsalTotals {
    int entries = 0;
    int played = 0;   // outcomes that are not skips
    int skipped = 0;  // outcomes "skipped: <reason>"
    QMap<QString, int> byOutcome;
    // The latest timed start, with its line; empty when no timed entry started.
    std::optional<AsRunLine> latest;
};
RehearsalTotals TotalAsRun(const QList<AsRunLine>& lines);

// The summary printed at the end of a rehearsal (lines end in "\n").
QString RehearsalSummaryText(const QDate& day, const QString& outDir, const RehearsalTotals& totals,
                             const QList<ChannelSilences>& silences);

}  // namespace kavro
