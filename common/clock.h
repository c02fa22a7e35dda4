#pragma once
// The one source of "now" and of timers for the playout logic. Normal use is the wall clock; a
// simulated clock (start time and speed) or a stepped clock (advanced by a test) lets a whole
// programme day run in seconds while everything that reads the time or waits on it agrees.
//
// Two time bases: nowMs() answers "what time is it" and may jump when the clock is set (the
// network time service, an operator); monotonicMs() only ever moves forward at the clock's pace
// and paces everything that measures an interval (device periods, worker steps, fades, timers),
// so a clock that is set never starves the audio or bursts it.
//
// Thread rules: nowMs(), monotonicMs(), waitUntilMonotonic() and interrupt-free reads are safe
// from any thread.
// ClockTimer lives on the thread that created it (the main thread in the playout program).

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kavro {

class ClockTimer;

class Clock {
public:
    virtual ~Clock();

    // Milliseconds since the Unix epoch, in the clock's time. May jump.
    virtual qint64 nowMs() const = 0;
    // Local date-time of nowMs().
    QDateTime now() const;

    // Clock milliseconds on a base that never jumps (its origin means nothing). Intervals,
    // deadlines of waits and timers are measured on it.
    virtual qint64 monotonicMs() const = 0;

    // Clock milliseconds that pass per real millisecond (1 for the wall clock). A stepped clock
    // reports 0: it only moves when advanced.
    virtual double speed() const = 0;

    // Blocks the calling thread until monotonicMs() reads at least monoMs, or until `cancel`
    // becomes true (checked at least every 50 real ms). Returns false when cancelled.
    virtual bool waitUntilMonotonic(qint64 monoMs, const std::atomic<bool>* cancel = nullptr) const;

    // Real milliseconds until monotonicMs() reaches monoMs (0 when it already has; -1 for a
    // stepped clock, whose future is unknown). Used to arm real timers.
    virtual qint64 realMsUntilMonotonic(qint64 monoMs) const;

    // Keeps the calling thread's event loop running for ms clock milliseconds.
    void WaitMs(int ms) const;

    // True when the work that threads do on a clock that runs by itself (a virtual device's
    // periods, a player's worker steps) is instead run on the main thread when the clock asks
    // (see SteppedClock::setRunsWorkInline). Such work registers itself in place of starting a
    // thread.
    virtual bool runsWorkInline() const { return false; }
    // Registers work run inline: runDue does what is due at the clock's present instant and
    // returns whether it did anything. Devices run before workers. Returns an id for
    // removeInlineWork. Main thread.
    enum class InlineStage { Device, Worker };
    virtual int addInlineWork(InlineStage, std::function<bool()> /*runDue*/) { return 0; }
    // From then on the work is never run again. Main thread (also from inside running work).
    virtual void removeInlineWork(int /*id*/) {}

protected:
    friend class ClockTimer;
    // Stepped clocks fire their timers themselves; others use real QTimers.
    virtual bool drivesTimers() const { return false; }
    virtual void registerTimer(ClockTimer*) {}
    virtual void unregisterTimer(ClockTimer*) {}
};

class WallClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    double speed() const override { return 1.0; }
};

// Starts at a given local time and runs `speed` times faster than real time. setTime() sets its
// wall time as an operator or the network time service would set a computer's clock: "now"
// jumps, monotonic time and every wait and timer keep their pace.
class SimulatedClock final : public Clock {
public:
    SimulatedClock(const QDateTime& start, double speed);
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    double speed() const override { return m_speed; }

    // Any thread.
    void setTime(const QDateTime& t);

private:
    qint64 m_startMs;
    qint64 m_startRealNs;
    double m_speed;
    std::atomic<qint64> m_wallMinusMonotonic;
};

