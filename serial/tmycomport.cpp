#include "serial/tmycomport.h"

#include "common/inifile.h"
#include "serial/portnames.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QTime>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

TMyComport::TMyComport(QObject* parent) : QObject(parent) {
    m_reopenTimer.setSingleShot(true);
    connect(&m_reopenTimer, &QTimer::timeout, this, &TMyComport::retryOpen);
}

TMyComport::~TMyComport() {
    ClosePort();
}

void TMyComport::setLine(const SerialLineSettings& s) {
    m_line = s;
    if (isOpen())
        applySettings();
}

void TMyComport::setComPortDataBits(TComPortDataBits v) {
    SerialLineSettings s = m_line;
    s.dataBits = v;
    setLine(s);
}

void TMyComport::setComPortStopBits(TComPortStopBits v) {
    SerialLineSettings s = m_line;
    s.stopBits = v;
    setLine(s);
}

void TMyComport::setComPortParity(TComPortParity v) {
    SerialLineSettings s = m_line;
    s.parity = v;
    setLine(s);
}

void TMyComport::setComPortHwHandshaking(TComPortHwHandshaking v) {
    SerialLineSettings s = m_line;
    s.hwHandshaking = v;
    setLine(s);
}

void TMyComport::setComPortSwHandshaking(TComPortSwHandshaking v) {
    SerialLineSettings s = m_line;
    s.swHandshaking = v;
    setLine(s);
}

void TMyComport::trace(const QString& text) {
    if (!m_traceFile.isOpen())
        return;
    m_traceFile.write(
        (QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text + QLatin1Char('\n'))
            .toUtf8());
    m_traceFile.flush();
}

bool TMyComport::OpenPort() {
    if (isOpen()) {
        trace(QStringLiteral("Open: already open"));
        return false;
    }
    // An explicit open replaces the automatic reopening of a lost port.
    m_reopenTimer.stop();
    m_lostReported = false;
    m_reopenDelayMs = kReopenFirstMs;
    m_traceFile.close();
    if (!CommsLogFileName.isEmpty()) {
        m_traceFile.setFileName(CommsLogFileName);
        if (!m_traceFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            emit OnPortError(QStringLiteral("串口跟踪文件无法创建：%1").arg(CommsLogFileName));
    }
    return openDevice();
}

bool TMyComport::openDevice() {
    IniFile settings;
    if (!SettingsPath.isEmpty()) {
        try {
            settings = IniFile::load(SettingsPath);
        } catch (const std::exception&) {
            // An unreadable settings file only loses the port map; the plain name still works.
        }
    }
    m_devicePath = ResolvePortName(CommPort, settings);
    if (m_devicePath.isEmpty()) {
        m_lastError = QStringLiteral("无效的串口名：%1").arg(CommPort);
        trace(m_lastError);
        return false;
    }
    const QByteArray path = m_devicePath.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = QStringLiteral("%1: %2").arg(m_devicePath, errnoText(errno));
        trace(QStringLiteral("Open failed: ") + m_lastError);
        return false;
    }
    auto fail = [&](const QString& why) {
        ::close(fd);
        m_lastError = QStringLiteral("%1: %2").arg(m_devicePath, why);
        trace(QStringLiteral("Open failed: ") + m_lastError);
        return false;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd))
        return fail(QStringLiteral("不是串口设备"));
    // TIOCEXCL keeps other programs out but not root; the advisory lock also keeps out a second
    // playout that runs as root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("串口被占用"));
    if (ioctl(fd, TIOCEXCL) != 0)
        return fail(errnoText(errno));
    m_fd = fd;
    if (!applySettings()) {
        const QString why = m_lastError;
        ::close(m_fd);
        m_fd = -1;
        m_lastError = why;
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        ::close(m_fd);
        m_fd = -1;
        m_lastError = QStringLiteral("eventfd: %1").arg(errnoText(errno));
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queuedBytes = 0;
        m_stop = false;
    }
    tcflush(m_fd, TCIOFLUSH);
    ++m_generation;
    m_writerRunning.store(true, std::memory_order_release);
    const int readTimeout = ReadTimeout > 0 ? ReadTimeout : 1;
    m_reader = std::thread(
        [this, fd = m_fd, wake = m_wakeFd, readTimeout] { readerLoop(fd, wake, readTimeout); });
    m_writer = std::thread([this, fd = m_fd, wake = m_wakeFd] { writerLoop(fd, wake); });
    m_lastError.clear();
    trace(QStringLiteral("Opened ") + m_devicePath);
    return true;
}

