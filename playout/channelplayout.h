#pragma once
// What makes the channels play by themselves: the entry player, the filler music, the time
// signals and the time scheduler, wired to the playout engine: its scheduler tick (kept on the
// second), its players' end events, and the start-up steps that load the time-signal table and
// filler list, start all channels and set the scheduler's last second.
//
// The hooks (history, relays, speech) are filled in by the parts that provide them; until then
// those entries are logged and skipped. Device entries and after-play texts go to the serial
// devices, given to the entry player at construction, whose table and port settings are read at
// start-up (the settings window's step).
//
// Main thread only.

#include "playout/deadairwatch.h"
#include "playout/entryplayer.h"
#include "playout/fillermusic.h"
#include "playout/loudnesscache.h"
#include "playout/playouthooks.h"
#include "playout/schedulersettings.h"
#include "playout/serialdevices.h"
#include "playout/speechplayout.h"
#include "playout/timescheduler.h"
#include "playout/timesignals.h"

#include <QObject>

#include <memory>

namespace kavro {

class PlayoutEngine;

class ChannelPlayout : public QObject {
    Q_OBJECT
public:
    explicit ChannelPlayout(PlayoutEngine& engine, QObject* parent = nullptr);

    PlayoutHooks& hooks() { return m_hooks; }
    SchedulerSettings& settings() { return m_settings; }
    FillerMusic& filler() { return m_filler; }
    EntryPlayer& entries() { return m_entries; }
    TimeSignals& timeSignals() { return m_signals; }
    TimeScheduler& scheduler() { return m_scheduler; }
    SerialDevices& serialDevices() { return *m_serial; }
    TSpeechSynth& speechSynth() { return *m_synth; }
    SpeechPlayout& speech() { return *m_speech; }
    DeadAirWatch& deadAir() { return *m_deadAir; }
    LoudnessCache& loudness() { return *m_loudness; }
    AsRunLog& asRun() { return *m_asRun; }

    // The operator switches a channel on: the engine binds it and loads its schedule, then the
    // channel joins the entry due one second ago.
    void btnEnableClick(int channel);
    // Restart all channels.
    void btnPlayAllClick() { m_scheduler.btnPlayAllClick(); }

private:
    void wireSpeech(PlayoutEngine& engine);
    void wireLoudness(PlayoutEngine& engine);
    // Queues every file of the channel's schedule (0: of all channels) and the filler list.
    void requestLoudness(int channel);

    PlayoutEngine& m_engine;
    PlayoutHooks m_hooks;
    SerialDevices* m_serial;
    SchedulerSettings m_settings;
    FillerMusic m_filler;
    EntryPlayer m_entries;
    TimeSignals m_signals;
    TimeScheduler m_scheduler;
    std::unique_ptr<TSpeechSynth> m_synth;
    SpeechPlayout* m_speech;
    DeadAirWatch* m_deadAir;
    LoudnessCache* m_loudness;
    AsRunLog* m_asRun;
};

}  // namespace kavro
