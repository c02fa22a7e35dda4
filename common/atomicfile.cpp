#include "common/atomicfile.h"

#include "common/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void fail(const QString& path, const QString& what, int err) {
    throw FileError(path, what + QStringLiteral(": ") + errnoText(err));
}

// Writes all of bytes, resuming after short writes and interruptions; false with errno set on
// failure.
bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now; false with errno set when the close reports a failed write-back.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The file a rewrite of path replaces: a symbolic link's target, else path itself.
QString replacedFile(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo targetInfo(replacedFile(path));
    const QString folder = targetInfo.absolutePath();
    const QByteArray targetName = QFile::encodeName(targetInfo.absoluteFilePath());

    struct stat old {};
    const bool hadOld = ::stat(targetName.constData(), &old) == 0;

    static std::atomic<unsigned> counter{0};
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = QFile::encodeName(
            folder + QLatin1Char('/') + QLatin1Char('.') + targetInfo.fileName() +
            QStringLiteral(".%1-%2.tmp").arg(::getpid()).arg(counter.fetch_add(1)));
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            fail(path, QStringLiteral("cannot create a temporary file in %1").arg(folder), errno);
    }
    if (fd < 0)
        fail(path, QStringLiteral("cannot create a temporary file in %1").arg(folder), EEXIST);

    Fd file(fd);
    auto abandon = [&](const QString& what, int err) {
        ::unlink(tempName.constData());
        fail(path, what, err);
    };
    if (hadOld) {
        // Best effort: the replaced file keeps its mode and, when we may, its owner.
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    }
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        abandon(QStringLiteral("cannot write"), errno);
    if (::fsync(fd) != 0)
        abandon(QStringLiteral("cannot flush to disk"), errno);
    if (!file.close())
        abandon(QStringLiteral("cannot write"), errno);
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        abandon(QStringLiteral("cannot replace the file"), errno);

    // Makes the rename itself durable; a folder that cannot be opened or synced is no failure of
    // the write, whose data is already on the disk.
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

QByteArray readWholeFile(const QString& path, bool* exists) {
    if (exists)
        *exists = false;
    const QByteArray name = QFile::encodeName(path);
    Fd file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QByteArray();
        fail(path, QStringLiteral("cannot open"), errno);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        fail(path, QStringLiteral("cannot read"), errno);
    if (S_ISDIR(st.st_mode))
        fail(path, QStringLiteral("cannot read"), EISDIR);
    QByteArray bytes;
    qsizetype size = 0;
    // The size is a hint: a file that grows or is not a regular file is read to its end.
    qsizetype capacity = st.st_size > 0 ? static_cast<qsizetype>(st.st_size) + 1 : 4096;
    bytes.resize(capacity);
    while (true) {
        if (size == capacity) {
            capacity *= 2;
            bytes.resize(capacity);
        }
        const ssize_t n =
            ::read(file.get(), bytes.data() + size, static_cast<size_t>(capacity - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, QStringLiteral("cannot read"), errno);
        }
        if (n == 0)
            break;
        size += n;
    }
    bytes.resize(size);
    if (exists)
        *exists = true;
    return bytes;
}

void appendLineBytes(const QString& path, const QByteArray& line) {
    const QByteArray name = QFile::encodeName(path);
    // Read access only lets us look at the last byte; a write-only file is appended to blind.
    bool canRead = true;
    int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
        canRead = false;
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    Fd file(fd);
    if (file.get() < 0)
        fail(path, QStringLiteral("cannot open for appending"), errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        fail(path, QStringLiteral("cannot append"), errno);
    QByteArray record;
    record.reserve(line.size() + 4);
    char last = '\n';
    if (canRead && st.st_size > 0 && ::pread(file.get(), &last, 1, st.st_size - 1) == 1) {
        if (last == '\r')
            record.append('\n');
        else if (last != '\n')
            record.append("\r\n");
    }
    record.append(line);
    record.append("\r\n");
    if (!writeAll(file.get(), record.constData(), record.size()))
        fail(path, QStringLiteral("cannot append"), errno);
    if (!file.close())
        fail(path, QStringLiteral("cannot append"), errno);
}

QString FileUpdateLock::lockPath(const QString& path) {
    return replacedFile(path) + QStringLiteral(".lock");
}

FileUpdateLock::FileUpdateLock(const QString& path) {
    const QByteArray name = QFile::encodeName(lockPath(path));
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A companion left by another user may be read-only to us; flock() needs no write access.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path, QStringLiteral("cannot open the lock file %1").arg(lockPath(path)), errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        fail(path, QStringLiteral("cannot lock %1").arg(lockPath(path)), err);
    }
    m_fd = fd;
}

FileUpdateLock::~FileUpdateLock() {
    // Closing the descriptor releases the lock.
    ::close(m_fd);
}

}  // namespace kavro
