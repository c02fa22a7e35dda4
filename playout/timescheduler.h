#pragma once
// The time scheduler: the 333 ms tick that, once per clock second, starts the timed entries whose
// second has come (catching up skipped seconds one per tick), fades the programme out before a
// timed entry, plays the due time signal and updates the countdown to the next timed entry; and
// the restart that positions each channel inside the entry that should be playing now.
//
// The tick is kept on the second: after each shot it is re-armed for the next of the offsets
// 1, 334 and 667 ms past a second boundary of the clock, so one shot always lands just after the
// boundary and a timed entry starts within milliseconds of its second.
//
// Main thread only.

#include "common/clock.h"
#include "playout/entryplayer.h"
#include "playout/schedulersettings.h"
#include "playout/tchannel.h"
#include "playout/timesignals.h"

#include <QDate>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

namespace kavro {

// The countdown to a channel's next timed entry.
struct NextTimedEntry {
    QString label;  // " " + start time, or " 00:00:00"
    int secondsLeft = 0;
};

class TimeScheduler : public QObject {
    Q_OBJECT
public:
    TimeScheduler(Clock& clock, SchedulerSettings& settings,
                  std::array<TChannel, kChannelCount>& channels, EntryPlayer& player,
                  TimeSignals& timeSignals, std::function<QDate(const QDateTime&)> programmeDay,
                  QObject* parent = nullptr);

    std::function<void(const QString&)> log;
    // Step 7 of the tick: the relays' elapsed time (filled in by the relays).
    std::function<void()> relayTick;
    // A backup playout computer on standby starts nothing.
    bool standby = false;
    // The channel selected in the device table (for the countdown).
    int selectedChannel = 1;

    // Re-arms `tick` after every shot so that it stays on the second (see above).
    void AlignTick(ClockTimer& tick);
    // The next shot for a tick at clock time nowMs: 1, 334 or 667 ms past a second boundary.
    static qint64 NextAlignedTickMs(qint64 nowMs);

    void tmCheckTimeTimer();
    // The second of day handled last, -1 before the first.
    int lastSecond() const { return m_haveLastSecond ? m_lastSecond : -1; }

public slots:
    // Start-up: the start time. Any second of day, -1 being 23:59:59.
    void setLastSecond(int second);
    // The change of programme day: the new day's schedules are loaded, so the seconds after
    // `second` (LoadTime - 1) are handled again for them, at once and one per tick, whatever
    // the strict-time setting and wherever the tick stood in its second.
    void resumeAfterDayChange(int second);
    void btnPlayAllClick();

public:
    // `second` of today; a negative one lies in yesterday.
    void ResumeProgrammeAt(int channel, int second);
    void ResumeInsertAt(int channel, int second);
    NextTimedEntry NextTimedEntryText(int channel) const;

    // Days from the programme day of the moment (date, second) to `date`, times 86400: what is
    // added to that second to compare it with schedule start times.
    int DayOffsetSeconds(const QDate& date, int second) const;
    // Second `second` of `date` (negative: of the day before) in schedule time.
    int ScheduleSecond(QDate date, int second) const;

    struct Found {
        int row = 0;
        int offset = 0;  // seconds into the entry
    };
    // The entry that should be playing at second s' (with the day offset) of the schedule.
    std::optional<Found> FindProgrammeAt(int channel, int scheduleSecond) const;
    std::optional<Found> FindInsertAt(int channel, int scheduleSecond) const;
    int ProgrammeEntryEnd(int channel, int row) const;
    int NominalEntryEnd(int channel, int row) const;

signals:
    // Once per handled second: the second (0..86399) and the countdown of the selected channel.
    void secondHandled(int second);
    void countdownChanged(const kavro::NextTimedEntry& next);

private:
    void logLine(const QString& m) {
        if (log)
            log(m);
    }
    auto logger() {
        return [this](const QString& m) { logLine(m); };
    }
    // startAtMs: the clock time of second t + 1 when the tick handles the clock's own second
    // (not one it catches up), for the entries prepared ahead to start on it by themselves.
    void checkChannel(int channel, int t, std::optional<qint64> nextSecondMs);

    Clock& m_clock;
    SchedulerSettings& m_settings;
    std::array<TChannel, kChannelCount>& m_channels;
    EntryPlayer& m_player;
    TimeSignals& m_signals;
    std::function<QDate(const QDateTime&)> m_programmeDay;
    int m_lastSecond = 0;
    qint64 m_lastDay = 0;  // Julian day of m_lastSecond
    bool m_haveLastSecond = false;
    // Seconds left behind by a change of programme day are caught up even without strict time.
    bool m_catchUp = false;
};

}  // namespace kavro
