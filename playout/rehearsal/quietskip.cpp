/*
 * Decides when a rehearsal may set its clock forward. jumpFrom requires that nothing watching the
 * clock is on (allowed) and that no player or speech runs (quiet), for at least kQuietBeforeMs. It
 * then aims short of the next timed entry or time signal found by nextEventMs. The quiet-since
 * mark is the only state; it is reset whenever the quiet stretch breaks or a jump is returned.
 */
#include "playout/rehearsal/quietskip.h"

#include "audio/dsmixer.h"
#include "playout/channelplayout.h"
#include "playout/playoutengine.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace kavro {

QuietSkip::QuietSkip(PlayoutEngine& engine, const QDate& programmeDay, const QList<int>& channels)
    : m_engine(engine), m_day(programmeDay), m_channels(channels) {}

bool QuietSkip::rehearsed(int n) const {
    // An empty channel list means every usable channel.
    return m_engine.channel(n).usable && (m_channels.isEmpty() || m_channels.contains(n));
}

bool QuietSkip::allowed() const {
    Housekeeping& h = m_engine.housekeeping();
    ChannelPlayout& p = m_engine.playout();
    return !h.chkShutAfterATime() && !h.chkAutoShutDown() && !h.btnAutoClose() &&
           p.deadAir().settings().action == SilenceAction::None;
}

bool QuietSkip::quiet() const {
    const PlayoutHooks& hooks = m_engine.playout().hooks();
    for (int n = 1; n <= kChannelCount; ++n) {
        const TChannel& c = m_engine.channel(n);
        if (!c.mixer)
            continue;
        for (const TcbDSMixerChannel* player : c.mixer->Channels())
            if (player->State() != csStopped)
                return false;
        // A speech position of zero or more counts as speaking; without the hook, speech is not
        // checked.
        if (hooks.speechPosition && hooks.speechPosition(n) >= 0)
            return false;
    }
    return true;
}

qint64 QuietSkip::nextEventMs(qint64 nowMs) const {
    // A second is handled by the scheduler's first tick after it begins: one that has begun
    // may still be ahead.
    const qint64 after = nowMs - 1000;
    qint64 next = std::numeric_limits<qint64>::max();
    const QDateTime dayStart(m_day, QTime(0, 0));
    for (int n = 1; n <= kChannelCount; ++n) {
        if (!rehearsed(n))
            continue;
        // Timed entries are in schedule seconds: from the programme day's midnight, past 86400
        // after the next midnight.
        for (int s : m_engine.channel(n).timedSeconds) {
            const qint64 at = dayStart.addSecs(s).toMSecsSinceEpoch();
            if (at > after)
                next = std::min(next, at);
        }
    }
    const TimeSignals& timeSignals = m_engine.playout().timeSignals();
    for (int row = 1; row <= TimeSignals::kRows; ++row) {
        if (!timeSignals.isOn(row))
            continue;
        // Each time signal is tried on the programme day and the day after, because the rehearsed
        // day can run past midnight.
        for (int d = 0; d <= 1; ++d) {
            const qint64 at = QDateTime(m_day.addDays(d), QTime(0, 0))
                                  .addSecs(timeSignals.triggerSecond(row))
                                  .toMSecsSinceEpoch();
            if (at > after)
                next = std::min(next, at);
        }
    }
    // Stays at the largest qint64 when nothing is ahead, so jumpFrom then aims at endMs.
    return next;
}

qint64 QuietSkip::jumpFrom(qint64 nowMs, qint64 endMs) {
    if (!allowed() || !quiet()) {
        m_quietSinceMs = -1;
        return -1;
    }
    if (m_quietSinceMs < 0)
        m_quietSinceMs = nowMs;
    if (nowMs - m_quietSinceMs < kQuietBeforeMs)
        return -1;
    // A fade-out of 3 s gives a margin of 13000 ms.
    const qint64 margin = kMarginMs + qint64(m_engine.playout().settings().spFadeOut()) * 1000;
    qint64 target = std::min(nextEventMs(nowMs), endMs) - margin;
    // Whole seconds, so the scheduler's tick keeps its place in the second.
    target = nowMs + (target - nowMs) / 1000 * 1000;
    // A short or negative jump returns -1 but keeps the quiet mark, so the next step tries again.
    if (target - nowMs < kMinJumpMs)
        return -1;
    // Reset so that a fresh quiet stretch must pass after the jump before another.
    m_quietSinceMs = -1;
    return target;
}

}  // namespace kavro