bool TMyComport::applySettings() {
    termios base{};
    if (tcgetattr(m_fd, &base) != 0) {
        m_lastError = QStringLiteral("%1: tcgetattr: %2").arg(m_devicePath, errnoText(errno));
        return false;
    }
    SerialLineSettings s = m_line;
    s.baudRate = ComPortBaudRate;
    QString why;
    const std::optional<termios> t = BuildTermios(base, s, &why);
    if (!t) {
        m_lastError = QStringLiteral("%1: %2").arg(m_devicePath, why);
        return false;
    }
    if (tcsetattr(m_fd, TCSANOW, &*t) != 0) {
        m_lastError = QStringLiteral("%1: tcsetattr: %2").arg(m_devicePath, errnoText(errno));
        return false;
    }
    // A pseudo-terminal has no modem lines; the ioctl fails there and that is fine.
    int dtr = TIOCM_DTR;
    ioctl(m_fd, EnableDTROnOpen ? TIOCMBIS : TIOCMBIC, &dtr);
    return true;
}

void TMyComport::ClosePort(int drainMs) {
    m_reopenTimer.stop();
    m_lostReported = false;
    if (!isOpen())
        return;
    const QDeadlineTimer deadline(std::max(drainMs, 0));
    stopThreads(drainMs);
    // Blocks the writer finished may still sit in the kernel's transmit buffer; they belong to
    // the drain as well. What is left when the time is up is dropped, so close() cannot wait
    // for a line that flow control holds.
    int pending = 0;
    while (ioctl(m_fd, TIOCOUTQ, &pending) == 0 && pending > 0 && !deadline.hasExpired())
        QThread::msleep(2);
    closeDevice(pending > 0 || queuedBytes() > 0);
    trace(QStringLiteral("Closed"));
    m_traceFile.close();
}

void TMyComport::stopThreads(int drainMs) {
    std::unique_lock lock(m_mutex);
    if (drainMs > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(drainMs);
        m_changed.wait_until(lock, deadline, [this] {
            return m_queuedBytes == 0 || !m_writerRunning.load(std::memory_order_acquire);
        });
    }
    m_stop = true;
    lock.unlock();
    m_changed.notify_all();
    // The wake descriptor stays readable once raised, so a thread waiting in poll sees it
    // whenever it looks.
    const quint64 one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
        // Cannot fail for a counter this small; the condition variable still wakes the writer.
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
}

void TMyComport::closeDevice(bool dropOutput) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queuedBytes = 0;
    }
    // Output still held by flow control is dropped, so close() does not wait on the line for
    // the driver's closing time; output that was drained is left alone to go out.
    tcflush(m_fd, dropOutput ? TCIOFLUSH : TCIFLUSH);
    ::close(m_fd);
    ::close(m_wakeFd);
    m_fd = -1;
    m_wakeFd = -1;
}

bool TMyComport::WriteData(const QByteArray& bytes) {
    if (!isOpen() || !m_writerRunning.load(std::memory_order_acquire))
        return false;
    if (bytes.isEmpty() || bytes.size() > kMaxBlock)
        return false;
    qsizetype queued = 0;
    {
        std::lock_guard lock(m_mutex);
        queued = m_queuedBytes;
        if (queued + bytes.size() <= kQueueCap) {
            m_queue.push_back(bytes);
            m_queuedBytes += bytes.size();
            queued = -1;
        }
    }
    if (queued >= 0) {
        const QString text = QStringLiteral("串口%1发送队列已满（%2字节未发出），拒绝%3字节")
                                 .arg(m_devicePath)
                                 .arg(queued)
                                 .arg(bytes.size());
        trace(text);
        emit OnPortError(text);
        return false;
    }
    m_changed.notify_all();
    return true;
}

