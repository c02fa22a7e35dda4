#pragma once
// Drives a playout engine on a stepped clock in lock-step with its virtual devices: before the
// clock leaves an instant, and again once it reaches the next one, every device takes the
// periods due and every player's worker runs its step, then what they posted is delivered at that
// same instant, until nothing is left. The clock thus advances only as the devices consume
// audio, and a run is a function of its inputs alone, however busy the machine.
//
// Main thread only.

#include "common/clock.h"

#include <QObject>

namespace kavro {

class PlayoutEngine;

class LockStep : public QObject {
public:
    // Installs itself as the clock's settle and counts the events the main thread delivers.
    LockStep(SteppedClock& clock, PlayoutEngine& engine);
    ~LockStep() override;

    // Lets everything due at the present instant finish. False when a device or a worker has
    // not caught up within limitMs of real time (a hang, never a matter of load).
    bool settle();
    // Advances the clock to targetMs (clock ms since the epoch) in steps of at most stepMs,
    // settling at every timer deadline on the way. False when a settle gave up.
    bool runUntil(qint64 targetMs, int stepMs);
    // What a settle that gave up was still waiting for.
    QString pending() const;

    static constexpr int kLimitMs = 120000;

protected:
    bool eventFilter(QObject*, QEvent*) override;

private:
    SteppedClock& m_clock;
    PlayoutEngine& m_engine;
    quint64 m_delivered = 0;
    bool m_hung = false;
};

}  // namespace kavro
