// The once-a-second housekeeping tick on the stepped clock: the change of programme day with its
// reloads, the run counter, the power-off reasons (running time, time table, "退出时关机"), the
// automatic end time and the login prompt.

#include "common/inifile.h"
#include "playout/historystation.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavro;

namespace {

// A power-off command that only notes that it ran, one line per run.
struct PowerOffScript {
    // Path of the file the script appends to; runs() counts what it finds there.
    QString marker;
    // Writes a two-line shell script and points PowerOffCommand at it, so every run of the
    // configured power-off command appends one line "ran" to the marker instead of switching
    // anything off.
    explicit PowerOffScript(test::StationFixture& st) {
        marker = st.file("poweroff-ran.txt");
        const QString script = st.file("poweroff.sh");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\necho ran >> \"$1\"\n");
        f.close();
        // The marker path is the script's first argument, which the script sees as "$1".
        st.set("SHUTDOWN", "PowerOffCommand", "/bin/sh " + script + " " + marker);
    }
    // Counts the "ran" lines the script has appended; each run of the power-off command adds
    // exactly one.
    int runs() const { return test::ReadGbk(marker).count("ran"); }
};

}  // namespace

class TestHousekeeping : public QObject {
    Q_OBJECT
private slots:
    // LoadTime 06:00:00 moves the programme day: a clock reading before it still belongs to the
    // previous calendar day's programme.
    void programmeDayChangesAtLoadTimeAndEverythingReloads() {
        test::EngineStation s;
        s.st.set("LoadSet", "LoadTime", "06:00:00");
        s.st.set("SHUTDOWN", "chkRcdToFile", "YES");
        // Both weekdays get all eight channel files, so every channel can load on either programme
        // day; %2.2d pads n to two digits, e.g. n = 3 gives "星期三.W03".
        for (int n = 1; n <= 8; ++n) {
            s.st.writeSchedule(QString::asprintf("星期二.W%2.2d", n));
            s.st.writeSchedule(QString::asprintf("星期三.W%2.2d", n));
        }
        // A history file for the new day already holds one record, so after the change the view
        // must show that record as row 1 rather than an empty list.
        QDir().mkpath(s.st.file("Played"));
        QFile old(s.st.file("Played/2026-05-06.His"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(toGbk("   1^^1^^x.mp3^^2026-05-06^^05:00:00^^开始播出^^\r\n"));
        old.close();

        // Wednesday 05:59:58 still plays Tuesday's programme day.
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(5, 59, 58))));
        PlayoutEngine& e = *s.engine;
        QCOMPARE(e.programmeDay(), QDate(2026, 5, 5));
        QVERIFY(e.channel(1).scheduleFile.endsWith(QStringLiteral("星期二.W01")));
        QCOMPARE(e.history().path(), s.st.file("Played/2026-05-05.His"));
        QCOMPARE(e.log().logPath(), s.st.file("操作记录/2026-05-05.TXT"));
        QVERIFY(!e.channel(3).usable);  // no device yet
        s.st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2", "(02)虚拟声卡2"});

        Housekeeping& k = e.housekeeping();
        QSignalSpy changing(&k, &Housekeeping::programmeDayChanging);
        QSignalSpy changed(&k, &Housekeeping::programmeDayChanged);
        QSignalSpy playAll(&k, &Housekeeping::playAllRequested);
        QSignalSpy weekday(&k, &Housekeeping::weekdayChanged);
        QSignalSpy reloaded(&e, &PlayoutEngine::channelChanged);
        // Records the second handed to the scheduler reset and whether tmCheckTime was stopped at
        // that moment, to check both after the tick.
        int lastSecond = 0;
        bool schedulerStoppedThen = false;
        connect(&k, &Housekeeping::schedulerLastSecondReset, this, [&](int second) {
            lastSecond = second;
            schedulerStoppedThen = !e.tmCheckTime().isActive();
        });

        // This tick reports the calendar weekday of Wednesday while the programme day stays
        // Tuesday, since 05:59:59 is still before LoadTime.
        s.advanceSeconds(1);  // tick at 05:59:59
        QCOMPARE(changing.size(), 0);
        QCOMPARE(weekday.size(), 1);
        QCOMPARE(weekday.first().first().toString(), QStringLiteral("星期三"));

