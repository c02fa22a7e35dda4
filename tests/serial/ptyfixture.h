#pragma once
// A pseudo-terminal standing in for the equipment on a serial line: the port under test opens the
// slave side by its path, the test reads and writes the master side.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace kavro::test {

class Pty {
public:
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        m_slavePath = QString::fromLocal8Bit(name);
        // The port opens the slave itself; the pty lives as long as the master is open.
        ::close(slave);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return m_master >= 0; }
    int master() const { return m_master; }
    const QString& slavePath() const { return m_slavePath; }
    // The far end goes away: the slave side hangs up.
    void closeMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Writes every byte to the slave's input, waiting for room.
    bool send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd p{m_master, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0)
                return false;
        }
        return true;
    }

    // Reads until `count` bytes have come or `timeoutMs` has passed; returns what came. A
    // timeout of 0 looks once without waiting.
    QByteArray receive(qsizetype count, int timeoutMs = 10000) {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        char buf[4096];
        while (got.size() < count) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            const ssize_t n =
                ::read(m_master, buf,
                       size_t(std::min<qsizetype>(count - got.size(), qsizetype(sizeof buf))));
            if (n > 0)
                got.append(buf, n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        return got;
    }

private:
    int m_master = -1;
    QString m_slavePath;
};

}  // namespace kavro::test
