#pragma once
// Skipping ahead through the quiet stretches of a rehearsed day: while nothing plays on any
// rehearsed channel and nothing has started for a few seconds, nothing can change until the next
// timed entry or time signal, so the clock is set forward to shortly before it, as an operator
// sets a computer's clock. The scheduler takes a jump of two minutes or more as a change of the
// clock at once (it hands out no skipped second), the devices keep their pace on monotonic time,
// and the air between counts as the silence it is. The rest of the day runs unchanged.
//
// Only where nothing else watches the clock: no power-off time table, no running-time limit, no
// automatic end time, and a dead-air watch that only tells (its alarm would change what plays).
//
// Main thread only.

#include <QDate>
#include <QList>

namespace kavro {

class PlayoutEngine;

class QuietSkip {
public:
    // channels: the rehearsed ones (empty: every usable channel).
    QuietSkip(PlayoutEngine& engine, const QDate& programmeDay, const QList<int>& channels);

    // Called after each step, at clock time nowMs (ms since the epoch): the time to set the clock
    // to, or -1 to go on step by step. Never beyond endMs less the margin.
    qint64 jumpFrom(qint64 nowMs, qint64 endMs);

    // Quiet this long before a jump: what follows the end of an entry (the next one, filler
    // music) has started by then.
    static constexpr qint64 kQuietBeforeMs = 3000;
    // Stop this long before the next event (a file is opened a second ahead; a fade-out before a
    // timed entry adds its own seconds).
    static constexpr qint64 kMarginMs = 10000;
    // Shorter jumps are not worth it, and the scheduler would take them as a clock drifting.
    static constexpr qint64 kMinJumpMs = 130000;

private:
    bool allowed() const;
    bool quiet() const;
    bool rehearsed(int channel) const;
    qint64 nextEventMs(qint64 nowMs) const;

    PlayoutEngine& m_engine;
    QDate m_day;
    QList<int> m_channels;
    qint64 m_quietSinceMs = -1;
};

}  // namespace kavro
