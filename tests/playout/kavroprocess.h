#pragma once
// Runs the built Kavro program (KAVRO_BIN_DIR, set by CTest) as a real process for the tests that
// need a whole program: single instance, headless start and shutdown.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

namespace kavro::test {

inline QString KavroBinary() {
    return QString::fromLocal8Bit(qgetenv("KAVRO_BIN_DIR")) + QStringLiteral("/Kavro");
}

// Starts Kavro headless on the station with nine virtual devices; extra arguments follow.
inline void StartKavro(QProcess& p, const QString& home, const QStringList& extra) {
    p.setProgram(KavroBinary());
    p.setArguments(QStringList{"--home", home, "--headless", "--virtual-devices", "9"} + extra);
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());  // carries KAVRO_BLOCK
    p.start();
}

// Waits (on the process's output, no fixed sleeps) until start-up has finished.
inline bool WaitForStarted(QProcess& p, QByteArray& out, int timeoutMs = 120000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        out += p.readAllStandardOutput();
        if (out.contains(QStringLiteral("播出机启动完成!").toUtf8()))
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(200);
    }
    return false;
}

}  // namespace kavro::test
