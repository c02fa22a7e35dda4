#pragma once
// The end-of-rehearsal summary: the as-run log's entries counted by outcome, the latest timed
// start, and the silences measured on each channel's air.

#include "audio/silencemeter.h"
#include "playout/asrunreader.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavro {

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
    std::optional<AsRunEntry> latest;
};
RehearsalTotals TotalAsRun(const QList<AsRunEntry>& lines);

// The summary printed at the end of a rehearsal (lines end in "\n").
QString RehearsalSummaryText(const QDate& day, const QString& outDir, const RehearsalTotals& totals,
                             const QList<ChannelSilences>& silences);

}  // namespace kavro
