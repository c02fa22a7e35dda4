/*
 * Tests how the playout picks and loads a channel's schedule file. The data-driven test writes
 * empty files into a fresh station's Data folder, derives the programme day from the LoadTime
 * setting and the season from a season table, and checks which file ChooseScheduleFile returns.
 * The other tests drive ScheduleLoader with a SteppedClock, settings, a DeviceTable and a season
 * table. They check the channel fields it fills, the audit gate that blocks unaudited schedules
 * and writes a state word, and the optional ad-merge hook.
 */
#include "adedit/admerge.h"
#include "common/gridfiles.h"
#include "common/stationpaths.h"
#include "playout/devicetable.h"
#include "playout/kavrosettings.h"
#include "playout/schedulechoice.h"
#include "playout/scheduleloader.h"
#include "playout/stationfixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace kavro;

namespace {
// Builds a season table from strings of the form "MM-dd~MM-dd" and takes at most four of them, one
// per row starting at row 1. The start goes in column 1 and the end in column 2. For example,
// index 3 "11-16~03-14" fills row 4 with "11-16" and "03-14". An empty string, or one without '~',
// leaves the end cell empty because value(1) returns an empty string.
GridTable seasons(const QStringList& ranges) {
    GridTable g;
    ShapeSeasonTable(g);
    for (int r = 0; r < ranges.size() && r < 4; ++r) {
        const QStringList se = ranges[r].split(QLatin1Char('~'));
        g.setCell(1, r + 1, se.value(0));
        g.setCell(2, r + 1, se.value(1));
    }
    return g;
}
// Text that does not match the format gives an invalid QDateTime, so every row must spell the full
// date and time.
QDateTime at(const QString& t) {
    return QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

class TestScheduleChoice : public QObject {
    Q_OBJECT
private slots:
    // An empty loadTime means the key is never written. Each name in files becomes an empty file,
    // and its content is never read, only its name. expected is compared with the chosen file's
    // name alone.
    void choosesTheFileByDayAndSeason_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("loadTime");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("useSeason");
        QTest::addColumn<QStringList>("seasonRows");
        QTest::addColumn<QString>("expected");

        // The .W02 suffix matches channel 2, the number passed to ChooseScheduleFile below.
        const QStringList weekAndDefault{"星期三.W02", "节目表.W02"};
        // 2026-05-06 is a Wednesday.
        QTest::newRow("weekday file on its day")
            << "2026-05-06 12:00:00"
            << "06:00:00" << weekAndDefault << false << QStringList{} << "星期三.W02";
        QTest::newRow("default file on other days")
            << "2026-05-07 12:00:00"
            << "06:00:00" << weekAndDefault << false << QStringList{} << "节目表.W02";
        // 05:59:59 on Thursday is before the 06:00:00 LoadTime, so the programme day is still
        // Wednesday and its weekday file wins.
        QTest::newRow("before LoadTime the programme day is yesterday")
            << "2026-05-07 05:59:59"
            << "06:00:00" << weekAndDefault << false << QStringList{} << "星期三.W02";
        QTest::newRow("at LoadTime the programme day is today")
            << "2026-05-07 06:00:00"
            << "06:00:00" << weekAndDefault << false << QStringList{} << "节目表.W02";
        // With no LoadTime key the programme day turns at midnight, so one second past midnight is
        // already Thursday.
        QTest::newRow("missing LoadTime means midnight")
            << "2026-05-07 00:00:01"
            << "" << weekAndDefault << false << QStringList{} << "节目表.W02";
        QTest::newRow("dated file beats month-day file")
            << "2026-05-06 12:00:00"
            << "" << QStringList{"2026-05-06.W02", "05-06.W02", "星期三.W02"} << false
            << QStringList{} << "2026-05-06.W02";
        QTest::newRow("month-day file beats weekday file")
            << "2026-05-06 12:00:00"
            << "" << QStringList{"05-06.W02", "星期三.W02"} << false << QStringList{}
            << "05-06.W02";
        QTest::newRow("dated file of another year is not taken")
            << "2026-05-06 12:00:00"
            << "" << QStringList{"2025-05-06.W02", "节目表.W02"} << false << QStringList{}
            << "节目表.W02";
        QTest::newRow("season file when the season matches")
            << "2026-05-06 12:00:00"
            << "" << QStringList{"夏季节目表.W02", "节目表.W02"} << true
            << QStringList{"03-01~04-30", "05-01~08-31"} << "夏季节目表.W02";
        QTest::newRow("season file ignored while the season table is off")
            << "2026-05-06 12:00:00"
            << "" << QStringList{"夏季节目表.W02", "节目表.W02"} << false
            << QStringList{"03-01~04-30", "05-01~08-31"} << "节目表.W02";
        // Only row 4 is filled. Its start is later in the year than its end, so the season must
        // wrap past 31 December to take in January.
        QTest::newRow("winter across the new year matches in January")
            << "2026-01-10 12:00:00"
            << "" << QStringList{"冬季节目表.W02", "节目表.W02"} << true
            << QStringList{"", "", "", "11-16~03-14"} << "冬季节目表.W02";
        QTest::newRow("winter across the new year matches in December")
            << "2026-12-20 12:00:00"
            << "" << QStringList{"冬季节目表.W02", "节目表.W02"} << true
            << QStringList{"", "", "", "11-16~03-14"} << "冬季节目表.W02";
        // 03-14 is still inside the season and 03-15 is outside, so the end date counts as part of
        // the season.
        QTest::newRow("winter ends the day after its last date")
            << "2026-03-15 12:00:00"
            << "" << QStringList{"冬季节目表.W02", "节目表.W02"} << true
            << QStringList{"", "", "", "11-16~03-14"} << "节目表.W02";
        QTest::newRow("impossible season dates never match")
            << "2026-05-06 12:00:00"
            << "" << QStringList{"春季节目表.W02", "节目表.W02"} << true
            << QStringList{"xx-yy~13-45"} << "节目表.W02";
        // At 03:00 on 1 May with LoadTime 06:00 the programme day is 30 April. The season is still
        // taken from 1 May, so summer applies.
        QTest::newRow("the season follows the calendar date, not the programme day")
            << "2026-05-01 03:00:00"
            << "06:00:00" << QStringList{"夏季节目表.W02", "节目表.W02"} << true
            << QStringList{"", "05-01~08-31"} << "夏季节目表.W02";
        // Even when nothing exists, the returned path names the default file, and found is false,
        // as checked at the end of the test.
        QTest::newRow("no file at all falls back to the default path")
            << "2026-05-06 12:00:00"
            << "" << QStringList{} << false << QStringList{} << "节目表.W02";
    }

    void choosesTheFileByDayAndSeason() {
        QFETCH(QString, now);
        QFETCH(QString, loadTime);
        QFETCH(QStringList, files);
        QFETCH(bool, useSeason);
        QFETCH(QStringList, seasonRows);
        QFETCH(QString, expected);

        // A new fixture for each row keeps files written by one row out of the next.
        test::StationFixture st;
        for (const QString& f : files) {
            QFile file(st.file(QStringLiteral("Data/") + f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (!loadTime.isEmpty())
            st.set("LoadSet", "loadtime", loadTime);  // names match without regard to case
        const int load = KavroSettings(st.ini()).LoadTime();
        const QDateTime t = at(now);
        const QDate day = ProgrammeDay(t, load);
        // The season gets the calendar date t.date(), not day, which is what the row at 03:00 on 1
        // May depends on.
        const QString season = CurrentSeason(seasons(seasonRows), useSeason, t.date());
        const ScheduleChoice c = ChooseScheduleFile(st.file("Data"), 2, day, season);
        QCOMPARE(QFileInfo(c.path).fileName(), expected);
        // Every row that writes files also writes a match, so found must equal "some file was
        // written".
        QCOMPARE(c.found, !files.isEmpty());
    }

    void scheduleInAnotherLetterCaseIsFound() {
        test::StationFixture st;
        QFile f(st.file("Data/节目表.w02"));  // copied from a Windows station
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The last argument resolves a candidate path. FindPathIgnoringCase lets the upper-case
        // ".W02" name match the lower-case file on disk, and the season is empty.
        const ScheduleChoice c =
            ChooseScheduleFile(st.file("Data"), 2, QDate(2026, 5, 6), {},
                               [](const QString& p) { return FindPathIgnoringCase(p); });
        QVERIFY(c.found);
        // The returned path keeps the spelling found on disk, not the spelling that was asked for.
        QCOMPARE(c.path, st.file("Data/节目表.w02"));
    }

    void loaderReadsLoadTimeAndShapesTheSchedule() {
        test::StationFixture st;
        st.set("LoadSet", "LoadTime", "06:00:00");
        st.writeSchedule("星期二.W01", 25, "审核员", 3);  // 17 cells per row
        st.writeSchedule("星期三.W01", 5);
        // One second before the 06:00:00 LoadTime on Wednesday, the programme day is Tuesday, so
        // the Tuesday file must be loaded.
        SteppedClock clock(at("2026-05-06 05:59:59"));
        KavroSettings settings(st.ini());
        DeviceTable devices;
        GridTable seasonTable;
        ShapeSeasonTable(seasonTable);
        ScheduleLoader loader(clock, settings, devices, seasonTable, st.path());
        TChannel c;
        c.number = 1;
        c.usable = true;
        loader.LoadChannelSchedule(c);
        QCOMPARE(QFileInfo(c.scheduleFile).fileName(), QStringLiteral("星期二.W01"));
        // The schedule is cut to 14 columns and its header row is filled in, so the loader shapes
        // the grid after reading it.
        QCOMPARE(c.schedule.colCount(), 14);  // extra cells dropped
        QCOMPARE(c.schedule.cell(1, 0), QStringLiteral("节目类型"));
        QCOMPARE(c.entryCount, 25);
        QCOMPARE(c.timedRows, (QList<int>{1, 11, 21}));
        // The first timed row starts at 06:01:00, which is 6*3600+60 = 21660 seconds past
        // midnight.
        QCOMPARE(c.timedSeconds.first(), 6 * 3600 + 60);
        QCOMPARE(c.label, QStringLiteral(" 频道1 星期二.W01【编辑:编辑员 2026-05-01 10:00:00   "
                                         "审核:审核员 2026-05-01 11:00:00】"));

        // Loading again into the same TChannel replaces the file, the grid and the counts from the
        // previous load.
        clock.advance(1000);  // 06:00:00: Wednesday's programme day begins
        loader.LoadChannelSchedule(c);
        QCOMPARE(QFileInfo(c.scheduleFile).fileName(), QStringLiteral("星期三.W01"));
        QCOMPARE(c.entryCount, 5);
    }

    // Row 0 is left alone as the header. Only rows whose start cell holds a time after trimming
    // enter the timed list.
    void timedListSkipsBlankStartTimes() {
        TChannel c;
        c.schedule = GridTable(14, 4);
        c.schedule.setCell(kColStartTime, 1, QStringLiteral("07:00:00"));
        c.schedule.setCell(kColStartTime, 2, QStringLiteral("   "));
        c.schedule.setCell(kColStartTime, 3, QStringLiteral("24:30:00"));
        BuildTimedEntryList(c);
        QCOMPARE(c.timedRows, (QList<int>{1, 3}));
        // Times past 24:00 are kept, not wrapped: 24:30:00 becomes 86400+1800 = 88200 seconds,
        // which runs into the next calendar day.
        QCOMPARE(c.timedSeconds, (QList<int>{7 * 3600, 24 * 3600 + 1800}));
    }

    // An empty playNoAuditor leaves the key unwritten, which tests the default. state is the word
    // expected in the device table for channel 3.
    void auditGate_data() {
        QTest::addColumn<QString>("playNoAuditor");
        QTest::addColumn<QString>("auditor");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("state");
        QTest::newRow("audited plays") << "NO"
                                       << "审核员" << true << "";
        QTest::newRow("unaudited blocked when not allowed") << "NO"
                                                            << "" << false << "未审核";
        // An auditor made only of blanks is treated the same as no auditor.
        QTest::newRow("auditor of blanks counts as none") << "NO"
                                                          << "  " << false << "未审核";
        QTest::newRow("unaudited plays when allowed") << "YES"
                                                      << "" << true << "";
        QTest::newRow("missing key allows unaudited") << ""
                                                      << "" << true << "";
    }

    void auditGate() {
        QFETCH(QString, playNoAuditor);
        QFETCH(QString, auditor);
        QFETCH(bool, usable);
        QFETCH(QString, state);
        test::StationFixture st;
        if (!playNoAuditor.isEmpty())
            st.set("START", "chkPlayNoAuditor", playNoAuditor);
        st.writeSchedule("节目表.W03", 2, auditor);
        SteppedClock clock(at("2026-05-06 12:00:00"));
        KavroSettings settings(st.ini());
        DeviceTable devices;
        GridTable seasonTable;
        ScheduleLoader loader(clock, settings, devices, seasonTable, st.path());
        TChannel c;
        c.number = 3;
        c.usable = true;
        // Channel 3 matches the .W03 file written above, and the device state is read for that
        // same number.
        loader.LoadChannelSchedule(c);
        QCOMPARE(c.usable, usable);
        QCOMPARE(devices.state(3), state);
        // The entries are still loaded and counted when the audit gate clears usable.
        QCOMPARE(c.entryCount, 2);  // shown even when it may not play
    }

    // No schedule file is written here, and the channel is already unusable with the no-device
    // word. The audit gate must not replace that word with its own.
    void auditGateKeepsTheStrongerStateWord() {
        test::StationFixture st;
        st.set("START", "chkPlayNoAuditor", "NO");
        SteppedClock clock(at("2026-05-06 12:00:00"));
        KavroSettings settings(st.ini());
        DeviceTable devices;
        devices.setState(3, kStateNoDevice);
        GridTable seasonTable;
        ScheduleLoader loader(clock, settings, devices, seasonTable, st.path());
        TChannel c;
        c.number = 3;
        c.usable = false;  // its device is missing
        loader.LoadChannelSchedule(c);
        QCOMPARE(devices.state(3), kStateNoDevice);
    }

    // The loader merges ads into the channels checked for them, the playout's way: a channel
    // left unchecked plays its schedule as written, and tables that cannot be read cost the
    // ads, never the schedule, with one line in the log.
    void adsMergedForCheckedChannels_data() {
        // chkGG holds one flag per channel, with the first character for channel 1. "10000000"
        // checks channel 1 and "01000000" checks only channel 2.
        QTest::addColumn<QString>("chkGG");
        QTest::addColumn<bool>("unreadableTables");
        QTest::addColumn<QString>("firstFile");
        QTest::addColumn<int>("logLines");
        QTest::newRow("checked channel plays its ads") << "10000000" << false << "广告/X.mp3" << 0;
        QTest::newRow("channel not checked plays no ads")
            << "01000000" << false << "音乐/节目表.W01-1.mp3" << 0;
        QTest::newRow("unreadable tables: schedule without ads, one log line")
            << "10000000" << true << "音乐/节目表.W01-1.mp3" << 1;
    }

    void adsMergedForCheckedChannels() {
        QFETCH(QString, chkGG);
        QFETCH(bool, unreadableTables);
        QFETCH(QString, firstFile);
        QFETCH(int, logLines);
        test::StationFixture st;
        st.set("SelGGChl", "chkGG", chkGG);
        st.writeSchedule("节目表.W01", 3);  // row 1 timed at 06:01:00
        AdTables ads;
        // A single ad: level A, every weekday, valid until 2030, placed in slot 1, so it is due on
        // the test's programme day.
        ads.adList.setCell(kAdColFile, 1, QStringLiteral("广告/X.mp3"));
        ads.adList.setCell(kAdColDuration, 1, QStringLiteral("00:00:30"));
        ads.adList.setCell(kAdColEndDate, 1, QStringLiteral("2030-01-01"));
        ads.adList.setCell(kAdColSlots, 1, QStringLiteral("1,"));
        ads.adList.setCell(kAdColLevel, 1, QStringLiteral("A"));
        ads.adList.setCell(kAdColWeekdays, 1, kAdAllWeekdays);
        // Every slot first gets its default time. Then slot 1 is marked as timed at 06:01:00 so it
        // lines up with the schedule's first timed row.
        for (int slot = 1; slot <= kAdSlotCount; ++slot)
            ads.slotTable.setCell(kSlotColTime, slot, DefaultSlotTime(slot));
        ads.slotTable.setCell(kSlotColTimed, 1, kAdMark);
        ads.slotTable.setCell(kSlotColTime, 1, QStringLiteral("06:01:00"));
        ads.rebuildWorkingList();
        SaveAdSlots(ads, st.path(), 1);
        // A directory created at the ad list's file name makes that table unreadable, while the
        // slot table is still saved normally.
        if (unreadableTables)
            QVERIFY(QDir(st.path()).mkpath(AdListFileName(1)));
        else
            SaveAdList(ads, st.path(), 1);

        SteppedClock clock(at("2026-05-06 12:00:00"));
        KavroSettings settings(st.ini());
        DeviceTable devices;
        GridTable seasonTable;
        ScheduleLoader loader(clock, settings, devices, seasonTable, st.path());
        QStringList log;
        // The hook returns false and logs the error text when the merge fails. The loader then
        // keeps the schedule as read.
        loader.mergeAds = [&](TChannel& c) {
            QString error;
            if (MergeChannelAds(c.schedule, st.path(), c.number, c.programmeDay, &error))
                return true;
            log << error;
            return false;
        };
        TChannel c;
        c.number = 1;
        c.usable = true;
        loader.LoadChannelSchedule(c);
        // When ads are merged, the ad file takes row 1, but that row keeps its 06:01:00 start and
        // stays the first timed row, and the header survives.
        QCOMPARE(c.schedule.cell(kColFile, 1), firstFile);
        QCOMPARE(c.schedule.cell(kColStartTime, 1), QStringLiteral("06:01:00"));
        QCOMPARE(c.timedRows.first(), 1);
        QCOMPARE(c.schedule.cell(1, 0), QStringLiteral("节目类型"));
        QCOMPARE(log.size(), logLines);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestScheduleChoice)
#include "test_schedulechoice.moc"