        // The first tick at LoadTime changes the day, reloads each channel and reopens the history
        // and operation log under the new date.
        s.advanceSeconds(1);  // tick at 06:00:00
        QCOMPARE(changing.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(e.programmeDay(), QDate(2026, 5, 6));
        // One channelChanged per channel, eight in all.
        QCOMPARE(reloaded.size(), 8);
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(e.channel(n).programmeDay, QDate(2026, 5, 6));
            QVERIFY(e.channel(n).scheduleFile.endsWith(QString::asprintf("星期三.W%2.2d", n)));
        }
        QVERIFY(e.channel(3).usable);  // the device table was read again
        QCOMPARE(e.history().path(), s.st.file("Played/2026-05-06.His"));
        QCOMPARE(e.history().view().cell(kHisColItem, 1), QStringLiteral("x.mp3"));
        QCOMPARE(e.log().logPath(), s.st.file("操作记录/2026-05-06.TXT"));
        // The start-up line stays in the old day's log; the reload lines go into the new one,
        // stamped 06:00:00.
        QVERIFY(test::ReadGbk(s.st.file("操作记录/2026-05-05.TXT"))
                    .contains(QStringLiteral("播出机启动完成!")));
        const QString newLog = test::ReadGbk(s.st.file("操作记录/2026-05-06.TXT"));
        QVERIFY(newLog.contains(QStringLiteral("06:00:00.000:01频道装入节目表:") +
                                s.st.file("Data/星期三.W01")));
        QCOMPARE(playAll.size(), 1);
        // The last second is set to one before LoadTime: 6 × 3600 = 21600 for 06:00:00, minus 1
        // gives 21599.
        QCOMPARE(lastSecond, 6 * 3600 - 1);
        // The scheduler timer is stopped while the last second is reset, and both timers run again
        // afterwards.
        QVERIFY(schedulerStoppedThen);
        QVERIFY(e.tmCheckTime().isActive());
        QVERIFY(e.tmChkDay().isActive());

