#include "common/clock.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace kavro;

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void steppedTimersFireInOrderAtTheirDeadlines() {
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(5, 59, 50)));
        ClockTimer fast(clock), slow(clock);
        QList<QPair<char, qint64>> fired;
        connect(&fast, &ClockTimer::timeout, [&] { fired.append({'f', clock.nowMs()}); });
        connect(&slow, &ClockTimer::timeout, [&] { fired.append({'s', clock.nowMs()}); });
        const qint64 t0 = clock.nowMs();
        fast.start(333);
        slow.start(1000);
        clock.advance(1000);
        QCOMPARE(fired.size(), 4);
        QCOMPARE(fired[0], qMakePair('f', t0 + 333));
        QCOMPARE(fired[1], qMakePair('f', t0 + 666));
        QCOMPARE(fired[2], qMakePair('f', t0 + 999));
        QCOMPARE(fired[3], qMakePair('s', t0 + 1000));
        QCOMPARE(clock.nowMs(), t0 + 1000);
    }

    void singleShotFiresOnce() {
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        ClockTimer t(clock);
        t.setSingleShot(true);
        QSignalSpy spy(&t, &ClockTimer::timeout);
        t.start(100);
        clock.advance(1000);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!t.isActive());
    }

    // A clock that is set (back or forwards) must neither hold a wait nor end it early: the
    // audio threads wait like this for each period.
    void steppedWaitKeepsPaceAcrossAWallStep_data() {
        QTest::addColumn<qint64>("stepMs");
        QTest::newRow("no step") << qint64(0);
        QTest::newRow("set back 10 s: the wait would hold 10 s") << qint64(-10000);
        QTest::newRow("set forward 10 min: the wait would end at once") << qint64(600000);
    }
    void steppedWaitKeepsPaceAcrossAWallStep() {
        QFETCH(qint64, stepMs);
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        const qint64 target = clock.monotonicMs() + 500;
        std::atomic<bool> woke{false}, cancel{false};
        std::thread waiter([&] {
            if (clock.waitUntilMonotonic(target, &cancel))
                woke = true;
        });
        const auto joinWaiter = qScopeGuard([&] {
            cancel = true;
            waiter.join();
        });
        clock.setTime(clock.now().addMSecs(stepMs));
        clock.advance(499);
        QTest::qWait(20);
        QVERIFY(!woke.load());
        clock.advance(1);
        QTRY_VERIFY_WITH_TIMEOUT(woke.load(), 5000);
    }

    void waitUntilIsCancelled() {
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        std::atomic<bool> cancel{false};
        bool result = true;
        std::thread waiter(
            [&] { result = clock.waitUntilMonotonic(clock.monotonicMs() + 1000, &cancel); });
        cancel = true;
        waiter.join();
        QVERIFY(!result);
    }

    void simulatedClockRunsAtItsSpeed() {
        const QDateTime start(QDate(2026, 5, 6), QTime(5, 59, 50));
        SimulatedClock clock(start, 100.0);
        QVERIFY(qAbs(clock.nowMs() - start.toMSecsSinceEpoch()) < 1000);
        // 50 real ms are 5 simulated seconds; a loaded machine may oversleep, never undersleep.
        QTest::qSleep(50);
        QVERIFY(clock.nowMs() - start.toMSecsSinceEpoch() >= 5000);
        QCOMPARE(clock.realMsUntilMonotonic(clock.monotonicMs() + 10000) <= 100, true);
    }

    void simulatedTimerTicksInClockTime() {
        SimulatedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)), 50.0);
        ClockTimer t(clock);
        QSignalSpy spy(&t, &ClockTimer::timeout);
        const qint64 t0 = clock.nowMs();
        t.start(1000);
        QVERIFY(spy.wait(2000));
        QVERIFY(clock.nowMs() - t0 >= 1000);
    }

    // Timers keep their distance from now when the clock is set, as real timers do: a periodic
    // tick neither stalls for the length of a step back nor skips ahead after a step forward,
    // and each shot still reads the new wall time.
    void steppedTimersKeepPaceAcrossAWallStep_data() {
        QTest::addColumn<qint64>("stepMs");
        QTest::newRow("set back 10 s") << qint64(-10000);
        QTest::newRow("set back 1 h") << qint64(-3600000);
        QTest::newRow("set forward 10 min") << qint64(600000);
    }
    void steppedTimersKeepPaceAcrossAWallStep() {
        QFETCH(qint64, stepMs);
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        ClockTimer t(clock);
        QList<qint64> shots;
        connect(&t, &ClockTimer::timeout, [&] { shots << clock.nowMs(); });
        const qint64 t0 = clock.nowMs();
        t.start(1000);
        clock.advance(400);
        clock.setTime(clock.now().addMSecs(stepMs));
        clock.advance(599);
        QCOMPARE(shots.size(), 0);
        clock.advance(1);
        QCOMPARE(shots, QList<qint64>{t0 + stepMs + 1000});
        clock.advance(1000);
        QCOMPARE(shots, (QList<qint64>{t0 + stepMs + 1000, t0 + stepMs + 2000}));
    }

    // startAt() names a wall time; a clock set after arming moves the shot with it.
    void startAtAWallTimeAndThenASetClock() {
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        ClockTimer t(clock);
        t.setSingleShot(true);
        QSignalSpy spy(&t, &ClockTimer::timeout);
        t.startAt(clock.nowMs() + 1001);
        clock.setTime(clock.now().addSecs(-10));
        clock.advance(1000);
        QCOMPARE(spy.count(), 0);
        clock.advance(1);
        QCOMPARE(spy.count(), 1);
    }

    // The simulated clock of a rehearsal, set back or forwards: "now" jumps, monotonic time
    // keeps its pace, and a real timer in clock time fires after its interval, not after the
    // step (10 minutes back would hold it 6 real seconds at speed 100; forwards, fire at once).
    void simulatedClockSetKeepsTimersOnPace_data() {
        QTest::addColumn<qint64>("stepMs");
        QTest::newRow("set back 10 min") << qint64(-600000);
        QTest::newRow("set forward 10 min") << qint64(600000);
    }
    void simulatedClockSetKeepsTimersOnPace() {
        QFETCH(qint64, stepMs);
        SimulatedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)), 100.0);
        ClockTimer t(clock);
        QSignalSpy spy(&t, &ClockTimer::timeout);
        const qint64 wall0 = clock.nowMs(), mono0 = clock.monotonicMs();
        t.start(1000);
        clock.setTime(clock.now().addMSecs(stepMs));
        const qint64 jumped = clock.nowMs() - wall0 - (clock.monotonicMs() - mono0);
        QVERIFY2(qAbs(jumped - stepMs) < 100, qPrintable(QString::number(jumped)));
        QVERIFY(spy.wait(5000));
        QVERIFY(clock.monotonicMs() - mono0 >= 1000);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