qsizetype TMyComport::queuedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_queuedBytes;
}

void TMyComport::readerLoop(int fd, int wakeFd, int readTimeoutMs) {
    const quint64 generation = m_generation.load();
    QByteArray piece;
    auto deliver = [&] {
        if (piece.isEmpty())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, data = piece, generation] {
                // Bytes of an earlier opening are not this opening's answers.
                if (generation == m_generation.load())
                    emit OnReceiveData(data);
            },
            Qt::QueuedConnection);
        piece.clear();
    };
    char buffer[kReadPiece];
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    bool lost = false;
    for (;;) {
        // While a piece is open the wait is the largest gap allowed inside it.
        const int r = poll(fds, 2, piece.isEmpty() ? -1 : readTimeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            lost = true;
            break;
        }
        if (fds[1].revents != 0)
            break;
        if (r == 0) {
            deliver();
            continue;
        }
        const short ev = fds[0].revents;
        if (ev & POLLIN) {
            const ssize_t n = ::read(fd, buffer, size_t(kReadPiece - piece.size()));
            if (n > 0) {
                piece.append(buffer, n);
                if (piece.size() >= kReadPiece)
                    deliver();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n < 0 || (ev & (POLLHUP | POLLERR | POLLNVAL))) {
                lost = true;
                break;
            }
            continue;
        }
        // A hung-up tty reports POLLHUP for ever: leaving the loop is the only way not to spin.
        if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
            lost = true;
            break;
        }
    }
    deliver();
    if (lost)
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation.load())
                    onLost();
            },
            Qt::QueuedConnection);
}

bool TMyComport::writeAll(int fd, int wakeFd, const QByteArray& block) {
    const char* p = block.constData();
    qsizetype left = block.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // Held by flow control or a full kernel buffer: wait for room or for the close.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[1].revents != 0)
            return false;
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0)
            return false;
    }
    return true;
}

void TMyComport::writerLoop(int fd, int wakeFd) {
    // One step above the other threads keeps the pauses between commands close to their length
    // on a busy machine. Without the privilege the writer simply keeps the normal priority.
    static_cast<void>(setpriority(PRIO_PROCESS, id_t(gettid()), -1));
    const quint64 generation = m_generation.load();
    QString failure;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            break;
        const QByteArray block = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        const bool ok = writeAll(fd, wakeFd, block);
        const int err = errno;
        lock.lock();
        m_queuedBytes -= block.size();
        if (!ok) {
            if (!m_stop)
                failure = QStringLiteral("串口%1写入失败：%2").arg(m_devicePath, errnoText(err));
            break;
        }
        if (m_queuedBytes == 0) {
            m_changed.notify_all();
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == m_generation.load())
                        emit writeIdle();
                },
                Qt::QueuedConnection);
        }
        // The equipment needs the pause between blocks; only the close cuts it short.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPostWriteGapMs);
        if (m_changed.wait_until(lock, until, [this] { return m_stop; }))
            break;
    }
    m_writerRunning.store(false, std::memory_order_release);
    lock.unlock();
    m_changed.notify_all();
    if (!failure.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, failure] { emit OnPortError(failure); }, Qt::QueuedConnection);
}

void TMyComport::onLost() {
    if (!isOpen())
        return;
    if (!m_lostReported) {
        m_lostReported = true;
        const QString text = QStringLiteral("串口%1已断开，正在重新打开").arg(m_devicePath);
        trace(text);
        emit OnPortError(text);
        emit portLost();
    }
    stopThreads(0);
    closeDevice(true);
    m_reopenDelayMs = kReopenFirstMs;
    m_reopenTimer.start(m_reopenDelayMs);
}

void TMyComport::retryOpen() {
    if (isOpen())
        return;
    if (openDevice()) {
        m_lostReported = false;
        m_reopenDelayMs = kReopenFirstMs;
        emit OnPortError(QStringLiteral("串口%1已重新打开").arg(m_devicePath));
        emit portReopened();
        return;
    }
    m_reopenDelayMs = std::min(m_reopenDelayMs * 2, kReopenMaxMs);
    m_reopenTimer.start(m_reopenDelayMs);
}

}  // namespace kavro
