#pragma once
// The playout program without its window: settings, the eight channels on their devices, the
// device table, the schedules, the shared program block, the operation log, the editor launcher
// and the two main timers, with the start-up and shutdown sequences that the window and headless
// mode both run. The window only shows this object's state and forwards the operator's actions.
//
// Hooks for the parts that build on this one:
// - tmCheckTime (333 ms) calls tmCheckTimeTimer(), which emits checkTimeTick(): the time
//   scheduler connects there. tmChkDay (1000 ms) calls tmChkDayTimer(), which emits
//   chkDayTick() (the window's share of the tick) and then runs the Housekeeping tick (run time,
//   block messages, power-off and exit times, login, change of programme day; its signals are the
//   hooks for those). Both timers are ClockTimers on the engine's clock and run only after
//   start-up.
// - history(): RecordHistory / RecordPlayerHistory; whoever holds the players supplies
//   history().playerFile.
// - startupStep(step) is emitted synchronously at each point of start-up where a window or a
//   later part does its share (layout, tabs, history, time signals, starting all channels ...).
// - ChannelOutputs::onPlayEnd (outputs()) receives the players' end-of-play events.
//
// Main thread only; every signal is emitted on it.

#include "common/clock.h"
#include "common/gridtable.h"
#include "playout/channeloutputs.h"
#include "playout/devicetable.h"
#include "playout/editorlauncher.h"
#include "playout/housekeeping.h"
#include "playout/kavrosettings.h"
#include "playout/operationlog.h"
#include "playout/playhistory.h"
#include "playout/scheduleloader.h"
#include "playout/sharedblock.h"
#include "playout/tchannel.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <memory>

namespace kavro {

class ChannelPlayout;
class ClockTimer;
class DownloadScheduler;

enum class PlayoutRole { Main, Backup };

enum class StartupResult {
    Started,
    BlockUnavailable,  // the shared program block can be neither opened nor created
    SecondInstance,    // a playout program already runs on this computer
    TooFewDevices,     // the audio engine reports fewer than two output devices
};

// The points of start-up where others do their share, in the order they come.
enum class StartupStep {
    LoadWindowLayout,      // step 7
    BuildChannelTabs,      // step 10
    DeviceListFilled,      // step 11
    StartSettingsRead,     // step 13
    DeviceTableLoaded,     // step 15
    CreateSettingsWindow,  // step 16
    CreateAdViewer,        // step 17
    ShowChannels,          // step 18
    ChannelsLoaded,        // step 19 done
    LoadHistory,           // step 20
    ReadTrackBars,         // step 21
    LoadLiveList,          // step 22
    LoadTimeSignals,       // step 22
    ShowMainWindow,        // step 23 (only when [START] chkShowMainWin)
    CreateLogin,           // step 24
    ApplyStartOptions,     // step 25
    StartSpeech,           // step 26
    StartUdpListener,      // step 26
    StartAllChannels,      // step 27 (only when ForcePlay in the main role)
    TimersStarting,        // step 28, just before the timers start
};

struct PlayoutPaths {
    QString stationDir;  // the station folder; relative schedule paths resolve against it
    QString binDir;      // where Corvane and the other programs are
};

class PlayoutEngine : public QObject {
    Q_OBJECT
public:
    // The device list and the clock must outlive the engine.
    PlayoutEngine(Clock& clock, const TAudioDeviceList& devices, const PlayoutPaths& paths,
                  QObject* parent = nullptr);
    ~PlayoutEngine() override;

    void setRole(PlayoutRole role) { m_role = role; }
    PlayoutRole role() const { return m_role; }
    // A rehearsal: start-up takes a block of this process alone in place of the shared program
    // block, so the station's running programs never see it.
    void setRehearsal(bool on) { m_rehearsal = on; }
    bool rehearsal() const { return m_rehearsal; }
    // Headless: the operation log and the progress lines also go to standard output.
    void setHeadless(bool on);

    // Runs the whole start-up sequence. Only StartupResult::Started leaves the engine running.
    StartupResult Startup();
    // The orderly shutdown (idempotent). The window saves its layout on aboutToShutDown first.
    void Shutdown();
    bool isRunning() const { return m_running; }

    // The operator's actions.
    void btnEnableClick(int channel);
    void btnDisableClick(int channel);
    void btnEditJMClick() { m_editor->btnEditJMClick(); }
    // SetUpChannel, then LoadChannelSchedule (reload notices, day change).
    void ReloadChannel(int channel, bool reinitialise);
    void LoadChannelSchedule(int channel);

