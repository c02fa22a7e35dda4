/*
 * Runs the downloader. The timer's Poll takes requests from the shared block, startNext runs one
 * queued task at a time on a QThread, and onRunDone, reached through the thread's finished signal,
 * records the result and starts the next task. The worker reaches this object's state only through
 * queued calls, which run on the main thread. The block's downloading byte stays 1 while tasks
 * run. An exit request is held back by m_exitWaitPolls until the notices are taken or the wait
 * runs out.
 */
#include "downloader/fernlow/fernlowservice.h"

#include "downloader/fernlowcommand.h"
#include "downloader/ftpclient.h"
#include "downloader/stationdownload.h"
#include "playout/sharedblock.h"

#include <QDate>
#include <QThread>
#include <QTime>

namespace kavro {

FernlowService::FernlowService(Clock& clock, SharedProgramBlock& block, QString settingsPath,
                               QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_block(block),
      m_settingsPath(std::move(settingsPath)),
      m_timer(new ClockTimer(clock, this)) {
    m_timer->setInterval(kPollMs);
    connect(m_timer, &ClockTimer::timeout, this, &FernlowService::Poll);
}

// Disconnecting before wait() keeps the finished handler from running on an object that is being
// destroyed.
FernlowService::~FernlowService() {
    if (m_thread) {
        m_ftp->stop();
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
    if (m_block.isOpen())
        m_block.setByte(SharedProgramBlock::kDownloading, 0);
}

void FernlowService::start() {
    m_timer->start();
}

void FernlowService::log(const QString& text) {
    emit logLine(m_clock.now().time().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') +
                 text);
}

void FernlowService::Poll() {
    emit timeShown(m_clock.now().time().toString(QStringLiteral("hh:mm:ss")));
    QString refusal;
    if (const std::optional<DownloadTask> task = TakeDownloadRequest(m_block, &refusal)) {
        // The newest request's exit flag is kept even when the task itself turns out to be a
        // repeat.
        m_exitAsked = task->exitWhenDone;
        if (!m_queue.add(*task)) {
            log(QStringLiteral("取消重复下载") + task->text());
        } else {
            log(task->notify ? QStringLiteral("下载完毕通知播出机")
                             : QStringLiteral("下载完毕不通知播出机"));
            log(task->exitWhenDone ? QStringLiteral("下载完毕退出")
                                   : QStringLiteral("下载完毕不退出"));
            emit queueChanged();
            if (!isRunning())
                startNext();
        }
    } else if (!refusal.isEmpty()) {
        log(refusal);
    }
    flushNotices();
    // Example: with notices still pending, the count goes 0, 1, ... 6. At 6, which is more than
    // kNoticeWaitPolls, the notices left over are logged and finished is emitted.
    if (m_exitWaitPolls >= 0) {
        if (m_notices.isEmpty() || ++m_exitWaitPolls > kNoticeWaitPolls) {
            if (!m_notices.isEmpty())
                log(QStringLiteral("播出机没有取走更新通知，未发送%1个").arg(m_notices.size()));
            m_exitWaitPolls = -1;
            emit finished(m_lastRunOk ? 0 : 1);
        }
    }
}

bool FernlowService::enqueue(const DownloadTask& task) {
    if (!m_queue.add(task)) {
        log(QStringLiteral("取消重复下载") + task.text());
        return false;
    }
    emit queueChanged();
    if (!isRunning())
        startNext();
    return true;
}

void FernlowService::stopRun() {
    if (!isRunning())
        return;
    m_stopAsked = true;
    // The queue is emptied before the stop, so the finished handler finds it empty and starts no
    // further run.
    while (!m_queue.isEmpty())
        m_queue.takeFirst();
    emit queueChanged();
    m_ftp->stop();
    log(QStringLiteral("停止节目下载"));
}

void FernlowService::startNext() {
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    emit queueChanged();
    FtpSettings ftp;
    StationDownloadFolders folders;
    QString error;
    // A settings failure still emits runStarted and goes through onRunDone, so the window sees a
    // start and a failed end, and the queue moves on.
    if (!ReadFernlowSettings(m_settingsPath, &ftp, &folders, &error)) {
        log(error);
        m_lastRunOk = false;
        emit runStarted(m_current);
        onRunDone(false);
        return;
    }
    if (ftp.password.isEmpty())
        ftp.password = m_password;
    m_stopAsked = false;
    if (m_block.isOpen())
        m_block.setByte(SharedProgramBlock::kDownloading, 1);
    log(QStringLiteral("开始下载 ") + m_current.text());
    m_ftp = std::make_unique<FtpClient>(ftp);
    // The worker reaches this object only through queued calls, which run on the main thread.
    const auto post = [this](auto f) { QMetaObject::invokeMethod(this, f, Qt::QueuedConnection); };
    m_ftp->setProgressHandler([this, post](qint64 done, qint64 total) {
        post([=, this] { emit fileProgress(done, total); });
    });
    const DownloadTask task = m_current;
    // ok is shared: the worker writes it, and the finished handler reads it after the thread has
    // ended.
    auto ok = std::make_shared<bool>(false);
    m_thread = QThread::create([this, post, task, folders, ok] {
        StationDownload download(*m_ftp, folders, [this, post](const QString& line) {
            post([this, line] { log(line); });
        });
        download.setStepHandler([this, post](int done, int total) {
            post([=, this] { emit taskProgress(done, total); });
        });
        download.setFileHandler([this, post](const QString& name, qint64 size) {
            post([=, this] { emit fileStarted(name, size); });
        });
        if (task.notify)
            download.setChannelReady(
                [this, post](int channel) { post([=, this] { m_notices.append(channel); }); });
        const StationDownloadResult result =
            download.run(QDate::fromString(task.date, QStringLiteral("yyyy-MM-dd")),
                         ParseChannelList(task.channels, nullptr));
        for (const QString& f : result.failures)
            post([this, f] { log(QStringLiteral("未完整下载 ") + f); });
        *ok = result.ok();
    });
    connect(m_thread, &QThread::finished, this, [this, ok] {
        delete m_thread;
        m_thread = nullptr;
        m_ftp.reset();
        // A stopped run counts as failed, even when the download reported success.
        onRunDone(*ok && !m_stopAsked);
    });
    emit runStarted(m_current);
    m_thread->start();
}

void FernlowService::onRunDone(bool ok) {
    m_lastRunOk = ok;
    flushNotices();
    log(ok ? QStringLiteral("下载任务完成 ") + m_current.text()
           : QStringLiteral("下载任务失败 ") + m_current.text());
    emit runFinished(ok);
    if (!m_queue.isEmpty()) {
        startNext();
        return;
    }
    // The downloading byte drops only when no task follows, so the playout program sees one
    // unbroken download across the queued tasks.
    if (m_block.isOpen())
        m_block.setByte(SharedProgramBlock::kDownloading, 0);
    if (m_exitAsked)
        m_exitWaitPolls = 0;
}

void FernlowService::flushNotices() {
    // A notice is written only while the message flag is 0, and the rest wait for later polls.
    // Example: channel 3 is written as "N403".
    while (!m_notices.isEmpty() && m_block.isOpen() &&
           m_block.byte(SharedProgramBlock::kMessageFlag) == 0) {
        const int channel = m_notices.takeFirst();
        m_block.writeMessage("N4" + QByteArray::number(channel).rightJustified(2, '0'));
        log(QStringLiteral("已向播出机发送更新通知 频道%1").arg(channel));
    }
}

}  // namespace kavro
