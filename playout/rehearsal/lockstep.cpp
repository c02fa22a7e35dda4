/*
 * Runs a rehearsal's settle loop. The clock calls settle at each instant; settle runs the inline
 * work, waits on each channel's mixer and flushes posted events until a pass changes nothing.
 * runUntil steps the clock toward a target. The application-wide event filter only counts
 * deliveries, which is how settle tells whether a flush did anything.
 */
#include "playout/rehearsal/lockstep.h"

#include "audio/dsmixer.h"
#include "playout/playoutengine.h"

#include <QCoreApplication>

namespace kavro {

LockStep::LockStep(SteppedClock& clock, PlayoutEngine& engine) : m_clock(clock), m_engine(engine) {
    QCoreApplication::instance()->installEventFilter(this);
    m_clock.setSettle([this] { settle(); });
}

LockStep::~LockStep() {
    // The settle callback is cleared first, so the clock cannot call into a destroyed object. The
    // filter removal is guarded because the application may already be gone.
    m_clock.setSettle({});
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool LockStep::eventFilter(QObject*, QEvent*) {
    ++m_delivered;
    // Returning false lets every event through unchanged.
    return false;
}

bool LockStep::settle() {
    if (m_hung)
        return false;
    for (;;) {
        // Devices and workers run here, on this thread, when the clock runs them inline; what
        // still has threads of its own (speech synthesis, relays) is waited for below.
        const bool ran = m_clock.runInlineWork();
        for (int n = 1; n <= kChannelCount; ++n) {
            const TChannel& c = m_engine.channel(n);
            if (c.mixer && !c.mixer->WaitCaughtUp(kLimitMs)) {
                // Once hung, every later settle returns false at once, and runUntil stops.
                m_hung = true;
                return false;
            }
        }
        const quint64 before = m_delivered;
        QCoreApplication::sendPostedEvents();
        // Stops only after a pass that ran no inline work and delivered no event; either one could
        // have posted more, so otherwise the loop goes round again.
        if (m_delivered == before && !ran)
            return true;
    }
}

bool LockStep::runUntil(qint64 targetMs, int stepMs) {
    while (!m_hung && m_clock.nowMs() < targetMs) {
        m_clock.advance(std::min<qint64>(stepMs, targetMs - m_clock.nowMs()));
        QCoreApplication::processEvents();
        if (!m_engine.isRunning())
            break;
    }
    return !m_hung;
}

QString LockStep::pending() const {
    QStringList out;
    for (int n = 1; n <= kChannelCount; ++n) {
        const TChannel& c = m_engine.channel(n);
        if (!c.mixer)
            continue;
        if (c.mixer->DeviceBehindClock())
            out << QStringLiteral("channel %1: the device has not taken its period").arg(n);
        const QList<TcbDSMixerChannel*> players = c.mixer->Channels();
        for (int i = 0; i < players.size(); ++i)
            if (!players[i]->WorkerCaughtUp())
                out << QStringLiteral("channel %1: player %2 has not run its step").arg(n).arg(i);
    }
    return out.join(QStringLiteral("; "));
}

}  // namespace kavro
