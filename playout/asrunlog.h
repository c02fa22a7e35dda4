#pragma once
// The as-run log: the day's file "Played/YYYY-MM-DD.asrun.csv" (UTF-8, RFC 4180 quoting, "\n"
// line ends), one line for every schedule entry that started or should have started: channel,
// row, type, item, the second it was scheduled for (timed entries), the moment its first sample
// reached the output device to the millisecond, its lateness, the milliseconds actually played
// and the outcome. A new file starts with the header line.
//
// The moment heard and the length played come from the players' own account of the frames the
// device took (TcbDSMixerChannel::FirstHeardUs, HeardMs), read on the main thread when the entry
// ends, so nothing here touches the audio path. A line is appended whole, in one write, when its
// entry ends or is skipped, into the file of the programme day the history writes to. A write
// that fails costs that line: the first failure of a run of them is reported (writeFailed), the
// next success re-arms the report.
//
// Main thread only.

#include "common/clock.h"
#include "playout/asrunreader.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace kavro {

class TcbDSMixerChannel;

inline const QString kAsRunHeader =
    QStringLiteral("channel,row,type,item,scheduled,started,lateness_ms,played_ms,outcome");

// Outcomes of an entry.
inline const QString kAsRunPlayed = QStringLiteral("played");
inline const QString kAsRunEndedEarly = QStringLiteral("ended early");
inline const QString kAsRunStopped = QStringLiteral("stopped");
inline const QString kAsRunMissingFile = QStringLiteral("skipped: missing file");
inline const QString kAsRunCannotDecode = QStringLiteral("skipped: cannot decode");
inline const QString kAsRunRelayFailed = QStringLiteral("skipped: relay failed");

struct AsRunLine {
    int channel = 0;  // 1..8
    int row = 0;      // 1-based row of the channel's schedule
    QString type;
    QString item;
    QDateTime scheduled;  // invalid for sequential entries
    QDateTime started;    // invalid when nothing was heard
    int playedMs = 0;
    QString outcome;
    // The line without its line end.
    QString text() const;
};

// A field quoted when it holds a comma, a quote or a line break, its quotes doubled.
QString CsvField(const QString& value);

class AsRunLog : public QObject {
    Q_OBJECT
public:
    // day gives the programme day whose file takes a line at the moment it is written.
    AsRunLog(const Clock& clock, const QString& stationDir, std::function<QDate()> day,
             QObject* parent = nullptr);

    QString path() const { return AsRunPath(m_dir, m_day()); }
    QDate day() const { return m_day(); }
    // Whether every line is flushed to the disk before it counts as written (default on).
    void setSyncToDisk(bool on) { m_sync = on; }

    // The entry now plays on the channel: on player (its moment heard is read from it when the
    // entry ends), or without one (a text read out, a relay), heard from now. An entry still
    // open on the channel is ended first as stopped.
    void started(const AsRunLine& entry, TcbDSMixerChannel* player);
    // The entry should have started and did not: its line is written at once.
    void skipped(AsRunLine entry, const QString& outcome);
    // The channel's open entry ended (nothing when none is open). With a player, an outcome of
    // played becomes ended early when the player stopped on a failure meanwhile.
    void ended(int channel, const QString& outcome);
    // Every open entry ends (the playout shuts down).
    void endAll(const QString& outcome);
    bool isOpen(int channel) const { return m_open[channel - 1].has_value(); }

    // Appends one line (the header first into an empty file). False when it was not written.
    bool write(const AsRunLine& line);

signals:
    void writeFailed(const QString& message);
    void lineWritten(const kavro::AsRunLine& line);

private:
    struct Open {
        AsRunLine line;
        TcbDSMixerChannel* player = nullptr;
        QString errorAtStart;
        std::int64_t startedUs = 0;  // monotonic, for entries without a player
    };
    QDateTime localTimeOfMonotonicUs(std::int64_t us) const;

    const Clock& m_clock;
    QString m_dir;
    std::function<QDate()> m_day;
    bool m_sync = true;
    bool m_failing = false;
    std::array<std::optional<Open>, 8> m_open;
};

}  // namespace kavro
