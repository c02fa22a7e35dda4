#pragma once
// The half-hourly time signals: the table sgBS (section "BS" of Kavro.INI: 48 half hours, on or
// off, a lead in seconds), the file due at a second (报时文件/HH点整.Wav or HH点30.Wav), playing it
// on the time-signal player of the target channels with the programme turned down or paused
// beneath it, and bringing the programme back when the signal ends.
//
// Main thread only.

#include "common/clock.h"
#include "common/gridtable.h"
#include "playout/playouthooks.h"
#include "playout/schedulersettings.h"
#include "playout/tchannel.h"

#include <QObject>

#include <array>
#include <functional>

namespace kavro {

class TimeSignals : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 48;

    TimeSignals(Clock& clock, SchedulerSettings& settings,
                std::array<TChannel, kChannelCount>& channels, const PlayoutHooks& hooks,
                const QString& stationDir, QObject* parent = nullptr);

    std::function<void(const QString&)> log;
    // The channel selected in the device table (rdAChl sends signals there only).
    int selectedChannel = 1;

    GridTable& sgBS() { return m_table; }

    // Reads section "BS" (a missing section gives every half hour off, lead 0).
    void LoadTimeSignalTable();
    // Writes the table back (normalised) and derives the triggers again. Throws FileError.
    void btnSaveBSClick();
    void btnClockAllClick() { setAll(true); }
    void btnClockNoneClick() { setAll(false); }
    // A click in column 1 of row 1..48 toggles "√" and "ㄨ" (saved by btnSaveBSClick).
    void ToggleRow(int row);

    // The time-signal file due at second s (0..86399), or empty. Existence is not checked.
    QString TimeSignalDue(int second) const;
    // The channels a signal goes to now.
    QList<int> TargetChannels() const;
    // Plays file f on the target channels. A file that cannot be opened is skipped for every
    // channel, their programmes are left as they were, and one log line says so. Returns the
    // number of channels the signal started on.
    int PlayTimeSignal(const QString& file);
    // The time-signal player's end of play: the programme fades back to its own level (the
    // entry's volume cell, or tbFreeVol for filler music); one the signal paused plays on, one
    // the operator paused stays paused.
    void OnTimeSignalEnd(int channel);
    // The level the channel's programme is meant to play at.
    int IntendedProgrammeVolume(int channel) const;

    // Trigger second of row i (1..48) and whether it is on.
    int triggerSecond(int row) const { return m_trigger[row - 1]; }
    bool isOn(int row) const { return m_on[row - 1]; }

private:
    void shape();
    void derive();
    void setAll(bool on);
    void logLine(const QString& m) {
        if (log)
            log(m);
    }
    auto logger() {
        return [this](const QString& m) { logLine(m); };
    }

    Clock& m_clock;
    SchedulerSettings& m_settings;
    std::array<TChannel, kChannelCount>& m_channels;
    const PlayoutHooks& m_hooks;
    QString m_dir;
    GridTable m_table{3, kRows + 1};
    std::array<bool, kRows> m_on{};
    std::array<int, kRows> m_trigger{};
    // Per channel: the programme file playing when the signal began, so that the end brings the
    // volume back only to the programme it turned down.
    std::array<QString, kChannelCount> m_fileUnderSignal;
    // Per channel: the signal (not the operator) paused the programme.
    std::array<bool, kChannelCount> m_pausedBySignal{};
};

}  // namespace kavro
