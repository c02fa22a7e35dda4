#pragma once
// Dead-air detection: every 100 ms of clock time, looks at the newest blocks each channel's
// device mixed (the level tap the audio callback fills anyway, so the callback does no extra
// work) and tells whether the channel has been silent for too long while it is meant to be on
// air.
//
// Meant to be on air: the channel is usable and its programme player plays (a file or filler
// music). Intended silence is everything else: a stopped, paused or disabled channel, a schedule
// that ran out without filler, and a relay (the operator chose that input, whatever it carries).
// Leaving the air clears a raised alarm.
//
// Main thread only.

#include "common/clock.h"
#include "playout/tchannel.h"

#include <QObject>

#include <array>
#include <functional>
#include <vector>

namespace kavro {

class DeviceTable;
class EntryPlayer;
class KavroSettings;

enum class SilenceAction { None, Next, Filler };

struct DeadAirSettings {
    int levelDb = -50;
    int seconds = 10;
    QString command;  // run with the channel number as its last argument; empty: none
    SilenceAction action = SilenceAction::None;

    static DeadAirSettings Read(const KavroSettings& settings);
};

class DeadAirWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;

    DeadAirWatch(Clock& clock, std::array<TChannel, kChannelCount>& channels, EntryPlayer& entries,
                 DeviceTable& devices, QObject* parent = nullptr);

    // Where operation log lines go.
    std::function<void(const QString&)> log;

    void setSettings(const DeadAirSettings& settings) { m_settings = settings; }
    const DeadAirSettings& settings() const { return m_settings; }
    // A rehearsal logs the alarm command it would run instead of running it.
    void setCommandsDryRun(bool on) { m_commandsDryRun = on; }
    void start();
    void stop();
    bool alarmed(int channel) const { return m_state[channel - 1].alarmed; }

    // One look at every channel (the timer's shot).
    void Poll();

signals:
    void alarmRaised(int channel);
    void alarmCleared(int channel);

private:
    struct ChannelWatch {
        qint64 silentSinceMs = -1;  // clock time the silence began; -1 while sound is heard
        qint64 lastPollMs = -1;
        bool alarmed = false;
    };
    bool meantOnAir(int channel) const;
    // Peak of the newest windowMs the device mixed, linear; -1 when it has mixed nothing yet.
    float recentPeak(int channel, qint64 windowMs);
    void raise(int channel);
    void clear(int channel);
    void act(int channel);
    void runCommand(int channel);
    void logLine(const QString& m) {
        if (log)
            log(m);
    }

    Clock& m_clock;
    std::array<TChannel, kChannelCount>& m_channels;
    EntryPlayer& m_entries;
    DeviceTable& m_devices;
    ClockTimer* m_timer;
    DeadAirSettings m_settings;
    bool m_commandsDryRun = false;
    std::array<ChannelWatch, kChannelCount> m_state{};
};

}  // namespace kavro
