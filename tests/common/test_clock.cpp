#include "common/clock.h"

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

    void steppedWaitUntilWakesWhenAdvanced() {
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        const qint64 target = clock.nowMs() + 500;
        std::atomic<bool> woke{false};
        std::thread waiter([&] {
            clock.waitUntil(target);
            woke = true;
        });
        clock.advance(499);
        QTest::qWait(20);
        QVERIFY(!woke.load());
        clock.advance(1);
        waiter.join();
        QVERIFY(woke.load());
    }

    void waitUntilIsCancelled() {
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        std::atomic<bool> cancel{false};
        bool result = true;
        std::thread waiter([&] { result = clock.waitUntil(clock.nowMs() + 1000, &cancel); });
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
        QCOMPARE(clock.realMsUntil(clock.nowMs() + 10000) <= 100, true);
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

    void setTimeBackKeepsTimersRelative() {
        SteppedClock clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
        ClockTimer t(clock);
        QSignalSpy spy(&t, &ClockTimer::timeout);
        t.start(1000);
        clock.setTime(QDateTime(QDate(2026, 1, 1), QTime(11, 0)));
        clock.advance(999);
        QCOMPARE(spy.count(), 0);
        clock.advance(1);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
