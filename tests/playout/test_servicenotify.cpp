// Kavro run as a systemd service: a real headless Kavro tells the socket named by NOTIFY_SOCKET
// (here one the test listens on) READY=1 after start-up, WATCHDOG=1 while its scheduler ticks and
// STOPPING=1 when it is asked to stop.

#include "playout/kavroprocess.h"
#include "playout/stationfixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kavro;

namespace {

// A datagram socket in the file system, as the service manager's notify socket.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        qstrncpy(a.sun_path, p.constData(), sizeof a.sun_path);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NotifySocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }

    // Waits (on the socket) for a message containing `state`; every message seen is kept.
    bool waitFor(const QByteArray& state, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!seen(state)) {
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0)
                return false;
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left)) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0)
                m_messages << QByteArray(buf, static_cast<int>(n));
        }
        return true;
    }
    bool seen(const QByteArray& state) const {
        for (const QByteArray& m : m_messages)
            if (m.split('\n').contains(state))
                return true;
        return false;
    }
    int indexOf(const QByteArray& state) const {
        for (int i = 0; i < m_messages.size(); ++i)
            if (m_messages[i].split('\n').contains(state))
                return i;
        return -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
    QList<QByteArray> m_messages;
};

}  // namespace

class TestServiceNotify : public QObject {
    Q_OBJECT
private slots:
    void readyWatchdogAndStopping() {
        test::StationFixture st;
        st.setDevices({"(01)虚拟声卡1"});
        QTemporaryDir sockDir;
        const QString path = sockDir.filePath("notify");
        NotifySocket sock(path);
        QVERIFY(sock.bound());

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NOTIFY_SOCKET", path);
        p.setProcessEnvironment(env);
        p.setProgram(test::KavroBinary());
        p.setArguments({"--home", st.path(), "--headless", "--virtual-devices", "9"});
        p.start();
        QVERIFY(p.waitForStarted());
        QVERIFY(sock.waitFor("READY=1", 120000));
        QVERIFY(sock.waitFor("WATCHDOG=1", 30000));
        QVERIFY(sock.indexOf("READY=1") < sock.indexOf("WATCHDOG=1"));
        QVERIFY(!sock.seen("STOPPING=1"));

        p.terminate();  // SIGTERM, as systemctl stop sends
        QVERIFY(sock.waitFor("STOPPING=1", 60000));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceNotify)
#include "test_servicenotify.moc"
