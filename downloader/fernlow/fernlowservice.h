#pragma once
// The remote station downloader's unattended work: a one-second request timer takes the playout
// program's download requests from the shared program block into a queue, and one task after
// another is run on a worker thread (StationDownload over one FTP login), so the window and the
// timer stay live during transfers and a stop aborts the transfer at once.
//
// Reload notices for the channels that arrived whole go to the playout program as block messages
// ("N4" + channel), one at a time: a notice waits until the previous message was taken.
// When the queue runs dry after a request that asked for it, finished() tells the program to end.
//
// The object and its signals live on the main thread; only the FTP work runs on the worker.

#include "common/clock.h"
#include "downloader/fernlow/downloadrequest.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

namespace kavro {

class FtpClient;
class SharedProgramBlock;

class FernlowService : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;
    // How long an exit waits for the playout program to take the pending reload notices.
    static constexpr int kNoticeWaitPolls = 5;

    // settingsPath: the program's own settings file (server, account, station root, folders).
    FernlowService(Clock& clock, SharedProgramBlock& block, QString settingsPath,
                   QObject* parent = nullptr);
    ~FernlowService() override;

    // Starts the request timer.
    void start();
    // One timer shot: takes a pending request, delivers waiting notices, ends when asked to.
    void Poll();

    // Queues a task (the window's start button, or a request); starts it when idle. False for a
    // duplicate of a queued task.
    bool enqueue(const DownloadTask& task);
    // Aborts the transfer in progress, ends the run and drops the queued tasks.
    void stopRun();

    // The password typed into the window, used while the settings file keeps none.
    void setPassword(const QString& password) { m_password = password; }

    bool isRunning() const { return m_thread != nullptr; }
    QStringList queue() const { return m_queue.texts(); }
    bool lastRunOk() const { return m_lastRunOk; }

signals:
    // Every poll: the time of day, "hh:mm:ss".
    void timeShown(const QString& time);
    // A log line, "hh:mm:ss " + text.
    void logLine(const QString& line);
    // An audio file is being fetched: its name and the server's size.
    void fileStarted(const QString& name, qint64 size);
    // Bytes of the current file (total -1 when unknown), at most 20 times a second.
    void fileProgress(qint64 done, qint64 total);
    void taskProgress(int done, int total);
    void runStarted(const DownloadTask& task);
    void runFinished(bool ok);
    void queueChanged();
    // The queue ran dry after a request asking the program to end: 0 when the last run was whole.
    void finished(int exitCode);

private:
    void startNext();
    void onRunDone(bool ok);
    void flushNotices();
    void log(const QString& text);

    Clock& m_clock;
    SharedProgramBlock& m_block;
    QString m_settingsPath;
    QString m_password;
    ClockTimer* m_timer;
    DownloadQueue m_queue;
    DownloadTask m_current;
    QThread* m_thread = nullptr;
    std::unique_ptr<FtpClient> m_ftp;
    QList<int> m_notices;
    bool m_lastRunOk = true;
    bool m_exitAsked = false;
    bool m_stopAsked = false;
    int m_exitWaitPolls = -1;  // >= 0 while an exit waits for the notices to be taken
};

}  // namespace kavro
