#pragma once
// The timed and manual fetches of a remote station: at the download page's times the playout
// program hands the remote station downloader (Fernlow, from the bin folder) a request through
// the shared program block, starting the downloader when no downloader it started runs.
//
// A timed fetch whose exact second the timer missed (a busy main thread, a clock set forward by a
// few seconds) is still sent within a minute of its time, once for each time of each day.
//
// Only a downloader this object started is ever signalled, through its own process handle: the
// process id kept in the block is written for the downloader's sake but never trusted, since any
// program can write there. A downloader whose run stays busy past the hang limit is ended and
// logged; its end, whatever the cause, is logged with its exit code.
//
// Main thread only; the timer is a ClockTimer, so a stepped clock drives it in tests, and nothing
// here needs a window.

#include "common/clock.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>

#include <array>
#include <functional>

namespace kavro {

class KavroSettings;
class SharedProgramBlock;

class DownloadScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    // A timed fetch is still sent this long after its time.
    static constexpr int kCatchUpSeconds = 60;
    // The downloader's exit code when another downloader already serves the station.
    static constexpr int kAlreadyServed = 3;
    // The fixed start arguments the downloader expects from the playout program.
    static QStringList DownloaderArguments();

    // program: the downloader's executable; stationDir: handed to it as its station folder.
    DownloadScheduler(Clock& clock, KavroSettings& settings, SharedProgramBlock& block,
                      QString program, QString stationDir, QObject* parent = nullptr);
    ~DownloadScheduler() override;

    // Operation log lines (the downloader's start, end and a hung run).
    std::function<void(const QString&)> operationLog;

    // Start-up and the page's "enabled" box: the timer runs exactly when downloads are enabled.
    void applyEnabled();
    bool isTimerActive() const { return m_timer->isActive(); }

    // One timer shot: shows the time and sends the timed requests that are due.
    void Tick();

    // Writes a request for `date` and has the downloader serve it; false when nothing was sent
    // (no channel chosen, the block closed, the downloader could not be started).
    bool SendRequest(const QDate& date, bool notify, bool exitWhenDone);

    // The page's buttons.
    void btnDownTodayClick();
    void btnDownTomorrowClick();
    // Ends the downloader started here, if it still runs.
    void btnEndDownloaderClick();

    bool isDownloaderRunning() const;
    qint64 downloaderPid() const;
    const QString& program() const { return m_program; }

signals:
    // A line for the page's state log.
    void message(const QString& line);
    void timeShown(const QString& hhmmss);
    void downloaderStarted(qint64 pid);
    void downloaderEnded(int exitCode, bool crashed);

private:
    // True once for the most recent instant of `secondsOfDay` at or before now, when now is
    // within the catch-up minute of it; *day is that instant's date.
    bool due(int slot, int secondsOfDay, const QDateTime& now, QDate* day);
    bool startDownloader();
    void endDownloader(const QString& why);
    void watchHang();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void say(const QString& line) { emit message(line); }
    void logOperation(const QString& line) {
        if (operationLog)
            operationLog(line);
    }

    Clock& m_clock;
    KavroSettings& m_settings;
    SharedProgramBlock& m_block;
    QString m_program;
    QString m_stationDir;
    ClockTimer* m_timer;
    QProcess* m_process = nullptr;
    std::array<QDateTime, 3> m_fired;  // the instant each timed slot last fired for
    qint64 m_busySinceMono = -1;
    qint32 m_childPid = 0;  // the id of the downloader started here       // monotonic time the
                            // downloader's busy flag was first seen
};

}  // namespace kavro
