// The daily pre-air check on the stepped clock: it runs when the clock passes [Check] DailyAt
// (20:00:00 unless set), checks the next programme day and logs a summary and each problem.
#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "playout/dailycheck.h"
#include "playout/stationfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

// One data-driven test: each row sets the check time and the load time, starts the check on a
// stepped clock, advances it and names the programme day checked, if any.
class TestDailyCheck : public QObject {
    Q_OBJECT
private slots:
    void runsWhenTheClockPassesItsTime_data();
    void runsWhenTheClockPassesItsTime();
};

void TestDailyCheck::runsWhenTheClockPassesItsTime_data() {
    QTest::addColumn<QString>("dailyAt");  // empty: not set
    QTest::addColumn<QString>("loadTime");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("advanceSeconds");
    QTest::addColumn<QString>("checkedDay");  // empty: no check

    // Starting two seconds before 20:00:00 and advancing three crosses the default time, so the
    // check covers the next day.
    QTest::newRow("default 20:00:00")
        << QString() << QString() << "2026-05-06 19:59:58" << 3 << "2026-05-07";
    QTest::newRow("set time") << "07:30:00" << QString() << "2026-05-06 07:29:59" << 2
                              << "2026-05-07";
    QTest::newRow("not reached yet")
        << QString() << QString() << "2026-05-06 19:59:50" << 5 << QString();
    // The start is already past 20:00:00, so that evening's check is skipped and five more seconds
    // find nothing to run.
    QTest::newRow("passed before the start waits for tomorrow")
        << QString() << QString() << "2026-05-06 20:00:01" << 5 << QString();
    // Crossing midnight to 00:00:01 puts the check on the following day, so the next programme day
    // is two days after the start day.
    QTest::newRow("over midnight")
        << "00:00:01" << QString() << "2026-05-06 23:59:59" << 3 << "2026-05-08";
    // At 03:00 the programme day that began at 06:00 yesterday is still on air.
    QTest::newRow("before LoadTime the next day is today")
        << "03:00:00"
        << "06:00:00"
        << "2026-05-06 02:59:59" << 2 << "2026-05-06";
}

void TestDailyCheck::runsWhenTheClockPassesItsTime() {
    QFETCH(QString, dailyAt);
    QFETCH(QString, loadTime);
    QFETCH(QString, start);
    QFETCH(int, advanceSeconds);
    QFETCH(QString, checkedDay);
    StationFixture s;
    s.setDevices({QStringLiteral("(00)虚拟声卡0")}, {QStringLiteral("使用")});
    s.writeSchedule(QStringLiteral("节目表.W01"), 1);  // its one file is missing
    if (!dailyAt.isEmpty())
        s.set(QStringLiteral("Check"), QStringLiteral("DailyAt"), dailyAt);
    if (!loadTime.isEmpty())
        s.set(QStringLiteral("LoadSet"), QStringLiteral("LoadTime"), loadTime);

    SteppedClock clock(QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QStringList log;
    // The check reports through this callback; every message is kept in log for the checks below.
    DailyCheck check(clock, s.path(), [&](const QString& m) { log << m; });
    QSignalSpy finished(&check, &DailyCheck::checkFinished);
    // The check is started first, then the stepped clock is moved past its time, which is what
    // makes it run.
    check.start();
    clock.advance(advanceSeconds * 1000);
    if (checkedDay.isEmpty()) {
        QVERIFY(!check.running());
        QCOMPARE(finished.count(), 0);
        QVERIFY(log.isEmpty());
        return;
    }
    // The finished signal may already have been counted or may come later; the wait allows up to
    // 30 s.
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QCOMPARE(check.latest().day.toString(Qt::ISODate), checkedDay);
    // Exactly two lines: a summary naming the day and the problem count, then one line for the
    // missing file at channel 1, row 1, 06:01:00.
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[0].startsWith(QStringLiteral("播前检查: check of ") + checkedDay),
             qPrintable(log[0]));
    QVERIFY2(log[0].endsWith(QStringLiteral("1 problems")), qPrintable(log[0]));
    QVERIFY2(log[1].contains(QStringLiteral("channel 1, row 1, 06:01:00: missing-file")),
             qPrintable(log[1]));
}

QTEST_GUILESS_MAIN(TestDailyCheck)
#include "test_dailycheck.moc"