    void LogOperation(const QString& message) { m_log->LogOperation(message); }
    // The play history (channel 1..8); a record that cannot be written costs that record and a
    // line on the operation list and standard error.
    bool RecordHistory(int channel, const QString& item, const QString& action) {
        return m_history->RecordHistory(channel, item, action);
    }
    bool RecordPlayerHistory(int channel, int player, const QString& action) {
        return m_history->RecordPlayerHistory(channel, player, action);
    }

    Clock& clock() { return m_clock; }
    KavroSettings& settings() { return m_settings; }
    OperationLog& log() { return *m_log; }
    PlayHistory& history() { return *m_history; }
    Housekeeping& housekeeping() { return *m_housekeeping; }
    DeviceTable& deviceTable() { return m_devices; }
    ChannelOutputs& outputs() { return m_outputs; }
    ScheduleLoader& scheduleLoader() { return m_loader; }
    SharedProgramBlock& sharedBlock() { return m_block; }
    EditorLauncher& editor() { return *m_editor; }
    DownloadScheduler& downloads() { return *m_downloads; }
    GridTable& seasonTable() { return m_seasons; }
    // The entry player, time scheduler, time signals and filler music.
    ChannelPlayout& playout() { return *m_playout; }
    std::array<TChannel, kChannelCount>& channels() { return m_channels; }
    TChannel& channel(int n) { return m_channels[n - 1]; }  // 1..8
    const TChannel& channel(int n) const { return m_channels[n - 1]; }
    const QStringList& deviceList() const { return m_outputs.deviceList(); }
    QDate programmeDay() const { return m_programmeDay; }
    void setProgrammeDay(const QDate& day) { m_programmeDay = day; }
    int loadTimeSeconds() const { return m_loadTime; }
    const PlayoutPaths& paths() const { return m_paths; }
    QString stationFile(const QString& relative) const;
    const QStringList& progressLines() const { return m_progress; }
    ClockTimer& tmCheckTime() { return *m_tmCheckTime; }
    ClockTimer& tmChkDay() { return *m_tmChkDay; }
    QDateTime startTime() const { return m_startTime; }
    void setStartTime(const QDateTime& t) { m_startTime = t; }  // the clock was set back
    // Real milliseconds start-up spent in its deliberate WaitMs pauses.
    qint64 startupPauseRealMs() const { return m_pauseRealMs; }

    // Season table: [START] chkUseSeason and btnSaveSeson (dates written back as MM-DD).
    void setUseSeason(bool on);
    void SaveSeasonTable();

public slots:
    void tmCheckTimeTimer();
    void tmChkDayTimer();

signals:
    void progressLine(const QString& line);  // "hh:mm:ss  text"
    void progressValue(int channel);
    void startupStep(kavro::StartupStep step);
    void channelChanged(int channel);  // its device binding, label or schedule changed
    void deviceTableChanged();
    void startupFinished();
    void aboutToShutDown();
    void checkTimeTick();
    void chkDayTick();

private:
    void progress(const QString& text);
    void pause(int ms);
    void makeFolder(const QString& name);
    void saveProgressLines();
    void logScheduleLoaded(int channel);

    Clock& m_clock;
    PlayoutPaths m_paths;
    PlayoutRole m_role = PlayoutRole::Main;
    bool m_headless = false;
    bool m_rehearsal = false;
    KavroSettings m_settings;
    std::unique_ptr<OperationLog> m_log;
    std::unique_ptr<PlayHistory> m_history;
    SharedProgramBlock m_block;
    DeviceTable m_devices;
    GridTable m_seasons;
    std::array<TChannel, kChannelCount> m_channels;
    ChannelOutputs m_outputs;
    ScheduleLoader m_loader;
    EditorLauncher* m_editor;
    DownloadScheduler* m_downloads;
    Housekeeping* m_housekeeping;
    ClockTimer* m_tmCheckTime;
    ClockTimer* m_tmChkDay;
    ChannelPlayout* m_playout = nullptr;
    QStringList m_progress;
    QDateTime m_startTime;
    QDate m_programmeDay;
    int m_loadTime = 0;
    int m_maxRunTime = 30;
    qint64 m_pauseRealMs = 0;
    bool m_running = false;
    bool m_shutDown = false;
};

}  // namespace kavro
