/*
 * Sends timed and manual download requests to an external downloader and watches the process it
 * starts. Each one-second Tick reads the download settings, checks for a hung run, and asks due
 * whether a timed slot has fired. SendRequest writes the request fields into the shared block and
 * raises its flag, and it starts the downloader through startDownloader when no child started here
 * is running. endDownloader kills that child through its own process handle for restarts, hangs
 * and the end button. onFinished then clears the block's busy flag and id, but only when they
 * still name this child.
 */
#include "playout/downloadscheduler.h"

#include "playout/downloadsettings.h"
#include "playout/kavrosettings.h"
#include "playout/sharedblock.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstring>

namespace kavro {

namespace {

using Block = SharedProgramBlock;

enum Slot { kToday = 0, kTomorrow1 = 1, kTomorrow2 = 2 };

// The whole field is zero-filled first, then at most `size` bytes are copied. For example,
// "1,2,5," leaves ten zero bytes in the 16-byte channel field, and a ten-character date fills its
// field with no zero after it.
void WriteField(SharedProgramBlock& block, int offset, int size, const QByteArray& text) {
    std::memset(block.data() + offset, 0, size);
    std::memcpy(block.data() + offset, text.constData(), std::min<qsizetype>(size, text.size()));
}

}  // namespace

QStringList DownloadScheduler::DownloaderArguments() {
    return {QStringLiteral("Kavro"), QStringLiteral("2129"), QStringLiteral("Net"),
            QStringLiteral("FTP")};
}

DownloadScheduler::DownloadScheduler(Clock& clock, KavroSettings& settings,
                                     SharedProgramBlock& block, QString program, QString stationDir,
                                     QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_settings(settings),
      m_block(block),
      m_program(std::move(program)),
      m_stationDir(std::move(stationDir)),
      m_timer(new ClockTimer(clock, this)) {
    m_timer->setInterval(kTickMs);
    connect(m_timer, &ClockTimer::timeout, this, &DownloadScheduler::Tick);
}

DownloadScheduler::~DownloadScheduler() {
    // A downloader outliving the playout program would keep a run nobody watches; its files are
    // only ever renamed into place whole, so ending it loses nothing but the run.
    if (isDownloaderRunning()) {
        // Disconnecting first keeps onFinished from running on an object that is being destroyed.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

void DownloadScheduler::applyEnabled() {
    const bool on = m_settings.get(keys::chkEanbleFTP);
    // The timer is started only when it is not already running, so repeated calls while downloads
    // are enabled do not start it again.
    if (on && !m_timer->isActive())
        m_timer->start();
    else if (!on)
        m_timer->stop();
}

bool DownloadScheduler::due(int slot, int secondsOfDay, const QDateTime& now, QDate* day) {
    // Example: a slot at 12:01:00 checked at 12:01:30 gives 12:01:00 today, 30 s old, so it fires.
    // At 12:00:30 the instant is yesterday's 12:01:00, far past the minute. A slot at 23:59:50
    // checked at 00:00:20 fires for yesterday.
    QDateTime at(now.date(), QTime(0, 0).addSecs(secondsOfDay));
    if (at > now)
        at = at.addDays(-1);
    // m_fired makes all the ticks inside the same catch-up minute fire only once.
    if (at.msecsTo(now) >= qint64(kCatchUpSeconds) * 1000 || m_fired[slot] == at)
        return false;
    m_fired[slot] = at;
    *day = at.date();
    return true;
}

void DownloadScheduler::Tick() {
    const QDateTime now = m_clock.now();
    emit timeShown(now.time().toString(QStringLiteral("hh:mm:ss")));
    watchHang();
    // The settings are read again on every tick, so changes made on the page take effect at the
    // next tick.
    const DownloadSettings s = DownloadSettings::Read(m_settings);
    QDate day;
    if (s.today && due(kToday, s.todaySeconds, now, &day)) {
        say(QStringLiteral("开始下载今日节目"));
        SendRequest(day, true, s.exitWhenDone);
    }
    if (s.tomorrow) {
        // Both tomorrow slots request the day after the date their instant fell on; `day` is set
        // only when due returns true.
        for (const auto& [slot, seconds] : {std::pair{kTomorrow1, s.tomorrowSeconds1},
                                            std::pair{kTomorrow2, s.tomorrowSeconds2}}) {
            if (due(slot, seconds, now, &day)) {
                say(QStringLiteral("开始下载明日节目"));
                SendRequest(day.addDays(1), false, s.exitWhenDone);
            }
        }
    }
}

bool DownloadScheduler::SendRequest(const QDate& date, bool notify, bool exitWhenDone) {
    // Nothing is sent when no channel is chosen or the block is closed.
    const QByteArray channels =
        ChannelRequestList(NormalizedChannelMask(m_settings.get(keys::chkDownChl)));
    if (channels.isEmpty()) {
        say(QStringLiteral("没有选择下载频道"));
        return false;
    }
    if (!m_block.isOpen()) {
        say(QStringLiteral("共享程序块没有打开，无法下载"));
        return false;
    }
    const QByteArray dateText = date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    // The request fields are written before the flag byte is raised below, so the flag goes up
    // over a complete request.
    WriteField(m_block, Block::kDownloadChannels, 16, channels);
    WriteField(m_block, Block::kDownloadDate, 10, dateText);
    m_block.setByte(Block::kDownloadNotify, notify ? 1 : 0);
    m_block.setByte(Block::kDownloadExit, exitWhenDone ? 1 : 0);

    // With the restart option, a running child is killed and waited for before the request is
    // handed over. If it has ended by then, a fresh downloader is started below.
    if (m_settings.get(keys::chkRestartDownloader) && isDownloaderRunning())
        endDownloader(QStringLiteral("下载前重新启动下载程序"));
    say(QStringLiteral("PID=%1").arg(downloaderPid()));
    bool sent = true;
    // A running child is told through the flag byte; its busy byte only adds a note to the log.
    if (isDownloaderRunning()) {
        m_block.setByte(Block::kDownloadFlag, 1);
        say(QStringLiteral("已经通知下载程序下载:%1").arg(downloaderPid()));
        if (m_block.byte(Block::kDownloading) != 0)
            say(QStringLiteral("下载程序正忙..."));
    } else if (startDownloader()) {
        m_block.setByte(Block::kDownloadFlag, 1);
        say(QStringLiteral("启动下载程序下载%1").arg(downloaderPid()));
        logOperation(QStringLiteral(" 启动节目下载程序"));
    } else {
        sent = false;
    }
    say(QStringLiteral("\"%1\" \"%2\" \"%3\" \"%4\"")
            .arg(QString::fromLatin1(dateText), QString::fromLatin1(channels),
                 notify ? QStringLiteral("1") : QStringLiteral("0"),
                 exitWhenDone ? QStringLiteral("1") : QStringLiteral("0")));
    return sent;
}

bool DownloadScheduler::startDownloader() {
    // The process object of an earlier, ended run is dropped before a new one is made.
    delete m_process;
    m_process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRO_HOME"), m_stationDir);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::finished, this, &DownloadScheduler::onFinished);
    m_process->start(m_program, DownloaderArguments());
    // The main thread waits up to 10 s for the start. A failure is logged and leaves m_process
    // null, so the child does not count as running.
    if (!m_process->waitForStarted(10000)) {
        const QString why = m_process->errorString();
        delete m_process;
        m_process = nullptr;
        say(QStringLiteral("启动下载程序%1失败 %2").arg(QFileInfo(m_program).fileName(), why));
        logOperation(QStringLiteral(" 启动节目下载程序失败 ") + why);
        return false;
    }
    // The downloader stores its own id once it holds the station's lock; one that finds another
    // downloader serving the station ends at once and leaves that one's id and busy flag alone.
    m_childPid = static_cast<qint32>(m_process->processId());
    // The child's id is kept so onFinished can compare it with the block's id field.
    m_busySinceMono = -1;
    emit downloaderStarted(m_childPid);
    return true;
}

bool DownloadScheduler::isDownloaderRunning() const {
    return m_process != nullptr && m_process->state() != QProcess::NotRunning;
}

qint64 DownloadScheduler::downloaderPid() const {
    return isDownloaderRunning() ? m_process->processId() : 0;
}

void DownloadScheduler::btnDownTodayClick() {
    SendRequest(m_clock.now().date(), true, false);
}

void DownloadScheduler::btnDownTomorrowClick() {
    SendRequest(m_clock.now().date().addDays(1), false, false);
}

void DownloadScheduler::btnEndDownloaderClick() {
    if (!isDownloaderRunning()) {
        say(QStringLiteral("没有运行中的下载程序"));
        return;
    }
    endDownloader(QStringLiteral("强行结束下载程序"));
}

void DownloadScheduler::endDownloader(const QString& why) {
    say(why + QStringLiteral(" PID=%1").arg(downloaderPid()));
    logOperation(QLatin1Char(' ') + why);
    // Every caller checks that a child is running, so m_process is set here; onFinished does the
    // bookkeeping once the process ends.
    m_process->kill();
    m_process->waitForFinished(5000);
}

void DownloadScheduler::watchHang() {
    // Any tick without a running child, an open block or a raised busy flag resets the count.
    if (!isDownloaderRunning() || !m_block.isOpen() || m_block.byte(Block::kDownloading) == 0) {
        m_busySinceMono = -1;
        return;
    }
    const qint64 mono = m_clock.monotonicMs();
    // The first busy tick only starts the count.
    if (m_busySinceMono < 0) {
        m_busySinceMono = mono;
        return;
    }
    const int minutes = m_settings.get(keys::DownloaderHangMinutes);
    // Example: a limit of 240 minutes allows 14400000 ms of busy time before the child is ended.
    if (mono - m_busySinceMono > qint64(minutes) * 60000)
        endDownloader(QStringLiteral("下载程序超过%1分钟没有完成下载，强行结束").arg(minutes));
}

void DownloadScheduler::onFinished(int exitCode, QProcess::ExitStatus status) {
    const bool crashed = status != QProcess::NormalExit;
    m_busySinceMono = -1;
    qint32 stored = 0;
    // The id field is copied out of the byte buffer with memcpy instead of being read in place.
    if (m_block.isOpen())
        std::memcpy(&stored, m_block.data() + Block::kDownloaderPid, sizeof stored);
    // The flag and id are cleared only when the block still names this child, so another
    // downloader's busy flag and id are left as they are.
    if (m_block.isOpen() && stored == m_childPid) {
        // A downloader that died in a run cannot clear its busy flag or its id any more.
        m_block.setByte(Block::kDownloading, 0);
        std::memset(m_block.data() + Block::kDownloaderPid, 0, sizeof stored);
    }
    m_childPid = 0;
    QString text = crashed ? QStringLiteral("下载程序异常结束")
                           : QStringLiteral("下载程序已结束 退出码%1").arg(exitCode);
    // Exit code kAlreadyServed adds a note that another downloader handles the request.
    if (!crashed && exitCode == kAlreadyServed)
        text += QStringLiteral("，另一个下载程序正在服务本电台，由它处理下载请求");
    say(text);
    logOperation(QLatin1Char(' ') + text);
    emit downloaderEnded(exitCode, crashed);
}

}  // namespace kavro
