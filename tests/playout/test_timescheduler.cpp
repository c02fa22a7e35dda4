// Scenario tests of the time scheduler: catching up skipped seconds, the programme day past
// midnight, entries of the same second, the fade-out before a timed entry, time signals, the
// restart that joins an entry in the middle, the countdown, and the tick kept on the second.
#include "playout/scenariofixture.h"

#include "common/textcodec.h"

#include <QTest>

#include <cmath>

using namespace kavro;
using namespace kavro::test;

class TestTimeScheduler : public QObject {
    Q_OBJECT
private slots:
    void tickLandsJustAfterEachSecond_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("next");
        QTest::newRow("on the boundary") << qint64(5000) << qint64(5001);
        QTest::newRow("just after the first shot") << qint64(5001) << qint64(5334);
        QTest::newRow("late first shot") << qint64(5020) << qint64(5334);
        QTest::newRow("after the third shot") << qint64(5667) << qint64(6001);
        QTest::newRow("late third shot still lands after the boundary")
            << qint64(5999) << qint64(6001);
    }
    void tickLandsJustAfterEachSecond() {
        QFETCH(qint64, now);
        QFETCH(qint64, next);
        QCOMPARE(TimeScheduler::NextAlignedTickMs(now), next);
    }

    // A stall of the program (here: the clock jumps 5 s without a tick) must not lose the entry
    // whose second fell into it when strict time is on.
    void strictTimeCatchesUpSkippedSeconds_data() {
        QTest::addColumn<bool>("strict");
        QTest::newRow("strict: the skipped entry starts") << true;
        QTest::newRow("not strict: the skipped entry is lost") << false;
    }
    void strictTimeCatchesUpSkippedSeconds() {
        QFETCH(bool, strict);
        Scenario s(at("2026-05-06 06:59:55.000"), false);
        s.bind(1);
        s.set("SHUTDOWN", "StrictTime", strict ? "YES" : "NO");
        const QString a = s.tone("a.wav", 440, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(6, 59, 57, 500));
        s.clock.setTime(at("2026-05-06 07:00:02.500"));
        s.run(3000);
        const auto started = s.records(1, "开始播出");
        QCOMPARE(started.size(), strict ? 1 : 0);
        if (strict) {
            // Three seconds per clock second are worked off: 06:59:58, 59 and 07:00:00 in the
            // first three ticks after the stall.
            QVERIFY2(started[0].at < at("2026-05-06 07:00:03.600"), qPrintable(timeOf(started[0])));
        }
        QCOMPARE(s.playout().scheduler().lastSecond(), 7 * 3600 + 5);
    }

    void entryAfterMidnightPlaysOnTheNextCalendarDay() {
        Scenario s(at("2026-05-07 01:29:58.000"), false);
        s.bind(1);
        s.set("LoadSet", "LoadTime", "06:00:00");
        const QString a = s.tone("a.wav", 440, 1.0), b = s.tone("b.wav", 660, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "25:30:00", "00:00:01", "关闭"},
                       {kTypeTimedFile, b, "01:30:00", "00:00:01", "关闭"}});
        QVERIFY(s.start());
        QCOMPARE(s.engine->programmeDay(), QDate(2026, 5, 6));
        s.runUntil(QTime(1, 30, 2));
        const auto started = s.records(1, "开始播出");
        QCOMPARE(actions(started), QStringList{"开始播出 a.wav"});
        QCOMPARE(started[0].at.toString("yyyy-MM-dd HH:mm:ss"),
                 QStringLiteral("2026-05-07 01:30:00"));
        // The countdown counts in schedule time too: nothing is left after 25:30:00 ...
        QCOMPARE(s.playout().scheduler().NextTimedEntryText(1).label, QStringLiteral(" 00:00:00"));
    }

    // The change of programme day at LoadTime 00:00:00 comes with the one-second housekeeping
    // tick, whose place in the second (the start time's milliseconds) is independent of the
    // scheduler's tick. Wherever it falls, the new day's 00:00:00 entry starts once, within its
    // second; also when the restart after the change (ForcePlay) looks for what should play.
    void firstSecondOfTheProgrammeDay_data() {
        QTest::addColumn<int>("phaseMs");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("forcePlay");
        for (int phase : {0, 200, 500, 700, 900, 999})
            QTest::addRow("housekeeping at .%03d, strict", phase) << phase << true << false;
        for (int phase : {0, 700, 999})
            QTest::addRow("housekeeping at .%03d, not strict", phase) << phase << false << false;
        for (int phase : {200, 900})
            QTest::addRow("housekeeping at .%03d, restart after the change", phase)
                << phase << true << true;
    }
    void firstSecondOfTheProgrammeDay() {
        QFETCH(int, phaseMs);
        QFETCH(bool, strict);
        QFETCH(bool, forcePlay);
        Scenario s(at("2026-05-06 23:59:53.000").addMSecs(phaseMs));
        s.bind(1);
        s.set("SHUTDOWN", "StrictTime", strict ? "YES" : "NO");
        s.set("SHUTDOWN", "ForcePlay", forcePlay ? "YES" : "NO");
        const QString a = s.tone("a.wav", 440, 10.0);
        const QString b = s.tone("b.wav", 660, 3.0);
        s.schedule(1, {{kTypeTimedFile, a, "23:59:55", "00:00:10", "关闭"},
                       {kTypeTimedFile, b, "00:00:00", "00:00:03", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(0, 0, 2), 20);

        QCOMPARE(s.engine->programmeDay(), QDate(2026, 5, 7));
        const auto started = s.records(1, "开始播出");
        QCOMPARE(actions(started), QStringList({"开始播出 a.wav", "开始播出 b.wav"}));
        QVERIFY2(started[1].at < at("2026-05-07 00:00:01.000"), qPrintable(timeOf(started[1])));
        QCOMPARE(qRound(s.hzAt(s.air(1), at("2026-05-07 00:00:01.200")) / 10), 66);
    }

    // Without the automatic reload the schedules loaded at the start play again every day, and
    // every record stays in the files of the first programme day.
    void withoutAutomaticReloadTheScheduleRepeatsDaily_data() {
        QTest::addColumn<QString>("loadTime");
        QTest::addColumn<QString>("startAt");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("firstDay");  // the programme day of the start
        QTest::newRow("LoadTime 00:00:00, entry at midnight") << "00:00:00"
                                                              << "2026-05-06 23:59:58.000"
                                                              << "00:00:00"
                                                              << "2026-05-06";
        QTest::newRow("LoadTime 06:00:00, started before it, entry at the boundary")
            << "06:00:00"
            << "2026-05-07 05:59:58.000"
            << "06:00:00"
            << "2026-05-06";
        QTest::newRow("LoadTime 06:00:00, entry after midnight (25:00:00)")
            << "06:00:00"
            << "2026-05-07 00:59:58.000"
            << "25:00:00"
            << "2026-05-06";
    }
    void withoutAutomaticReloadTheScheduleRepeatsDaily() {
        QFETCH(QString, loadTime);
        QFETCH(QString, startAt);
        QFETCH(QString, entry);
        QFETCH(QString, firstDay);
        Scenario s(at(startAt.toLatin1().constData()), false);
        s.bind(1);
        s.set("SHUTDOWN", "AutoLoadJM", "NO");
        s.set("LoadSet", "LoadTime", loadTime);
        const QString a = s.tone("a.wav", 440, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, entry, "00:00:01", "关闭"}});
        QVERIFY(s.start());
        const QTime due = QTime::fromString(entry).isValid()
                              ? QTime::fromString(entry)
                              : QTime(0, 0).addSecs(TimeToSeconds(entry) - 86400);
        // Three days: the first due second, then the same second a day and two days later,
        // reached by setting the clock (the scheduler takes a jump of a day at once).
        for (int day = 0; day < 3; ++day) {
            if (day > 0)
                s.clock.setTime(s.clock.now().addDays(1).addSecs(-4));
            s.runUntil(due.addSecs(2), 50);
        }
        const auto started = s.records(1, "开始播出");
        QCOMPARE(started.size(), 3);
        for (int day = 0; day < 3; ++day)
            QCOMPARE(started[day].at.toString("HH:mm:ss"), due.toString("HH:mm:ss"));
        QCOMPARE(started[2].at.date().toString(Qt::ISODate),
                 QDate::fromString(firstDay, Qt::ISODate).addDays(3).toString(Qt::ISODate));
        QCOMPARE(s.engine->programmeDay(), QDate::fromString(firstDay, Qt::ISODate));
        QCOMPARE(s.engine->history().path(),
                 s.st.file(QStringLiteral("Played/") + firstDay + QStringLiteral(".His")));
        QCOMPARE(s.engine->log().logPath(),
                 s.st.file(QStringLiteral("操作记录/") + firstDay + QStringLiteral(".TXT")));
    }

    void countdownToTheNextTimedEntry() {
        Scenario s(at("2026-05-06 23:00:00.000"), false);
        s.bind(1);
        s.set("LoadSet", "LoadTime", "06:00:00");
        const QString a = s.tone("a.wav", 440, 1.0);
        s.set("START", "chkDDSB", "NO");
        s.schedule(1, {{kTypeTimedFile, a, "22:00:00"},
                       {kTypeDevice, "灯光", "23:10:00"},
                       {kTypeTimedFile, a, "25:30:00"}});
        QVERIFY(s.start());
        const NextTimedEntry next = s.playout().scheduler().NextTimedEntryText(1);
        QCOMPARE(next.label, QStringLiteral(" 25:30:00"));
        QCOMPARE(next.secondsLeft, 2 * 3600 + 1800);
        s.engine->settings().writeBool("START", "chkDDSB", true);
        QCOMPARE(s.playout().scheduler().NextTimedEntryText(1).label, QStringLiteral(" 23:10:00"));
    }

    void entriesOfTheSameSecond_data() {
        QTest::addColumn<bool>("sameTime");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<int>("heardHz");
        QTest::newRow("same time on: both in row order, the later plays")
            << true << QStringList{"开始播出 a.wav", "开始播出 b.wav"} << 660;
        QTest::newRow("same time off: only the first")
            << false << QStringList{"开始播出 a.wav"} << 440;
    }
    void entriesOfTheSameSecond() {
        QFETCH(bool, sameTime);
        QFETCH(QStringList, started);
        QFETCH(int, heardHz);
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        s.set("SHUTDOWN", "chkSameTime", sameTime ? "YES" : "NO");
        const QString a = s.tone("a.wav", 440, 2.0), b = s.tone("b.wav", 660, 2.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:02", "关闭"},
                       {kTypeTimedFile, b, "07:00:00", "00:00:02", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 1));
        QCOMPARE(actions(s.records(1, "开始播出")), started);
        QCOMPARE(qRound(s.hzAt(s.air(1), at("2026-05-06 07:00:00.700")) / 10), heardHz / 10);
    }

    void fadeOutBeforeATimedEntry_data() {
        QTest::addColumn<QString>("nextType");
        QTest::addColumn<bool>("fades");
        QTest::newRow("timed file play fades the programme out") << kTypeTimedFile << true;
        QTest::newRow("timed file insert fades it too") << kTypeTimedFileInsert << true;
        QTest::newRow("no fade before a timed relay insert") << kTypeTimedRelayInsert << false;
        QTest::newRow("no fade before a device entry, which leaves the programme on")
            << kTypeDevice << false;
    }
    void fadeOutBeforeATimedEntry() {
        QFETCH(QString, nextType);
        QFETCH(bool, fades);
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        s.set("SHUTDOWN", "spFadeOut", "3");
        const QString a = s.tone("a.wav", 440, 10.0), b = s.tone("b.wav", 660, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:10", "关闭"},
                       {nextType, b, "07:00:06", "00:00:01"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 6));
        const Wav w = s.air(1);
        const double before = s.levelAt(w, at("2026-05-06 07:00:02.500"));
        const double late = s.levelAt(w, at("2026-05-06 07:00:05.800"));
        QVERIFY(before > 0.3);
        if (fades) {
            // 3 s from 07:00:03 down to -50 dB.
            QVERIFY2(late < before * 0.05, qPrintable(QString::number(late / before)));
            QVERIFY(s.logged(QStringLiteral("频道1,定时节目播出前，淡出开始")));
        } else {
            QVERIFY2(late > before * 0.8, qPrintable(QString::number(late / before)));
        }
    }

    void timeSignalDueAtItsLead_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("file");
        QTest::newRow("08:00:00 lead 5 at 07:59:55") << 17 << 5 << 7 * 3600 + 3595 << "08点整.Wav";
        QTest::newRow("00:00:00 lead 5 at 23:59:55") << 1 << 5 << 86395 << "00点整.Wav";
        QTest::newRow("23:30:00 lead 0") << 48 << 0 << 23 * 3600 + 1800 << "23点30.Wav";
    }
    void timeSignalDueAtItsLead() {
        QFETCH(int, row);
        QFETCH(int, lead);
        QFETCH(int, second);
        QFETCH(QString, file);
        Scenario s(at("2026-05-06 06:00:00.000"), false);
        QVERIFY(s.start());
        TimeSignals& ts = s.playout().timeSignals();
        ts.btnClockNoneClick();
        ts.ToggleRow(row);
        ts.sgBS().setCell(2, row, QStringLiteral(" %1").arg(lead));
        ts.btnSaveBSClick();
        QCOMPARE(QFileInfo(ts.TimeSignalDue(second)).fileName(), file);
        QVERIFY(ts.TimeSignalDue(second + 1).isEmpty());
        // Saved and read back.
        ts.LoadTimeSignalTable();
        QCOMPARE(QFileInfo(ts.TimeSignalDue(second)).fileName(), file);
        QCOMPARE(ts.sgBS().cell(1, row), QStringLiteral("√"));
        QCOMPARE(ts.sgBS().cell(1, row == 1 ? 2 : 1), QStringLiteral("ㄨ"));
    }

    // The 08:00 signal with lead 5 over a programme: mixed (programme turned down beneath it,
    // not delayed) or paused (programme silent during it and one second late at its end); a
    // missing signal file leaves the programme alone.
    void timeSignalMixedPausedOrMissing_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("hzDuringSignal");
        QTest::newRow("mixed") << "mixed" << 0 << 0;
        QTest::newRow("paused") << "paused" << 1000 << 1000;
        QTest::newRow("missing file") << "missing" << 0 << 440;
    }
    void timeSignalMixedPausedOrMissing() {
        QFETCH(QString, mode);
        QFETCH(int, delayMs);
        QFETCH(int, hzDuringSignal);
        Scenario s(at("2026-05-06 07:59:48.000"));
        s.bind(2);
        s.set("Clock", "rbMixedPlay", mode == "paused" ? "NO" : "YES");
        s.set("SelObject", "chkChl", "11000000");
        const QString a = s.tone("a.wav", 440, 10.0);
        if (mode != "missing")
            makeTone(s.st.file("报时文件/08点整.Wav"), 1000, 1.0, 0.5);
        GridTable bs(3, 49);
        for (int r = 1; r <= 48; ++r)
            bs.setCell(1, r, r == 17 ? QStringLiteral("√") : QStringLiteral("ㄨ"));
        bs.setCell(2, 17, QStringLiteral("5"));
        SaveGridToIni(s.st.ini(), QStringLiteral("BS"), bs);
        s.schedule(1, {{kTypeTimedFile, a, "07:59:50", "00:00:10", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(8, 0, 3));

        const auto signal1 = s.records(1, "报时");
        const auto signal2 = s.records(2, "报时");
        QCOMPARE(signal1.size(), mode == "missing" ? 0 : 1);
        QCOMPARE(signal2.size(), signal1.size());  // both checked channels, together
        if (!signal1.isEmpty())
            QCOMPARE(signal1[0].at.toString("HH:mm:ss"), QStringLiteral("07:59:55"));
        else
            QVERIFY(s.logged(QStringLiteral("报时文件无法播出,跳过本次报时:")));
        const auto end = s.records(1, "播出完毕").value(0);
        QVERIFY2(qAbs(at("2026-05-06 08:00:00.000").addMSecs(delayMs).msecsTo(end.at)) < 150,
                 qPrintable(timeOf(end)));
        const Wav w = s.air(1);
        if (hzDuringSignal)
            QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:59:55.400")) / 10), hzDuringSignal / 10);
        // After the signal the programme is back at its volume (2 s fade).
        QVERIFY(s.levelAt(w, at("2026-05-06 07:59:59.000")) > 0.4);
        // Channel 2 had nothing playing: only the signal is heard there.
        if (mode != "missing")
            QCOMPARE(qRound(s.hzAt(s.air(2), at("2026-05-06 07:59:55.400")) / 10), 100);
    }

    // The 08:00 signal (lead 0, 1 s) over a programme that is still fading in, or one the
    // operator paused. After the signal the programme is back at the level it is meant to
    // have (its volume cell, tbFreeVol for filler), not at the level the fade had reached when
    // the signal began; an operator's pause outlives the signal.
    void timeSignalEndsAtTheProgrammesOwnLevel_data() {
        QTest::addColumn<QString>("entryStart");  // empty: filler music from the start-up
        QTest::addColumn<QString>("volumeCell");
        QTest::addColumn<bool>("mixed");
        // "before": paused at 07:59:58; "during": paused at 08:00:00.500, resumed at 08:00:02.
        QTest::addColumn<QString>("operatorPause");
        QTest::addColumn<double>("level");  // amplitude at 08:00:04 (tone at 0.5)
        const double full = 0.5;
        QTest::newRow("signal in the entry's first tick") << "08:00:00"
                                                          << "5000" << true << "" << full;
        QTest::newRow("signal during the fade-in") << "07:59:59"
                                                   << "5000" << true << "" << full;
        QTest::newRow("signal during the fade-in of an entry at volume 2500")
            << "07:59:59"
            << "2500" << true << "" << full * std::pow(10.0, -25.0 / 20);
        QTest::newRow("signal during the fade-in of filler music (tbFreeVol -2000)")
            << ""
            << "5000" << true << "" << full * std::pow(10.0, -20.0 / 20);
        QTest::newRow("pausing signal in the entry's first tick") << "08:00:00"
                                                                  << "5000" << false << "" << full;
        QTest::newRow("operator's pause outlives a mixed signal")
            << "07:59:51"
            << "5000" << true << "before" << 0.0;
        QTest::newRow("operator's pause outlives a pausing signal")
            << "07:59:51"
            << "5000" << false << "before" << 0.0;
        QTest::newRow("operator pauses during a mixed signal and resumes after it")
            << "07:59:51"
            << "5000" << true << "during" << full;
    }
    void timeSignalEndsAtTheProgrammesOwnLevel() {
        QFETCH(QString, entryStart);
        QFETCH(QString, volumeCell);
        QFETCH(bool, mixed);
        QFETCH(QString, operatorPause);
        QFETCH(double, level);
        const bool filler = entryStart.isEmpty();
        Scenario s(filler ? at("2026-05-06 07:59:59.500") : at("2026-05-06 07:59:50.000"));
        s.bind(1);
        s.set("SHUTDOWN", "spFadeIn", "2");
        s.set("Clock", "rbMixedPlay", mixed ? "YES" : "NO");
        s.set("Clock", "chkDecVol", "YES");
        s.set("SelObject", "chkChl", "10000000");
        s.set("START", "chkPlayFree", filler ? "YES" : "NO");
        makeTone(s.st.file("报时文件/08点整.Wav"), 1000, 1.0, 0.5);
        GridTable bs(3, 49);
        for (int r = 1; r <= 48; ++r)
            bs.setCell(1, r, r == 17 ? QStringLiteral("√") : QStringLiteral("ㄨ"));
        bs.setCell(2, 17, QStringLiteral("0"));
        SaveGridToIni(s.st.ini(), QStringLiteral("BS"), bs);
        const QString a = s.tone("a.wav", 440, 20.0);
        s.tone("f1.wav", 440, 20.0);
        QFile list(s.st.file("空闲音乐.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(toGbk("   1^^音乐/f1.wav^^\r\n"));
        list.close();
        if (filler)
            s.schedule(1, {{kTypeTimedFile, a, "09:00:00", "00:00:20", "关闭"}});
        else
            s.schedule(1, {{kTypeTimedFile, a, entryStart, "00:00:20", "关闭", {}, volumeCell}});
        QVERIFY(s.start());
        EntryPlayer& e = s.playout().entries();
        if (operatorPause == "before") {
            s.runUntil(QTime(7, 59, 58));
            e.buttonPauseClick(1);
        } else if (operatorPause == "during") {
            s.runUntil(QTime(8, 0, 0, 500));
            e.buttonPauseClick(1);
            s.runUntil(QTime(8, 0, 2));
            e.btnRePlayClick(1);
        }
        s.runUntil(QTime(8, 0, 5), 20);

        QCOMPARE(s.records(1, "报时").size(), 1);
        const Wav w = s.air(1);
        // The signal (1000 Hz) is over at 08:00:01 and the programme back 2 s later.
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 08:00:04.000"))), level > 0 ? 440 : 0);
        const double got = s.levelAt(w, at("2026-05-06 08:00:04.000"));
        QVERIFY2(qAbs(got - level) <= 0.2 * level + 0.001,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(got).arg(level)));
        // After the signal, before the resume, the programme still waits for the operator.
        if (operatorPause == "during")
            QCOMPARE(s.hzAt(w, at("2026-05-06 08:00:01.500")), 0.0);
        if (operatorPause == "before") {
            QCOMPARE(s.engine->channel(1).players[kProgrammePlayer]->State(), csPaused);
            QCOMPARE(s.records(1, "恢复播出").size(), 0);
        }
    }

    // Started at 07:00:10 with the restart at start-up: the entry due since 07:00:00 joins at
    // the place it would have reached (the restart looks two seconds back), or from its start.
    void restartJoinsTheEntryInTheMiddle_data() {
        QTest::addColumn<bool>("lastPos");
        QTest::addColumn<QString>("end");
        QTest::newRow("chkLastPosPlay on") << true << "07:00:22";
        QTest::newRow("chkLastPosPlay off") << false << "07:00:30";
    }
    void restartJoinsTheEntryInTheMiddle() {
        QFETCH(bool, lastPos);
        QFETCH(QString, end);
        Scenario s(at("2026-05-06 07:00:10.000"), false);
        s.bind(1);
        s.set("START", "chkLastPosPlay", lastPos ? "YES" : "NO");
        const QString a = s.tone("a.wav", 440, 20.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:20", "关闭"}});
        QVERIFY(s.start());
        QCOMPARE(actions(s.records(1)), QStringList{"开始播出 a.wav"});
        s.runUntil(QTime(7, 0, 32), 50);
        const auto done = s.records(1, "播出完毕");
        QCOMPARE(done.size(), 1);
        const QDateTime expected = QDateTime(QDate(2026, 5, 6), QTime::fromString(end));
        QVERIFY2(qAbs(expected.msecsTo(done[0].at)) < 200, qPrintable(timeOf(done[0])));
    }
};

QTEST_GUILESS_MAIN(TestTimeScheduler)
#include "test_timescheduler.moc"
