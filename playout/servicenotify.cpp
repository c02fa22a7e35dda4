#include "playout/servicenotify.h"

#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavro {

ServiceNotifier::ServiceNotifier() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    m_active = socket && *socket;
}

void ServiceNotifier::send(const char* state) {
    if (!m_active)
        return;
    const int r = sd_notify(0, state);
    if (r < 0) {
        // Reported once per kind of failure on stderr (the journal under systemd); the playout
        // goes on either way.
        const QString error = QString::fromLocal8Bit(std::strerror(-r));
        if (error != m_error)
            std::fprintf(stderr, "Kavro: sd_notify(%s): %s\n", state,
                         error.toLocal8Bit().constData());
        m_error = error;
    }
}

void ServiceNotifier::ready() {
    send("READY=1");
    m_sinceWatchdog.start();
}

void ServiceNotifier::alive() {
    // Before READY=1 the service manager is not watching yet.
    if (!m_active || !m_sinceWatchdog.isValid() || m_sinceWatchdog.elapsed() < kWatchdogEveryMs)
        return;
    m_sinceWatchdog.start();
    send("WATCHDOG=1");
}

void ServiceNotifier::stopping() {
    send("STOPPING=1");
}

}  // namespace kavro