// Moves only when a test calls advance(); due ClockTimers fire in time order during advance(),
// each seeing nowMs() equal to its own deadline.
class SteppedClock final : public Clock {
public:
    explicit SteppedClock(const QDateTime& start);
    qint64 nowMs() const override {
        return m_monotonicMs.load(std::memory_order_acquire) +
               m_wallMinusMonotonic.load(std::memory_order_acquire);
    }
    qint64 monotonicMs() const override { return m_monotonicMs.load(std::memory_order_acquire); }
    double speed() const override { return 0.0; }
    bool waitUntilMonotonic(qint64 monoMs,
                            const std::atomic<bool>* cancel = nullptr) const override;
    qint64 realMsUntilMonotonic(qint64 monoMs) const override;

    // Main thread only.
    void advance(qint64 ms);
    // Sets the wall time (forwards or back) as a clock that is set: monotonic time stays, so no
    // timer fires, timers keep their distance from now and waits keep their pace.
    void setTime(const QDateTime& t);

    // Called by advance() on the main thread before the clock leaves an instant and again once
    // it has reached the next one (a timer's deadline, before that timer fires, or the target),
    // so that a test can let the threads that run on this clock finish what is due at an
    // instant, and deliver what they posted, before anything moves on. Unset: no waiting.
    void setSettle(std::function<void()> settle) { m_settle = std::move(settle); }

    // Runs the devices' periods and the players' worker steps on the main thread, in one order
    // (devices first, each stage in the order its work joined), instead of on threads of their
    // own: a run then has one order of events however the machine schedules its threads, and no
    // instant costs a hand-off between threads. Set before any device or player is made.
    void setRunsWorkInline(bool on) { m_inline = on; }
    bool runsWorkInline() const override { return m_inline; }
    int addInlineWork(InlineStage stage, std::function<bool()> runDue) override;
    void removeInlineWork(int id) override;
    // Runs every registered piece of work once (what is due at the present instant); true when
    // any of them did something. Work added meanwhile waits for the next call. Main thread.
    bool runInlineWork();

protected:
    bool drivesTimers() const override { return true; }
    void registerTimer(ClockTimer* t) override;
    void unregisterTimer(ClockTimer* t) override;

private:
    void setMonotonic(qint64 ms);
    void settle() {
        if (m_settle)
            m_settle();
    }
    std::atomic<qint64> m_monotonicMs;
    std::atomic<qint64> m_wallMinusMonotonic;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ClockTimer*> m_timers;
    std::function<void()> m_settle;
    struct InlineWork {
        int id;
        InlineStage stage;
        std::function<bool()> runDue;
        bool removed = false;
    };
    bool m_inline = false;
    int m_nextInlineId = 1;
    std::vector<std::shared_ptr<InlineWork>> m_inlineWork;
};

// A timer in clock time, paced by monotonic time: on the wall or simulated clock a QTimer whose
// interval is scaled by the clock's speed; on a stepped clock fired by advance().
class ClockTimer : public QObject {
    Q_OBJECT
public:
    ClockTimer(Clock& clock, QObject* parent = nullptr);
    ~ClockTimer() override;

    void setInterval(int clockMs) { m_intervalMs = clockMs; }
    int interval() const { return m_intervalMs; }
    void setSingleShot(bool s) { m_singleShot = s; }
    bool isActive() const { return m_active; }

    // Starts with the first shot `interval` clock ms from now.
    void start();
    void start(int clockMs);
    // Starts with the first shot when the wall time reads firstMs (taken as a distance from now,
    // so a clock set later moves the shot with it), then every interval.
    void startAt(qint64 firstMs);
    void stop();

    // Monotonic time of the next shot.
    qint64 nextDueMonotonicMs() const { return m_nextDueMs; }

signals:
    void timeout();

private:
    friend class SteppedClock;
    void arm(qint64 dueMonoMs);
    void fire();
    void armReal();
    Clock& m_clock;
    QTimer* m_realTimer = nullptr;
    int m_intervalMs = 1000;
    bool m_singleShot = false;
    bool m_active = false;
    qint64 m_nextDueMs = 0;  // monotonic
};

}  // namespace kavro
