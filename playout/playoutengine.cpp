/*
 * Builds the playout core and runs its life cycle. The constructor creates the parts and routes
 * their error and log callbacks into the operation log. Startup runs a fixed sequence of progress
 * lines, pauses and startupStep signals. It claims the shared program block early and closes it on
 * each later early return, so only Started leaves it held. m_running, set at the end of Startup,
 * lets Shutdown act, and m_shutDown makes it act once, so the destructor's call does nothing after
 * an explicit Shutdown. The two ClockTimers only forward their ticks as signals; the day tick also
 * goes on to Housekeeping.
 */
#include "playout/playoutengine.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/stationpaths.h"
#include "common/textcodec.h"
#include "common/texthelpers.h"
#include "common/timetext.h"
#include "playout/channelplayout.h"
#include "playout/downloadscheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>

#include <cstdio>

namespace kavro {

namespace {
// Flushing after each line makes headless output appear line by line, even when standard output is
// a pipe that stdio would otherwise buffer.
void printLine(const QString& line) {
    const QByteArray out = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}
}  // namespace

// Members are built in declaration order, not in this list's order. m_devices, m_seasons and
// m_channels are declared before m_outputs and m_loader, which take references to them, and
// m_settings before the log and loader that read it.
PlayoutEngine::PlayoutEngine(Clock& clock, const TAudioDeviceList& devices,
                             const PlayoutPaths& paths, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_paths(paths),
      m_settings(StationFile(paths.stationDir, QStringLiteral("Kavro.INI"))),
      m_log(std::make_unique<OperationLog>(clock, m_settings, paths.stationDir)),
      m_history(std::make_unique<PlayHistory>(clock, paths.stationDir)),
      m_seasons(3, 5),
      m_outputs(devices, clock, m_devices, m_channels),
      m_loader(clock, m_settings, m_devices, m_seasons, paths.stationDir),
      m_editor(new EditorLauncher(QDir(paths.binDir).filePath(QStringLiteral("Corvane")),
                                  paths.stationDir, this)),
      m_downloads(new DownloadScheduler(clock, m_settings, m_block,
                                        QDir(paths.binDir).filePath(QStringLiteral("Fernlow")),
                                        paths.stationDir, this)),
      m_housekeeping(new Housekeeping(*this, this)),
      m_tmCheckTime(new ClockTimer(clock, this)),
      m_tmChkDay(new ClockTimer(clock, this)) {
    // Channels are numbered 1..kChannelCount while the array is zero-based, hence n - 1 throughout
    // this file.
    for (int n = 1; n <= kChannelCount; ++n) {
        m_channels[n - 1].number = n;
        m_channels[n - 1].label = EmptyChannelLabelText(n);
        ShapeScheduleGrid(m_channels[n - 1].schedule);
    }
    ShapeSeasonTable(m_seasons);
    // Stations moved from other systems have "DATA\\节目表.w01" and the like.
    m_loader.probe = [](const QString& path) { return FindPathIgnoringCase(path); };
    m_editor->log = [this](const QString& m) { LogOperation(m); };
    m_downloads->operationLog = [this](const QString& m) { LogOperation(m); };
    m_outputs.onError = [this](const QString& m) { LogOperation(m); };
    m_outputs.onLog = [this](const QString& m) { LogOperation(m); };
    // The channel number is dropped: any device-state change becomes the one table-wide signal.
    m_outputs.onDeviceStateChanged = [this](int) { emit deviceTableChanged(); };
    m_loader.onError = [this](const QString& m) {
        LogOperation(QStringLiteral("节目表读取失败:") + m);
    };
    // A history record that cannot be written costs that record, never the playout.
    auto historyFailure = [this](const QString& what, const QString& m) {
        std::fprintf(stderr, "Kavro: %s%s\n", what.toLocal8Bit().constData(),
                     m.toLocal8Bit().constData());
        LogOperation(what + m);
    };
    // The handlers run with the engine as context object, so they are disconnected when the engine
    // is destroyed.
    connect(m_history.get(), &PlayHistory::writeFailed, this, [historyFailure](const QString& m) {
        historyFailure(QStringLiteral("播出记录写入失败:"), m);
    });
    connect(m_history.get(), &PlayHistory::loadFailed, this, [historyFailure](const QString& m) {
        historyFailure(QStringLiteral("播出记录读取失败:"), m);
    });
    // Intervals are in milliseconds. The timers are only connected here; Startup starts them as
    // its last step.
    m_tmCheckTime->setInterval(333);
    m_tmChkDay->setInterval(1000);
    connect(m_tmCheckTime, &ClockTimer::timeout, this, &PlayoutEngine::tmCheckTimeTimer);
    connect(m_tmChkDay, &ClockTimer::timeout, this, &PlayoutEngine::tmChkDayTimer);
    m_playout = new ChannelPlayout(*this, this);
}

PlayoutEngine::~PlayoutEngine() {
    Shutdown();
}

void PlayoutEngine::setHeadless(bool on) {
    m_headless = on;
    m_log->setEchoToStdout(on);
}

QString PlayoutEngine::stationFile(const QString& relative) const {
    return StationFile(m_paths.stationDir, relative);
}

// Each line is kept in m_progress for saveProgressLines, echoed to standard output in headless
// mode, and emitted for the window.
void PlayoutEngine::progress(const QString& text) {
    const QString line = NowTimeText(m_clock) + QStringLiteral("  ") + text;
    m_progress.append(line);
    if (m_headless)
        printLine(line);
    emit progressLine(line);
}

// Adds the real time that passed, not the requested ms, to the total reported by
// startupPauseRealMs.
void PlayoutEngine::pause(int ms) {
    QElapsedTimer t;
    t.start();
    m_clock.WaitMs(ms);
    m_pauseRealMs += t.elapsed();
}

// mkpath resolves name against the station folder and succeeds when it already exists. A failure
// is only reported, and start-up goes on.
void PlayoutEngine::makeFolder(const QString& name) {
    if (!QDir(m_paths.stationDir).mkpath(name))
        progress(QStringLiteral("无法创建文件夹:") + stationFile(name));
}

StartupResult PlayoutEngine::Startup() {
    // Steps 1 (screen width), 4 and 5 (window preparation) belong to the window.
    progress(QStringLiteral("正在启动播出系统..."));
    pause(20);

    makeFolder(QStringLiteral("操作记录"));
    // The log and history files are the programme day's: a start at 03:00 before a 06:00 LoadTime
    // goes on writing the files of the day that is still on air.
    m_log->setLogDate(ProgrammeDay(m_clock.now(), m_settings.LoadTime()));

    progress(QStringLiteral("正在读取播出系统参数..."));
    pause(20);
    emit startupStep(StartupStep::LoadWindowLayout);

    // Season table.
    try {
        // A missing or unreadable season file is only reported. The table is shaped after either
        // outcome, so it always has its columns and captions.
        LoadGridFromText(m_seasons, stationFile(QStringLiteral("换季时间.TXT")));
    } catch (const FileError& e) {
        progress(e.message());
    }
    ShapeSeasonTable(m_seasons);

    progress(QStringLiteral("正在配置共享内存参数..."));
    pause(20);
    QString error;
    // When the block can be neither opened nor created, nothing is held yet, so this return needs
    // no close.
    if (!(m_rehearsal ? m_block.openPrivate(&error)
                      : m_block.open(SharedProgramBlock::DefaultName(), &error))) {
        progress(error);
        return StartupResult::BlockUnavailable;
    }
    // A live flag of either role refuses the start, so a main and a backup never share one block.
    if (m_block.isFlagLive(SharedProgramBlock::kKavroMainRunning) ||
        m_block.isFlagLive(SharedProgramBlock::kKavroBackupRunning)) {
        m_block.close();
        return StartupResult::SecondInstance;
    }
    const int ownFlag = m_role == PlayoutRole::Main ? SharedProgramBlock::kKavroMainRunning
                                                    : SharedProgramBlock::kKavroBackupRunning;
    // Taking the flag's lock is the test-and-set: of two programs started together one loses.
    if (!m_block.claimFlag(ownFlag)) {
        m_block.close();
        return StartupResult::SecondInstance;
    }
    // The program path and start message are written only once the flag is ours; the message is
    // stored GBK-encoded.
    m_block.writeProgramPath(QCoreApplication::applicationFilePath());
    m_block.writeMessage(toGbk(m_role == PlayoutRole::Main
                                   ? QStringLiteral("Kavro 主播出机启动")
                                   : QStringLiteral("Kavro 备份播出机启动")));

    progress(QStringLiteral("正在创建节目表..."));
    pause(100);
    emit startupStep(StartupStep::BuildChannelTabs);

    // Set again after the history loads, so the run time measured at Shutdown counts from near the
    // end of start-up.
    m_startTime = m_clock.now();
    progress(QStringLiteral("正在搜索声卡设备..."));
    pause(100);
    // Closing the block releases the running flag claimed above, so a later start is not refused
    // as a second instance.
    if (!m_outputs.FillDeviceList()) {
        m_block.close();
        return StartupResult::TooFewDevices;
    }
    emit startupStep(StartupStep::DeviceListFilled);

    // The same programme-day rule as the log date above: now and LoadTime give the day that is
    // still on air.
    m_loadTime = m_settings.LoadTime();
    m_programmeDay = ProgrammeDay(m_clock.now(), m_loadTime);
    emit startupStep(StartupStep::StartSettingsRead);

    makeFolder(QStringLiteral("Data"));
    makeFolder(QStringLiteral("报时文件"));
    m_maxRunTime = m_settings.MaxRunTime();

    progress(QStringLiteral("正在检查频道设置..."));
    pause(100);
    // The device table is read from the settings file itself. If reading fails, it is shaped empty
    // and start-up continues.
    try {
        m_devices.load(m_settings.path());
    } catch (const FileError& e) {
        progress(e.message());
        m_devices.shape();
    }
    // Without a [DeviceID] section in the settings, the channels get the virtual default binding.
    if (!m_settings.sectionExists(QStringLiteral("DeviceID")))
        m_outputs.BindVirtualDefaults();
    emit startupStep(StartupStep::DeviceTableLoaded);

    progress(QStringLiteral("正在创建系统参数设置模块..."));
    pause(20);
    emit startupStep(StartupStep::CreateSettingsWindow);
    progress(QStringLiteral("  正在配置下载参数..."));
    m_downloads->applyEnabled();
    progress(QStringLiteral("创建系统参数设置模块完成"));

    progress(QStringLiteral("正在加载广告显示窗口模块..."));
    pause(20);
    emit startupStep(StartupStep::CreateAdViewer);

    progress(QStringLiteral("正在处理可使用频道..."));
    pause(20);
    emit startupStep(StartupStep::ShowChannels);

    progress(QStringLiteral("处理频道配置..."));
    pause(20);
    // Per channel: progress value, set-up without reinitialising, schedule load, log line and
    // channelChanged. deviceTableChanged is emitted once, after all channels.
    for (int n = 1; n <= kChannelCount; ++n) {
        emit progressValue(n);
        progress(QStringLiteral("正在装入第") + QString::number(n) +
                 QStringLiteral("频道配置信息..."));
        m_outputs.SetUpChannel(n, false);
        progress(QStringLiteral("  正在装入第") + QString::number(n) +
                 QStringLiteral("频道节目表..."));
        m_loader.LoadChannelSchedule(m_channels[n - 1]);
        logScheduleLoaded(n);
        emit channelChanged(n);
    }
    emit deviceTableChanged();
    emit startupStep(StartupStep::ChannelsLoaded);

    progress(QStringLiteral("装入播出历史表..."));
    makeFolder(QStringLiteral("Played"));
    // The history file is the programme day's, not the calendar day's. A read failure only reaches
    // loadFailed and the handler wired in the constructor.
    m_history->setDate(m_programmeDay);
    m_history->load();
    m_housekeeping->LoadTimeTable();
    emit startupStep(StartupStep::LoadHistory);

    emit startupStep(StartupStep::ReadTrackBars);
    m_startTime = m_clock.now();

    progress(QStringLiteral("正在创建DJ节目表..."));
    emit startupStep(StartupStep::LoadLiveList);
    progress(QStringLiteral("正在创建报时参数..."));
    emit startupStep(StartupStep::LoadTimeSignals);

    if (m_settings.chkShowMainWin())
        emit startupStep(StartupStep::ShowMainWindow);

    progress(QStringLiteral("正在创建登录模块..."));
    emit startupStep(StartupStep::CreateLogin);
    emit startupStep(StartupStep::ApplyStartOptions);

    progress(QStringLiteral("正在设置语音模块..."));
    emit startupStep(StartupStep::StartSpeech);
    progress(QStringLiteral("正在应用透明窗口设置..."));
    progress(QStringLiteral("正在设置监听端口..."));
    emit startupStep(StartupStep::StartUdpListener);

    if (m_settings.chkForcePlay() && m_role == PlayoutRole::Main) {
        progress(QStringLiteral("正在启动所有可使用频道..."));
        emit startupStep(StartupStep::StartAllChannels);
    }

    emit startupStep(StartupStep::TimersStarting);
    // The timers start only after every startupStep has been emitted, so no tick arrives
    // mid-start-up. m_running then lets Shutdown act.
    m_tmCheckTime->start();
    m_tmChkDay->start();
    m_running = true;

    progress(QStringLiteral("播出机启动完成!"));
    LogOperation(QStringLiteral("播出机启动完成!"));
    // Saved after the final progress line, so his.txt includes the completion line.
    saveProgressLines();
    emit startupFinished();
    return StartupResult::Started;
}

// QSaveFile writes aside and replaces the file only on commit, so a failed write leaves the
// previous his.txt. Lines are CRLF-separated with a trailing CRLF, GBK-encoded.
void PlayoutEngine::saveProgressLines() {
    const QString path = stationFile(QStringLiteral("his.txt"));
    QSaveFile f(path);
    const QByteArray bytes =
        toGbk(m_progress.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        LogOperation(QStringLiteral("写入启动记录失败:") + path + QStringLiteral(": ") +
                     f.errorString());
}

// Before a successful Startup, and on any second call, this returns at once.
void PlayoutEngine::Shutdown() {
    if (!m_running || m_shutDown)
        return;
    m_shutDown = true;
    emit aboutToShutDown();  // the window saves its layout, the network sends its exit notices
    LogOperation(QStringLiteral("正常退出播出系统!"));
    LogOperation(QString(27, QLatin1Char('*')));

    m_block.close();  // clears our running byte
    m_editor->terminate();

    m_tmCheckTime->stop();
    m_tmChkDay->stop();

    // Seconds since m_startTime are stored only when they exceed the stored MaxRunTime. For
    // example, a start at 10:00:00 and shutdown at 12:00:00 gives 7200, which beats the default 30
    // and is written.
    const qint64 run = m_startTime.secsTo(m_clock.now());
    if (run > m_maxRunTime) {
        try {
            m_settings.writeInt(QStringLiteral("SHUTDOWN"), QStringLiteral("MaxRunTime"),
                                static_cast<int>(run));
        } catch (const FileError& e) {
            // A failed write goes to standard error only and does not stop the shutdown.
            std::fprintf(stderr, "Kavro: %s\n", e.message().toLocal8Bit().constData());
        }
    }
    // Timed lists are cleared on every channel; StopChannel runs only for channels that have a
    // mixer.
    for (int n = 1; n <= kChannelCount; ++n) {
        TChannel& c = m_channels[n - 1];
        c.timedSeconds.clear();
        c.timedRows.clear();
        if (c.mixer)
            m_outputs.StopChannel(n);
    }
    m_running = false;
    // m_running is cleared before a possible power-off, so nothing after it depends on the engine
    // still running.
    if (m_settings.chkShutDown())
        m_housekeeping->SwitchComputerOff();
}

// Channel numbers outside 1..kChannelCount are ignored without a log line.
void PlayoutEngine::LoadChannelSchedule(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    m_loader.LoadChannelSchedule(m_channels[n - 1]);
    logScheduleLoaded(n);
    emit channelChanged(n);
}

// One line per load: the channel text, then the file or the no-file text, then the device state in
// brackets when the channel is not usable.
void PlayoutEngine::logScheduleLoaded(int n) {
    const TChannel& c = m_channels[n - 1];
    LogOperation(
        ChannelText(n) +
        (c.scheduleFileFound ? QStringLiteral("装入节目表:") + c.scheduleFile
                             : QStringLiteral("没有节目表文件")) +
        (c.usable ? QString() : QStringLiteral(" [") + m_devices.state(n) + QStringLiteral("]")));
}

void PlayoutEngine::ReloadChannel(int n, bool reinitialise) {
    if (n < 1 || n > kChannelCount)
        return;
    m_outputs.SetUpChannel(n, reinitialise);
    LoadChannelSchedule(n);
    emit deviceTableChanged();
}

// Acts only when the settings allow state changes and the channel has a device that is not already
// in use. State and usable are both set before ReloadChannel runs.
void PlayoutEngine::btnEnableClick(int n) {
    if (n < 1 || n > kChannelCount || !m_settings.chkCanChgChlState())
        return;
    const QString state = m_devices.state(n);
    if (state == kStateNoDevice || state == kStateInUse)
        return;
    m_devices.setState(n, kStateInUse);
    m_channels[n - 1].usable = true;
    // Positioning at the entry due one second ago and resuming it is the scheduler's
    // (connected to channelChanged).
    ReloadChannel(n, false);
}

// The channel is stopped before being marked disabled, then set up again with reinitialise on.
void PlayoutEngine::btnDisableClick(int n) {
    if (n < 1 || n > kChannelCount || !m_settings.chkCanChgChlState())
        return;
    const QString state = m_devices.state(n);
    if (state == kStateNoDevice || state == kStateDisabled)
        return;
    m_channels[n - 1].usable = false;
    m_outputs.StopChannel(n);
    // Only in memory: the next start reads the stored table again.
    m_devices.setState(n, kStateDisabled);
    ReloadChannel(n, true);
}

void PlayoutEngine::setUseSeason(bool on) {
    m_settings.writeBool(QStringLiteral("START"), QStringLiteral("chkUseSeason"), on);
}

// Row 0 holds captions. Columns 1 and 2 of each later row are zero-padded to MM-DD before saving;
// a FileError from the save reaches the caller.
void PlayoutEngine::SaveSeasonTable() {
    for (int r = 1; r < m_seasons.rowCount(); ++r)
        for (int c = 1; c <= 2; ++c)
            m_seasons.setCell(c, r, ZeroPadMonthDay(m_seasons.cell(c, r)));
    SaveGridToText(m_seasons, stationFile(QStringLiteral("换季时间.TXT")));
}

void PlayoutEngine::tmCheckTimeTimer() {
    emit checkTimeTick();
}

// The window's share of the tick runs before the Housekeeping tick.
void PlayoutEngine::tmChkDayTimer() {
    emit chkDayTick();
    m_housekeeping->tmChkDayTimer();
}

}  // namespace kavro
