#pragma once
// Telling systemd how a Kavro run as a service is doing (the notify protocol, through libsystemd):
// ready once start-up has finished, alive on the scheduler's tick (so a hung scheduler misses its
// watchdog and the service manager restarts the program), stopping when the shutdown begins.
// Outside a service (no NOTIFY_SOCKET) every call does nothing.
//
// Main thread only.

#include <QElapsedTimer>
#include <QString>

namespace kavro {

class ServiceNotifier {
public:
    ServiceNotifier();

    // Whether a service manager listens (NOTIFY_SOCKET was set at construction).
    bool active() const { return m_active; }
    void ready();
    // Called on every scheduler tick; sends at most one WATCHDOG=1 per kWatchdogEveryMs.
    void alive();
    void stopping();

    // The last failure of sd_notify, empty when none.
    const QString& lastError() const { return m_error; }

    static constexpr int kWatchdogEveryMs = 1000;

private:
    void send(const char* state);

    bool m_active = false;
    QElapsedTimer m_sinceWatchdog;
    QString m_error;
};

}  // namespace kavro
