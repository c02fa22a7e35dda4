/*
 * Builds the automatic playout parts from the engine's clock, settings, channels, device table and
 * station folder, then wires them to each other and to the engine through the shared hooks,
 * callbacks and Qt signals. Members are constructed in declaration order, so the serial devices,
 * hooks and filler music exist before the entry player that receives them, and the scheduler gets
 * the entry player and time signals already built. Engine start-up steps then drive loading and
 * starting one step at a time. Player end events go to the entry player or the time signals by
 * player role. Shutdown ends the as-run records, stops the dead-air watch and stops the voices.
 */
#include "playout/channelplayout.h"

#include "common/timetext.h"
#include "playout/audiokeys.h"
#include "playout/playoutengine.h"
#include "playout/schedulechoice.h"

namespace kavro {

ChannelPlayout::ChannelPlayout(PlayoutEngine& engine, QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_serial(new SerialDevices(engine, m_hooks, this)),
      m_settings(engine.settings()),
      m_filler(m_settings, engine.paths().stationDir),
      m_entries(engine.clock(), m_settings, engine.channels(), engine.deviceTable(), m_filler,
                *m_serial, m_hooks, engine.paths().stationDir),
      m_signals(engine.clock(), m_settings, engine.channels(), m_hooks, engine.paths().stationDir),
      m_scheduler(engine.clock(), m_settings, engine.channels(), m_entries, m_signals,
                  [&engine](const QDateTime& at) {
                      // Without the automatic reload the loaded schedules play again every day,
                      // so the day they are compared for follows the clock; the history and log
                      // files stay with the programme day of the start.
                      return engine.housekeeping().chkAutoLoadJM()
                                 ? engine.programmeDay()
                                 : ProgrammeDay(at, engine.loadTimeSeconds());
                  }),
      m_synth(std::make_unique<TSpeechSynth>()),
      m_speech(new SpeechPlayout(engine.clock(), *m_synth, engine.channels(), this)),
      m_deadAir(new DeadAirWatch(engine.clock(), engine.channels(), m_entries, engine.deviceTable(),
                                 this)),
      m_loudness(new LoudnessCache(engine.paths().stationDir, this)),
      m_asRun(new AsRunLog(
          engine.clock(), engine.paths().stationDir, [&engine] { return engine.history().date(); },
          this)) {
    // One logging callback is copied into the log member of each part, so all their lines land in
    // the engine's operation log.
    auto log = [&engine](const QString& m) { engine.LogOperation(m); };
    // Set after construction because m_asRun is declared, and so built, after m_entries.
    m_entries.asRun = m_asRun;
    connect(m_asRun, &AsRunLog::writeFailed, this, [&engine](const QString& m) {
        engine.LogOperation(QStringLiteral("播出实况记录写入失败:") + m);
    });
    // The connection's context is m_asRun, so the connection goes away with that object; endAll
    // receives kAsRunStopped as the reason.
    connect(&engine, &PlayoutEngine::aboutToShutDown, m_asRun,
            [this] { m_asRun->endAll(kAsRunStopped); });
    m_deadAir->log = log;
    connect(&engine, &PlayoutEngine::aboutToShutDown, m_deadAir, &DeadAirWatch::stop);
    m_entries.log = log;
    m_signals.log = log;
    m_scheduler.log = log;

    // The parts report a 0-based channel index, and the engine's history takes channel numbers
    // from 1, hence the +1.
    m_hooks.recordHistory = [&engine](int channelIndex, const QString& item,
                                      const QString& action) {
        engine.RecordHistory(channelIndex + 1, item, action);
    };
    // Lets the history ask which file a player holds. An out-of-range channel or player, or an
    // empty player slot, yields an empty string instead of indexing past the arrays.
    engine.history().playerFile = [&engine](int n, int player) {
        if (n < 1 || n > kChannelCount || player < 0 || player >= kPlayerCount)
            return QString();
        const TcbDSMixerChannel* p = engine.channel(n).players[player];
        return p ? p->FileName() : QString();
    };
    // The change of programme day restarts the channels and lets the scheduler catch up from
    // the boundary.
    connect(&engine.housekeeping(), &Housekeeping::playAllRequested, &m_scheduler,
            &TimeScheduler::btnPlayAllClick);
    connect(&engine.housekeeping(), &Housekeeping::schedulerLastSecondReset, &m_scheduler,
            &TimeScheduler::resumeAfterDayChange);

    wireSpeech(engine);
    wireLoudness(engine);

    // Routes end-of-play by player role: programme ends advance the entry player and time-signal
    // ends go to the time signals. Ends from any other role are ignored here.
    engine.outputs().onPlayEnd = [this](int n, int player) {
        if (player == kProgrammePlayer)
            m_entries.OnProgrammeEnd(n);
        else if (player == kTimeSignalPlayer)
            m_signals.OnTimeSignalEnd(n);
    };
    connect(&engine, &PlayoutEngine::checkTimeTick, &m_scheduler, &TimeScheduler::tmCheckTimeTimer);
    // AlignTick receives the engine's check-time timer, whose ticks reach the scheduler through
    // the connection above.
    m_scheduler.AlignTick(engine.tmCheckTime());
    // Each start-up step does only its own share here; steps without a case fall to default and do
    // nothing.
    connect(&engine, &PlayoutEngine::startupStep, this, [this](StartupStep step) {
        switch (step) {
            case StartupStep::LoadTimeSignals: {
                m_signals.LoadTimeSignalTable();
                // An empty error text means the filler list loaded. A failure is only logged, so
                // start-up goes on without filler.
                const QString error = m_filler.Load();
                if (!error.isEmpty())
                    m_engine.LogOperation(QStringLiteral("空闲音乐列表读取失败:") + error);
                break;
            }
            case StartupStep::CreateSettingsWindow:
                m_serial->Load();
                break;
            case StartupStep::StartAllChannels:
                // Channel 0 queues every channel's files plus the filler list; requestLoudness
                // returns at once when normalising is off.
                requestLoudness(0);
                m_scheduler.btnPlayAllClick();
                break;
            case StartupStep::TimersStarting:
                // Seeds the scheduler's last second with the current second of day, and reads the
                // dead-air settings fresh at this step before the watch starts.
                m_scheduler.setLastSecond(SecondsOfDay(m_engine.clock().now()));
                m_deadAir->setSettings(DeadAirSettings::Read(m_engine.settings()));
                m_deadAir->start();
                break;
            default:
                break;
        }
    });
}

// Connects speech both ways: the entry player reaches speech through the hooks, and speech endings
// come back to the entry player's OnSpeechEnd. speechPosition gives -1 when the channel is not
// speaking, so a caller can tell that apart from position 0.
void ChannelPlayout::wireSpeech(PlayoutEngine& engine) {
    m_speech->log = [&engine](const QString& m) { engine.LogOperation(m); };
    m_speech->setDefaultVoice(
        engine.settings().readInt(QStringLiteral("SPEAK"), QStringLiteral("Voices"), 0));
    m_speech->onEnd = [this](int n, int row) { m_entries.OnSpeechEnd(n, row); };
    m_hooks.prepareSpeech = [this](int n, int row, const QString& path) {
        return m_speech->Prepare(n, row, path);
    };
    m_hooks.startSpeech = [this](int n, int position) { return m_speech->Start(n, position); };
    m_hooks.stopSpeech = [this](int n) { m_speech->Stop(n); };
    m_hooks.speechPosition = [this](int n) {
        return m_speech->Speaking(n) ? m_speech->Position(n) : -1;
    };
    // The voices leave the mixers before the channels are closed.
    connect(&engine, &PlayoutEngine::aboutToShutDown, m_speech, &SpeechPlayout::StopAll);
}

// The normalise flag and the loudness target are set before Load. The gain hook lets the entry
// player ask for a file's gain, and every channelChanged re-queues that one channel's files.
void ChannelPlayout::wireLoudness(PlayoutEngine& engine) {
    m_loudness->log = [&engine](const QString& m) { engine.LogOperation(m); };
    m_loudness->setNormalise(engine.settings().get(keys::Normalise));
    m_loudness->setTargetLufs(engine.settings().get(keys::LoudnessTarget));
    m_loudness->Load();
    m_hooks.loudnessGain = [this](const QString& path) { return m_loudness->GainCb(path); };
    connect(&engine, &PlayoutEngine::channelChanged, this, [this](int n) { requestLoudness(n); });
}

// Only the asked channel is scanned, or all channels for 0. For example, channel 3 skips n = 1, 2
// and 4..8. Schedule rows are read from row 1 and only file entry types are queued. The filler
// rows 1..count() are queued on every call, whichever channel was asked.
void ChannelPlayout::requestLoudness(int channel) {
    if (!m_loudness->normalise())
        return;
    for (int n = 1; n <= kChannelCount; ++n) {
        if (channel != 0 && n != channel)
            continue;
        const TChannel& c = m_engine.channel(n);
        for (int r = 1; r < c.schedule.rowCount(); ++r)
            if (IsFileEntryType(c.schedule.cell(kColType, r)))
                m_loudness->Request(m_entries.EntryFilePath(n, r));
    }
    for (int r = 1; r <= m_filler.count(); ++r)
        m_loudness->Request(m_filler.PathOfRow(r));
}

// Only a change from not usable to usable resumes playback. If the channel was already usable, or
// the engine's enable left it unusable, nothing more happens.
void ChannelPlayout::btnEnableClick(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    const bool wasUsable = m_engine.channel(n).usable;
    m_engine.btnEnableClick(n);
    TChannel& c = m_engine.channel(n);
    if (wasUsable || !c.usable)
        return;
    // The play state starts empty, so nothing from before the channel was disabled carries over.
    c.play = ChannelPlayState{};
    // One second ago, clamped at 0. At 00:00:00 this gives 0 rather than -1; at 10:00:05 it gives
    // 36004.
    const int s = std::max(0, SecondsOfDay(m_engine.clock().now()) - 1);
    m_scheduler.ResumeProgrammeAt(n, s);
    m_scheduler.ResumeInsertAt(n, s);
}

}  // namespace kavro
