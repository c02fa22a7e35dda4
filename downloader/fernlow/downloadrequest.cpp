/*
 * Takes a download request out of the shared program block, queues tasks without repeats, and
 * holds an exclusive lock file for each station folder. TakeDownloadRequest clears the request
 * flag before it checks the fields, so a refused request is used up and not read again.
 * DownloadQueue compares tasks by their text(). DownloaderLock keeps its file descriptor open for
 * as long as it holds the lock.
 */
#include "downloader/fernlow/downloadrequest.h"

#include "downloader/stationdownload.h"
#include "playout/sharedblock.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kavro {

namespace {

// A text field of the block: up to `size` bytes, ending at the first zero byte if there is one.
QString Field(const SharedProgramBlock& block, int offset, int size) {
    const char* p = reinterpret_cast<const char*>(block.data() + offset);
    // qstrnlen stops at size, so a field that fills its whole width with no zero byte still ends
    // inside it.
    return QString::fromLatin1(p, qstrnlen(p, size));
}

}  // namespace

QString DownloadTask::text() const {
    return date + QLatin1Char('|') + channels +
           (notify ? QStringLiteral("|1") : QStringLiteral("|0"));
}

std::optional<DownloadTask> TakeDownloadRequest(SharedProgramBlock& block, QString* refusal) {
    using B = SharedProgramBlock;
    if (!block.isOpen() || block.byte(B::kDownloadFlag) == 0)
        return std::nullopt;
    block.setByte(B::kDownloadFlag, 0);
    DownloadTask task;
    task.date = Field(block, B::kDownloadDate, 10);
    task.channels = Field(block, B::kDownloadChannels, 16);
    task.notify = block.byte(B::kDownloadNotify) != 0;
    task.exitWhenDone = block.byte(B::kDownloadExit) != 0;
    QStringList refused;
    const QList<int> channels = ParseChannelList(task.channels, &refused);
    // The date must parse exactly as yyyy-MM-dd. A single refused channel refuses the whole
    // request, even when the other channels are valid.
    if (!QDate::fromString(task.date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        *refusal = QStringLiteral("下载请求的日期无效 ") + task.date;
        return std::nullopt;
    }
    if (channels.isEmpty() || !refused.isEmpty()) {
        *refusal = QStringLiteral("下载请求的频道无效 ") + task.channels;
        return std::nullopt;
    }
    return task;
}

bool DownloadQueue::add(const DownloadTask& task) {
    for (const DownloadTask& t : m_tasks) {
        // text() holds the date, the channels and notify but not exitWhenDone, so two tasks that
        // differ only in exitWhenDone count as repeats.
        if (t.text() == task.text())
            return false;
    }
    m_tasks.append(task);
    return true;
}

QStringList DownloadQueue::texts() const {
    QStringList out;
    for (const DownloadTask& t : m_tasks)
        out.append(t.text());
    return out;
}

DownloaderLock::~DownloaderLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DownloaderLock::tryLock(const QString& stationDir, QString* error) {
    const QByteArray path =
        QFile::encodeName(QDir(stationDir).filePath(QStringLiteral("Fernlow.lock")));
    // O_CLOEXEC keeps the descriptor, and with it the lock, from passing on to programs started
    // with exec.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(path) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, and that case leaves
    // *error empty to set it apart from a real error. On success the descriptor stays open in
    // m_fd, because closing it would drop the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        error->clear();
        if (err != EWOULDBLOCK)
            *error = QString::fromLocal8Bit(path) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    m_fd = fd;
    return true;
}

}  // namespace kavro
