#pragma once
// The remote station downloader's side of the download request in the shared program block, its
// task queue, and the lock that keeps one downloader per station folder.
//
// Main thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro {

class SharedProgramBlock;

struct DownloadTask {
    QString date;      // yyyy-MM-dd
    QString channels;  // "1,2,5,"
    bool notify = false;
    bool exitWhenDone = false;
    // date + "|" + channels + "|1" or "|0": what the queue and the log show.
    QString text() const;
};

// Takes a pending request: clears the request flag first (so a newer request may raise it again),
// then reads the fields within their lengths. None when no request is pending. A request with an
// invalid date or without a channel in 1..8 is consumed and refused: *refusal says why.
std::optional<DownloadTask> TakeDownloadRequest(SharedProgramBlock& block, QString* refusal);

// Tasks in arrival order; a task whose text is already queued is not queued twice.
class DownloadQueue {
public:
    bool add(const DownloadTask& task);
    bool isEmpty() const { return m_tasks.isEmpty(); }
    DownloadTask takeFirst() { return m_tasks.takeFirst(); }
    QStringList texts() const;

private:
    QList<DownloadTask> m_tasks;
};

// Held by the one downloader serving a station folder: an advisory lock on "Fernlow.lock" there,
// dropped by the kernel however the holder ends, so a crashed downloader never blocks the next.
class DownloaderLock {
public:
    DownloaderLock() = default;
    ~DownloaderLock();
    DownloaderLock(const DownloaderLock&) = delete;
    DownloaderLock& operator=(const DownloaderLock&) = delete;

    // False when another process holds it (*error empty) or the file cannot be opened (*error).
    bool tryLock(const QString& stationDir, QString* error);

private:
    int m_fd = -1;
};

}  // namespace kavro
