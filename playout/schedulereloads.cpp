/*
 * Limits how often channel schedules are reloaded. requestChannel and requestAll set pending flags
 * and call runDue at once. runDue carries out each pending reload whose channel was last reloaded
 * at least kMergeMs ago. It then arms one single-shot timer for the earliest reload still waiting.
 * The arrays are indexed by channel minus one. reloadAllNow stamps every channel, so single
 * requests that arrive right after it also wait.
 */
#include "playout/schedulereloads.h"

#include "common/fileerror.h"
#include "playout/playoutengine.h"

#include <algorithm>
#include <limits>

namespace kavro {

namespace {
// Half of the minimum value, so that now minus kNever cannot overflow and always exceeds kMergeMs.
// A channel's first request therefore runs at once.
constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 2;
}

ScheduleReloads::ScheduleReloads(PlayoutEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_timer(new ClockTimer(engine.clock(), this)) {
    m_lastMs.fill(kNever);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &ScheduleReloads::runDue);
}

void ScheduleReloads::armFor(qint64 dueMs) {
    // The wait is at least 1 ms. A due time 1500 ms ahead gives start(1500).
    const qint64 wait = std::max<qint64>(1, dueMs - m_engine.clock().monotonicMs());
    // A timer already due no later than this one is left alone. When it fires, runDue arms again
    // for anything that is still waiting.
    if (m_timer->isActive() && m_timer->nextDueMonotonicMs() <= dueMs)
        return;
    m_timer->start(static_cast<int>(wait));
}

void ScheduleReloads::requestChannel(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    m_pending[n - 1] = true;
    runDue();
}

void ScheduleReloads::requestAll() {
    m_pendingAll = true;
    runDue();
}

void ScheduleReloads::runDue() {
    // A reload left waiting at exit would bind the channels' devices again.
    if (!m_engine.isRunning())
        return;
    const qint64 now = m_engine.clock().monotonicMs();
    qint64 nextDue = std::numeric_limits<qint64>::max();
    if (m_pendingAll) {
        // A full reload waits out the most recent reload of any channel. If that was 1200 ms ago,
        // the full reload is due 800 ms from now.
        const qint64 latest = *std::max_element(m_lastMs.begin(), m_lastMs.end());
        if (now - latest >= kMergeMs) {
            m_pendingAll = false;
            // Single requests are absorbed, because the full reload covers every channel.
            m_pending.fill(false);
            reloadAllNow();
        } else {
            nextDue = latest + kMergeMs;
        }
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        if (!m_pending[n - 1])
            continue;
        // If a channel was reloaded 500 ms ago, its request waits another 1500 ms.
        if (now - m_lastMs[n - 1] >= kMergeMs) {
            m_pending[n - 1] = false;
            m_lastMs[n - 1] = now;
            ++m_count[n - 1];
            m_engine.ReloadChannel(n, false);
        } else {
            nextDue = std::min(nextDue, m_lastMs[n - 1] + kMergeMs);
        }
    }
    if (nextDue != std::numeric_limits<qint64>::max())
        armFor(nextDue);
}

void ScheduleReloads::reloadAllNow() {
    DeviceTable& table = m_engine.deviceTable();
    // The relay parameters in memory may have been changed by the operator since the start.
    QStringList relays;
    // The relay parameters are saved before the load and written back after it, so operator edits
    // made in memory survive. They are written back even when the load fails.
    for (int n = 1; n <= kChannelCount; ++n)
        relays << table.relayParameters(n);
    try {
        table.load(m_engine.settings().path());
    } catch (const FileError& e) {
        // The table in memory stays as it was: the channels keep their devices.
        m_engine.LogOperation(QStringLiteral("频道设置读取失败:") + e.message());
    }
    for (int n = 1; n <= kChannelCount; ++n)
        table.grid().setCell(kDevColRelay, n, relays[n - 1]);
    const qint64 now = m_engine.clock().monotonicMs();
    for (int n = 1; n <= kChannelCount; ++n) {
        m_lastMs[n - 1] = now;
        ++m_count[n - 1];
        m_engine.ReloadChannel(n, false);
    }
}

}  // namespace kavro
