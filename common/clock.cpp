#include "common/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kavro {

namespace {
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Clock::~Clock() = default;

QDateTime Clock::now() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

qint64 Clock::realMsUntilMonotonic(qint64 monoMs) const {
    const qint64 left = monoMs - monotonicMs();
    if (left <= 0)
        return 0;
    return static_cast<qint64>(std::ceil(static_cast<double>(left) / speed()));
}

bool Clock::waitUntilMonotonic(qint64 monoMs, const std::atomic<bool>* cancel) const {
    for (;;) {
        if (cancel && cancel->load(std::memory_order_acquire))
            return false;
        const qint64 realMs = realMsUntilMonotonic(monoMs);
        if (realMs <= 0)
            return true;
        // Sleep in short slices so a cancel request is noticed promptly.
        const qint64 slice = std::min<qint64>(realMs, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
}

void Clock::WaitMs(int ms) const {
    const qint64 target = monotonicMs() + ms;
    for (;;) {
        const qint64 realMs = realMsUntilMonotonic(target);
        if (realMs == 0)
            return;
        if (realMs < 0) {
            // A stepped clock only moves when the test advances it; waiting here would hang.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        static_cast<int>(std::min<qint64>(realMs, 10)));
        if (realMsUntilMonotonic(target) > 0)
            QThread::msleep(1);
    }
}

qint64 WallClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 WallClock::monotonicMs() const {
    return steadyNs() / 1000000;
}

// Monotonic time starts level with the start time, which keeps the two readable side by side
// until the clock is first set.
SimulatedClock::SimulatedClock(const QDateTime& start, double speed)
    : m_startMs(start.toMSecsSinceEpoch()),
      m_startRealNs(steadyNs()),
      m_speed(speed > 0 ? speed : 1.0),
      m_wallMinusMonotonic(0) {}

qint64 SimulatedClock::monotonicMs() const {
    const double elapsedRealMs = static_cast<double>(steadyNs() - m_startRealNs) / 1e6;
    return m_startMs + static_cast<qint64>(std::floor(elapsedRealMs * m_speed));
}

qint64 SimulatedClock::nowMs() const {
    return monotonicMs() + m_wallMinusMonotonic.load(std::memory_order_acquire);
}

void SimulatedClock::setTime(const QDateTime& t) {
    m_wallMinusMonotonic.store(t.toMSecsSinceEpoch() - monotonicMs(), std::memory_order_release);
}

SteppedClock::SteppedClock(const QDateTime& start)
    : m_monotonicMs(start.toMSecsSinceEpoch()), m_wallMinusMonotonic(0) {}

void SteppedClock::setMonotonic(qint64 ms) {
    {
        std::lock_guard lock(m_mutex);
        m_monotonicMs.store(ms, std::memory_order_release);
    }
    m_changed.notify_all();
}

bool SteppedClock::waitUntilMonotonic(qint64 monoMs, const std::atomic<bool>* cancel) const {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (cancel && cancel->load(std::memory_order_acquire))
            return false;
        if (m_monotonicMs.load(std::memory_order_acquire) >= monoMs)
            return true;
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

qint64 SteppedClock::realMsUntilMonotonic(qint64 monoMs) const {
    return monoMs <= monotonicMs() ? 0 : -1;
}

void SteppedClock::registerTimer(ClockTimer* t) {
    if (std::find(m_timers.begin(), m_timers.end(), t) == m_timers.end())
        m_timers.push_back(t);
}

void SteppedClock::unregisterTimer(ClockTimer* t) {
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), t), m_timers.end());
}

void SteppedClock::advance(qint64 ms) {
    const qint64 target = monotonicMs() + std::max<qint64>(ms, 0);
    for (;;) {
        // What is due at the present instant (and what the timer just fired started) is done
        // before the next timer is even chosen: its handlers may start or stop timers.
        settle();
        ClockTimer* next = nullptr;
        for (ClockTimer* t : m_timers) {
            if (t->m_active && t->m_nextDueMs <= target &&
                (!next || t->m_nextDueMs < next->m_nextDueMs))
                next = t;
        }
        if (!next)
            break;
        if (next->m_nextDueMs > monotonicMs()) {
            setMonotonic(next->m_nextDueMs);
            settle();
        }
        next->fire();
        QCoreApplication::sendPostedEvents();
    }
    setMonotonic(target);
    QCoreApplication::sendPostedEvents();
    settle();
}

int SteppedClock::addInlineWork(InlineStage stage, std::function<bool()> runDue) {
    const int id = m_nextInlineId++;
    auto work = std::make_shared<InlineWork>(InlineWork{id, stage, std::move(runDue)});
    // Devices before workers, each stage in the order of joining.
    auto at = m_inlineWork.end();
    if (stage == InlineStage::Device)
        at = std::find_if(m_inlineWork.begin(), m_inlineWork.end(),
                          [](const auto& w) { return w->stage == InlineStage::Worker; });
    m_inlineWork.insert(at, std::move(work));
    return id;
}

void SteppedClock::removeInlineWork(int id) {
    for (auto it = m_inlineWork.begin(); it != m_inlineWork.end(); ++it) {
        if ((*it)->id == id) {
            // A pass that holds its own list of the work skips it from now on (the work may be
            // the one running: its function stays alive until the pass ends).
            (*it)->removed = true;
            m_inlineWork.erase(it);
            return;
        }
    }
}

bool SteppedClock::runInlineWork() {
    // The work may start or stop devices and players, which adds and removes work.
    const std::vector<std::shared_ptr<InlineWork>> pass = m_inlineWork;
    bool ran = false;
    for (const auto& w : pass) {
        if (!w->removed && w->runDue())
            ran = true;
    }
    return ran;
}

void SteppedClock::setTime(const QDateTime& t) {
    m_wallMinusMonotonic.store(t.toMSecsSinceEpoch() - monotonicMs(), std::memory_order_release);
}

ClockTimer::ClockTimer(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {
    if (!m_clock.drivesTimers()) {
        m_realTimer = new QTimer(this);
        m_realTimer->setSingleShot(true);
        m_realTimer->setTimerType(Qt::PreciseTimer);
        connect(m_realTimer, &QTimer::timeout, this, &ClockTimer::fire);
    }
}

ClockTimer::~ClockTimer() {
    m_clock.unregisterTimer(this);
}

void ClockTimer::start() {
    arm(m_clock.monotonicMs() + m_intervalMs);
}

void ClockTimer::start(int clockMs) {
    m_intervalMs = clockMs;
    start();
}

void ClockTimer::startAt(qint64 firstMs) {
    arm(m_clock.monotonicMs() + (firstMs - m_clock.nowMs()));
}

void ClockTimer::arm(qint64 dueMonoMs) {
    m_active = true;
    m_nextDueMs = dueMonoMs;
    if (m_clock.drivesTimers())
        m_clock.registerTimer(this);
    else
        armReal();
}

void ClockTimer::stop() {
    m_active = false;
    if (m_realTimer)
        m_realTimer->stop();
}

void ClockTimer::armReal() {
    const qint64 realMs = m_clock.realMsUntilMonotonic(m_nextDueMs);
    m_realTimer->start(static_cast<int>(std::clamp<qint64>(realMs, 0, 24 * 3600 * 1000)));
}

void ClockTimer::fire() {
    if (!m_active)
        return;
    if (m_realTimer) {
        // A real timer may wake a little early; re-arm rather than fire before the clock time.
        if (m_clock.realMsUntilMonotonic(m_nextDueMs) > 0) {
            armReal();
            return;
        }
    }
    if (m_singleShot) {
        m_active = false;
    } else {
        // Periodic timers keep their phase; a late wake-up does not push later shots back, and a
        // long stall does not queue up a burst of shots.
        m_nextDueMs += std::max(m_intervalMs, 1);
        const qint64 now = m_clock.monotonicMs();
        if (m_nextDueMs <= now && !m_clock.drivesTimers())
            m_nextDueMs =
                now + std::max(m_intervalMs, 1) - ((now - m_nextDueMs) % std::max(m_intervalMs, 1));
        if (m_realTimer)
            armReal();
    }
    emit timeout();
}

}  // namespace kavro