        // A record now goes to the new day's file; the day changes only once.
        QVERIFY(e.RecordHistory(1, "y.mp3", kActionStart));
        QCOMPARE(e.history().view().cell(kHisColNumber, 2), QStringLiteral("   2"));
        // Later ticks past LoadTime do not change the day a second time.
        s.advanceSeconds(5);
        QCOMPARE(changed.size(), 1);
    }

    // Setting the clock back an hour restarts the run counter on the next tick instead of leaving
    // it at 10.
    void clockSetBackRestartsTheRunCounter() {
        test::EngineStation s;
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        Housekeeping& k = s.engine->housekeeping();
        s.advanceSeconds(10);
        QCOMPARE(k.runSeconds(), 10);
        s.jump(s.clock->now().addSecs(-3600));
        s.advanceSeconds(1);
        QCOMPARE(k.runSeconds(), 0);
        s.advanceSeconds(40);
        QCOMPARE(k.runSeconds(), 40);
        // The stored longest run is the run since the clock was set back.
        s.engine->Shutdown();
        // MaxRunTime written at shutdown is 40, the run since the clock went back, not 10 + 40 =
        // 50.
        QCOMPARE(ReadIniString(s.st.ini(), "SHUTDOWN", "MaxRunTime").toInt(), 40);
    }

    // With a stored longest run of 5 s, runTimeChanged carries the run seconds and whether they
    // beat it: 5 only equals the record (false), 6 beats it (true).
    void longestRunIsShownWhileItIsBeaten() {
        test::EngineStation s;
        s.st.set("SHUTDOWN", "MaxRunTime", "5");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        QSignalSpy run(&s.engine->housekeeping(), &Housekeeping::runTimeChanged);
        s.advanceSeconds(6);
        QCOMPARE(run.size(), 6);
        QCOMPARE(run.at(4), QVariantList({qint64(5), false}));
        QCOMPARE(run.at(5), QVariantList({qint64(6), true}));
    }

    // Each row writes one SHUTTIME.TAB text (number, start, end separated by "^^") and says how
    // often the power-off command must have run.
    void powerOffTimeTable_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("tableOn");
        QTest::addColumn<bool>("shutDownOnExit");
        QTest::addColumn<int>("runs");
        // Started at 22:57:55, the row's start is reached 125 s later, inside the 150 s the test
        // runs.
        QTest::newRow("23:00-23:05 switches off once, at 23:00:00")
            << "001^^23:00:00^^23:05:00^^\r\n"
            << true << false << 1;
        // A timetable power-off with ShutDown on exit also set still runs the command once, not
        // once per reason.
        QTest::newRow("switch-off on exit as well still runs the command once")
            << "001^^23:00:00^^23:05:00^^\r\n"
            << true << true << 1;
        // A row whose start lies after its end matches no time.
        QTest::newRow("inverted row never triggers") << "001^^23:05:00^^23:00:00^^\r\n"
                                                     << true << false << 0;
        // The empty first row ends the walk, so row 002 is never read.
        QTest::newRow("the walk stops at the first empty row")
            << "001^^^^^^\r\n002^^23:00:00^^23:05:00^^\r\n"
            << true << false << 0;
        // A start of "  :  :  " counts as an empty row and also ends the walk.
        QTest::newRow("blank time mask counts as empty")
            << "001^^  :  :  ^^23:05:00^^\r\n002^^23:00:00^^23:05:00^^\r\n"
            << true << false << 0;
        QTest::newRow("timetable switched off") << "001^^23:00:00^^23:05:00^^\r\n"
                                                << false << false << 0;
    }

    // Writes the table in GBK, runs 150 s from 22:57:55, then checks the command runs, the end
    // signal and that the engine stopped exactly when the command ran.
    void powerOffTimeTable() {
        QFETCH(QString, table);
        QFETCH(bool, tableOn);
        QFETCH(bool, shutDownOnExit);
        QFETCH(int, runs);
        test::EngineStation s;
        PowerOffScript script(s.st);
        s.st.set("SHUTDOWN", "AutoShutDown", tableOn ? "YES" : "NO");
        s.st.set("SHUTDOWN", "ShutDown", shutDownOnExit ? "YES" : "NO");
        QFile f(s.st.file("SHUTTIME.TAB"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(toGbk(table));
        f.close();
        // Started well before the row, so the start-up grace is over when it comes.
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(22, 57, 55))));
        QSignalSpy end(&s.engine->housekeeping(), &Housekeeping::endRequested);
        s.advanceSeconds(150);
        QCOMPARE(script.runs(), runs);
        QCOMPARE(s.engine->isRunning(), runs == 0);
        QCOMPARE(end.size(), runs);
        if (runs) {
            QCOMPARE(s.engine->housekeeping().automaticEnd(), AutomaticEnd::TimeTablePowerOff);
            QVERIFY(s.engine->log().operationList().contains(
                QStringLiteral("23:00:00.000:自动定时关机!")));
        }
        // Another minute still inside the row must not run the command again.
        s.advanceSeconds(60);
        QCOMPARE(script.runs(), runs);
    }

    // A computer that starts Kavro at login inside a power-off row would be switched off at
    // every start; the row waits for two minutes of running, with a line saying so.
    void rowCoveringTheStartWaitsTwoMinutes() {
        test::EngineStation s;
        PowerOffScript script(s.st);
        s.st.set("SHUTDOWN", "AutoShutDown", "YES");
        QFile f(s.st.file("SHUTTIME.TAB"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(toGbk("001^^23:00:00^^23:30:00^^\r\n"));
        f.close();
        // 23:10:00 lies inside the 23:00–23:30 row, so the row is due from the very first tick.
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(23, 10, 0))));
        // One second short of the grace: no power-off yet, and the waiting line is logged once,
        // not on every tick.
        s.advanceSeconds(kPowerOffGraceSeconds - 1);
        QCOMPARE(script.runs(), 0);
        QVERIFY(s.engine->isRunning());
        const QStringList list = s.engine->log().operationList();
        QCOMPARE(list.filter(QStringLiteral("启动后2分钟内不关机")).size(), 1);
        // The next tick ends the grace; the log time 23:12:00 is 120 s after the 23:10:00 start.
        s.advanceSeconds(1);
        QCOMPARE(script.runs(), 1);
        QVERIFY(
            s.engine->log().operationList().contains(QStringLiteral("23:12:00.000:自动定时关机!")));
    }

    // ShutDown YES runs nothing while the program is running; the command runs only from
    // Shutdown(), after the exit line is logged.
    void switchOffOnExitRunsTheCommandAfterTheShutdown() {
        test::EngineStation s;
        PowerOffScript script(s.st);
        s.st.set("SHUTDOWN", "ShutDown", "YES");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        s.advanceSeconds(5);
        QCOMPARE(script.runs(), 0);
        s.engine->Shutdown();
        QCOMPARE(script.runs(), 1);
        const QString list = s.engine->log().operationList().join('\n');
        QVERIFY(list.indexOf(QStringLiteral("正常退出播出系统!")) <
                list.indexOf(QStringLiteral("关闭计算机:")));
    }

    // Interval "1" with chkShutAfterATime gives a 60 s running limit: 59 ticks leave the computer
    // on, the 60th runs the command at 12:01:00.
    void runningTimeSwitchesOff() {
        test::EngineStation s;
        PowerOffScript script(s.st);
        s.st.set("SHUTDOWN", "chkShutAfterATime", "YES");
        s.st.set("SHUTDOWN", "Interval", "1");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        s.advanceSeconds(59);
        QCOMPARE(script.runs(), 0);
        s.advanceSeconds(1);
        QCOMPARE(script.runs(), 1);
        QVERIFY(!s.engine->isRunning());
        QVERIFY(s.engine->log().operationList().contains(
            QStringLiteral("12:01:00.000:启动后运行一段时间就关机!")));
    }

    // A command that cannot run still ends the program once, and the failure with the command's
    // path is the last log line.
    void failingPowerOffCommandIsReportedAndTheProgramStillEnds() {
        test::EngineStation s;
        s.st.set("SHUTDOWN", "PowerOffCommand", s.st.file("no-such-command"));
        s.st.set("SHUTDOWN", "chkShutAfterATime", "YES");
        s.st.set("SHUTDOWN", "Interval", "1");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        QSignalSpy end(&s.engine->housekeeping(), &Housekeeping::endRequested);
        s.advanceSeconds(61);
        QCOMPARE(end.size(), 1);
        QVERIFY(s.engine->log().operationList().last().contains(QStringLiteral("关闭计算机失败:") +
                                                                s.st.file("no-such-command")));
    }

    // Each row moves the clock forward by skipSeconds after the 12:00:03 tick and says whether the
    // 12:00:05 end time must still end the program.
    void endTime_data() {
        QTest::addColumn<int>("skipSeconds");  // the clock jumps this far before the end time
        QTest::addColumn<bool>("ends");
        QTest::newRow("exact second") << 0 << true;
        // From 12:00:03 a 3 s jump skips over 12:00:05; the later tick still ends the program.
        QTest::newRow("a busy tick that skipped the second still ends") << 3 << true;
        // A jump of 7200 s lands two hours past 12:00:05, which does not end it.
        QTest::newRow("clock set two hours forward past the time does not end") << 7200 << false;
    }

    // btnAutoClose with tpAutoClose 12:00:05 ends the program at that time; three more seconds
    // after the optional jump give the tick its chance.
    void endTime() {
        QFETCH(int, skipSeconds);
        QFETCH(bool, ends);
        test::EngineStation s;
        PowerOffScript script(s.st);
        s.st.set("SHUTDOWN", "btnAutoClose", "YES");
        s.st.set("LoadSet", "tpAutoClose", "12:00:05");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        QSignalSpy end(&s.engine->housekeeping(), &Housekeeping::endRequested);
        s.advanceSeconds(3.5);  // last tick 12:00:03
        if (skipSeconds)
            s.jump(s.clock->now().addSecs(skipSeconds));
        s.advanceSeconds(3);
        QCOMPARE(end.size(), ends ? 1 : 0);
        QCOMPARE(s.engine->isRunning(), !ends);
        // The end time only ends the program; the power-off command is not run.
        QCOMPARE(script.runs(), 0);  // the computer stays on
        if (ends) {
            QCOMPARE(s.engine->housekeeping().automaticEnd(), AutomaticEnd::EndTime);
            QVERIFY(s.engine->log().operationList().join('\n').contains(
                QStringLiteral(":自动结束程序!")));
        }
    }

    // With chkNeedPassWord set, each tick without a logged-in operator calls promptLogin; the
    // setting is read again on every tick.
    void loginIsAskedEveryTickUntilSomeoneLogsIn() {
        test::EngineStation s;
        s.st.set("SHUTDOWN", "chkNeedPassWord", "YES");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(12, 0))));
        Housekeeping& k = s.engine->housekeeping();
        int asks = 0;
        bool loggedIn = false;
        // Both hooks are replaced by lambdas so the test controls the login state and counts the
        // prompts.
        k.operatorLoggedIn = [&] { return loggedIn; };
        k.promptLogin = [&] { ++asks; };
        s.advanceSeconds(3);
        QCOMPARE(asks, 3);
        loggedIn = true;
        s.advanceSeconds(3);
        QCOMPARE(asks, 3);
        // Clearing the setting while running stops the prompts even though nobody is logged in.
        s.engine->settings().writeBool("SHUTDOWN", "chkNeedPassWord", false);
        loggedIn = false;
        s.advanceSeconds(3);
        QCOMPARE(asks, 3);
    }
};

QTEST_GUILESS_MAIN(TestHousekeeping)
#include "test_housekeeping.moc"
