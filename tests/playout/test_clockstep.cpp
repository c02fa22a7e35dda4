// Scenario tests of a wall clock that is set while a channel plays (the network time service
// correcting it, an operator setting it): the audio keeps its pace without a gap or a burst, ends
// of play still come, and the timed entries follow the scheduler's rules for a clock that jumps.
#include "playout/scenariofixture.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestClockStep : public QObject {
    Q_OBJECT
private slots:
    // Channel 1 on a recording virtual device; the clock starts at 06:59:58 and is set back 10 s
    // while a plays, then forwards 10 minutes while b plays:
    //   run 0 s  06:59:58  start
    //   run 2 s  07:00:00  a (440 Hz, 30 s) starts
    //   run 10 s 07:00:08  e (1 s) starts on channel 2
    //   run 15 s 07:00:13  set back to 07:00:03; the scheduler waits until 07:00:13 comes
    //   run 32 s 07:00:20  a ends
    //   run 34 s 07:00:22  b (660 Hz, 5 s) starts
    //   run 36 s 07:00:24  set forward to 07:10:24; d at 07:05:00 falls into the jump
    //   run 39 s 07:10:27  b ends
    //   run 40 s 07:10:28  c (880 Hz, 3 s) starts; it ends at run 43 s
    void playoutKeepsItsPaceWhenTheClockIsSet() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(2);
        const QString a = s.tone("a.wav", 440, 30.0), b = s.tone("b.wav", 660, 5.0),
                      c = s.tone("c.wav", 880, 3.0), d = s.tone("d.wav", 1000, 3.0),
                      e = s.tone("e.wav", 1200, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:30", "关闭"},
                       {kTypeTimedFile, b, "07:00:22", "00:00:05", "关闭"},
                       {kTypeTimedFile, d, "07:05:00", "00:00:03", "关闭"},
                       {kTypeTimedFile, c, "07:10:28", "00:00:03", "关闭"}});
        s.schedule(2, {{kTypeTimedFile, e, "07:00:08", "00:00:01", "关闭"}});
        QVERIFY(s.start());
        qint64 ran = 0;
        const auto runTo = [&](qint64 runMs) {
            s.run(runMs - ran);
            ran = runMs;
        };
        runTo(15000);
        s.clock.setTime(at("2026-05-06 07:00:03.000"));
        // The seconds that come again are not handed out twice.
        runTo(15500);
        QCOMPARE(s.playout().scheduler().lastSecond(), 7 * 3600 + 12);
        runTo(36000);
        s.clock.setTime(at("2026-05-06 07:10:24.000"));
        // So is a jump forwards of 120 s or more: the seconds jumped over are not worked off.
        runTo(36500);
        QCOMPARE(s.playout().scheduler().lastSecond(), 7 * 3600 + 10 * 60 + 24);
        runTo(45000);

        QCOMPARE(actions(s.records(1)),
                 QStringList({"开始播出 a.wav", "播出完毕 a.wav", "开始播出 b.wav",
                              "播出完毕 b.wav", "开始播出 c.wav", "播出完毕 c.wav"}));
        const auto started = s.records(1, "开始播出"), ended = s.records(1, "播出完毕");
        QCOMPARE(timeOf(started[0]).left(8), QStringLiteral("07:00:00"));
        QCOMPARE(timeOf(started[1]).left(8), QStringLiteral("07:00:22"));
        QCOMPARE(timeOf(started[2]).left(8), QStringLiteral("07:10:28"));
        // Each end comes after the entry's own length in run time, not after the step.
        const QList<QDateTime> endsDue{at("2026-05-06 07:00:20.000"), at("2026-05-06 07:10:27.000"),
                                       at("2026-05-06 07:10:31.000")};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(endsDue[i].msecsTo(ended[i].at)) < 150, qPrintable(timeOf(ended[i])));
        QCOMPARE(s.engine->channel(1).mixer->Underruns(), std::uint64_t(0));
        QCOMPARE(actions(s.records(2, "开始播出")), QStringList{"开始播出 e.wav"});
        QCOMPARE(s.playout().scheduler().lastSecond(), 7 * 3600 + 10 * 60 + 32);

        // The air-check is judged in run time: it holds exactly the 45 s that passed (no 10 s
        // hole, no 10 minute burst), with each tone where its entry played.
        const Wav w = s.air(1);
        QVERIFY2(qAbs(w.frames() - std::int64_t(45) * 44100) < 44100 / 10,
                 qPrintable(QString::number(w.frames())));
        const auto hz = [&](qint64 runMs) {
            return qRound(s.hzAt(w, QDateTime::fromMSecsSinceEpoch(s.startMs + runMs)) / 10);
        };
        for (qint64 t = 2500; t <= 31500; t += 500)
            QVERIFY2(hz(t) == 44, qPrintable(QStringLiteral("a not heard at run %1 ms").arg(t)));
        for (qint64 t = 34500; t <= 38500; t += 500)
            QVERIFY2(hz(t) == 66, qPrintable(QStringLiteral("b not heard at run %1 ms").arg(t)));
        for (qint64 t = 40500; t <= 42500; t += 500)
            QVERIFY2(hz(t) == 88, qPrintable(QStringLiteral("c not heard at run %1 ms").arg(t)));
    }

    // A clock set back a little holds the scheduler until it is past the last second handled,
    // so no entry starts twice; a larger set back is a change of the clock, taken at once.
    void clockSetBack_data() {
        QTest::addColumn<int>("backSeconds");
        QTest::addColumn<int>("lastSecondAfter");
        QTest::addColumn<int>("startsOfE");
        QTest::newRow("10 s: held, the entry of a repeated second starts once")
            << 10 << 7 * 3600 + 5 << 1;
        QTest::newRow("119 s: still held") << 119 << 7 * 3600 + 5 << 1;
        QTest::newRow("120 s: a change of the clock, taken at once; its seconds come again")
            << 120 << 7 * 3600 + 5 - 120 << 2;
    }
    void clockSetBack() {
        QFETCH(int, backSeconds);
        QFETCH(int, lastSecondAfter);
        QFETCH(int, startsOfE);
        Scenario s(at("2026-05-06 06:59:58.000"), false);
        s.bind(1);
        const QString e = s.tone("e.wav", 1200, 1.0);
        s.schedule(1, {{kTypeTimedFile, e, "07:00:02", "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 5, 500));
        s.clock.setTime(s.clock.now().addSecs(-backSeconds));
        s.run(500);
        QCOMPARE(s.playout().scheduler().lastSecond(), lastSecondAfter);
        // Until the clock is back at 07:00:06.5, with 07:00:02 in between.
        s.run(qint64(backSeconds) * 1000 + 500, 100);
        QCOMPARE(s.records(1, "开始播出").size(), startsOfE);
        QCOMPARE(s.playout().scheduler().lastSecond(), 7 * 3600 + 6);
    }
};

QTEST_GUILESS_MAIN(TestClockStep)
#include "test_clockstep.moc"
