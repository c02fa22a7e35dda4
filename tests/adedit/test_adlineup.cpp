// Slot line-ups built from ad lists made in code: order by level then list order, weekday and
// end-date filters, slots named in several ways, and the total duration.

#include "adedit/adtables.h"

#include <QTest>

using namespace kavro;

namespace {

// One ad row as "file|duration|end date|slots|level|weekdays".
GridTable AdListOf(const QStringList& rows) {
    // The grid always has at least two rows, so an empty row list still yields one blank data row
    // below the header row 0; ads go in from row 1 on.
    GridTable grid(kAdListColumns, qMax(2, static_cast<int>(rows.size()) + 1));
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(u'|');
        // The c + 1 bound stops at the grid's column count. Fields past the sixth are dropped by
        // the check below, because kColumns has only six targets.
        for (int c = 0; c < f.size() && c + 1 < kAdListColumns; ++c) {
            // Fields map to columns 1 (file), 2, 3, 5, 6, 7; the advertiser stays empty.
            static constexpr int kColumns[] = {kAdColFile,  kAdColDuration, kAdColEndDate,
                                               kAdColSlots, kAdColLevel,    kAdColWeekdays};
            if (c < 6)
                grid.setCell(kColumns[c], i + 1, f[c]);
        }
    }
    return grid;
}

// Collects the file names in play order, so one QCOMPARE checks both which ads are in the line-up
// and their sequence.
QStringList FilesOf(const AdLineUp& lineUp) {
    QStringList files;
    for (const AdEntry& e : lineUp.entries)
        files << e.file;
    return files;
}

// The dated cases put end dates one day before, on and after this date.
const QDate kToday(2026, 3, 10);  // a Tuesday

}  // namespace

// Each data row builds an ad list and asks for one slot's line-up under a weekday and an optional
// day. It then checks the files in play order and the total formatted as hh:mm:ss.
class TestAdLineUp : public QObject {
    Q_OBJECT
private slots:
    // A weekday of 0 means no weekday filter, and a null activeOn means end dates are not checked,
    // as the cases below rely on.
    void lineUp_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<QDate>("activeOn");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("total");

        // Defaults of every weekday and a far end date, so each row restricts only what its case
        // is about.
        const QString all = kAdAllWeekdays;
        const QString end = QStringLiteral("2030-01-01");
        // A null argument picks the default, while an explicit "" keeps the field empty. That is
        // how the empty weekday list and empty end date cases differ from rows that simply omit
        // them. The default duration of 30 seconds makes each expected total 30 seconds times the
        // number of ads.
        auto row = [&](const QString& file, const QString& slotList, const QString& level,
                       const QString& weekdays = QString(), const QString& date = QString(),
                       const QString& duration = QStringLiteral("00:00:30")) {
            return QStringList{file,     duration, date.isNull() ? end : date,
                               slotList, level,    weekdays.isNull() ? all : weekdays}
                .join(u'|');
        };

        // Y has level A and goes first; X and Z share level B and keep their list order. Three ads
        // at 30 s give 00:01:30.
        QTest::newRow("level A plays before B, list order kept within a level")
            << QStringList{row("X", "5,", "B"), row("Y", "5,", "A"), row("Z", "5,", "B")} << 5 << 0
            << QDate() << QStringList{"Y", "X", "Z"} << "00:01:30";
        // Seven ads at 30 s each give 210 s, shown as 00:03:30.
        QTest::newRow("all seven levels in order whatever the list order")
            << QStringList{row("g", "1,", "G"), row("c", "1,", "C"), row("f", "1,", "F"),
                           row("a", "1,", "A"), row("e", "1,", "E"), row("d", "1,", "D"),
                           row("b", "1,", "B")}
            << 1 << 0 << QDate() << QStringList{"a", "b", "c", "d", "e", "f", "g"} << "00:03:30";
        // Levels are matched exactly: lower-case b and " B" with a leading blank are dropped along
        // with H and empty, so only C remains.
        QTest::newRow("level outside A-G (H, empty, lower case, blank) never plays")
            << QStringList{row("h", "5,", "H"), row("none", "5,", ""), row("lower", "5,", "b"),
                           row("blank", "5,", " B"), row("ok", "5,", "C")}
            << 5 << 0 << QDate() << QStringList{"ok"} << "00:00:30";
        QTest::newRow("weekday list 1,2, is due Monday")
            << QStringList{row("mt", "5,", "B", "1,2,"), row("we", "5,", "B", "3,")} << 5 << 1
            << QDate() << QStringList{"mt"} << "00:00:30";
        QTest::newRow("weekday list 1,2, is due Tuesday")
            << QStringList{row("mt", "5,", "B", "1,2,"), row("we", "5,", "B", "3,")} << 5 << 2
            << QDate() << QStringList{"mt"} << "00:00:30";
        QTest::newRow("weekday list 1,2, is not due Wednesday")
            << QStringList{row("mt", "5,", "B", "1,2,"), row("we", "5,", "B", "3,")} << 5 << 3
            << QDate() << QStringList{"we"} << "00:00:30";
        // With weekday 7 asked, an ad whose weekday list is empty is left out, and an empty
        // line-up totals 00:00:00.
        QTest::newRow("empty weekday list is never due")
            << QStringList{row("none", "5,", "B", "")} << 5 << 7 << QDate() << QStringList{}
            << "00:00:00";
        // Weekday 0 applies no weekday check, so even the ad with an empty weekday list appears: 2
        // × 30 s = 00:01:00.
        QTest::newRow("without a weekday every ad of the slot is shown")
            << QStringList{row("none", "5,", "B", ""), row("sun", "5,", "B", "7,")} << 5 << 0
            << QDate() << QStringList{"none", "sun"} << "00:01:00";
        // The 0 and 8 entries are ignored, but the 7 in the same list still makes "sun" due on day
        // 7.
        QTest::newRow("weekdays 0 and 8 name no day")
            << QStringList{row("bad", "5,", "B", "0,8,"), row("sun", "5,", "B", "0,7,8,")} << 5 << 7
            << QDate() << QStringList{"sun"} << "00:00:30";
        // Weekdays are compared as whole numbers between commas, not by searching for the text
        // "1,".
        QTest::newRow("weekday 11 is not Monday although it contains 1,")
            << QStringList{row("eleven", "5,", "B", "11,")} << 5 << 1 << QDate() << QStringList{}
            << "00:00:00";
        QTest::newRow("weekday list without its last comma still names its last day")
            << QStringList{row("tue", "5,", "B", "1,2")} << 5 << 2 << QDate() << QStringList{"tue"}
            << "00:00:30";

        // Six end-date forms: the day before, the day itself, the day after, empty, an impossible
        // month and day, and a form without leading zeros.
        const QStringList dated{row("yesterday", "5,", "B", all, "2026-03-09"),
                                row("today", "5,", "B", all, "2026-03-10"),
                                row("tomorrow", "5,", "B", all, "2026-03-11"),
                                row("no end", "5,", "B", all, ""),
                                row("not a date", "5,", "B", all, "2026-13-45"),
                                row("short form", "5,", "B", all, "2026-3-9")};
        // Against kToday, yesterday's ad is out and an end date equal to the day is kept. The
        // expected list also shows that the empty and short-form end dates drop out, while the
        // unparseable "2026-13-45" stays.
        QTest::newRow("end date before the day leaves the ad out, on the day keeps it")
            << dated << 5 << 0 << kToday << QStringList{"today", "tomorrow", "not a date"}
            << "00:01:30";
        // With a null day all six ads play regardless of end date: 6 × 30 s = 00:03:00.
        QTest::newRow("end dates are ignored when no day is asked (the merge plays expired ads)")
            << dated << 5 << 0 << QDate()
            << QStringList{"yesterday", "today", "tomorrow", "no end", "not a date", "short form"}
            << "00:03:00";

        // "multi" is level A in slots 1, 5 and 9; "nine" is level B in slot 9 only.
        const QStringList several{row("multi", "1,5,9,", "A"), row("nine", "9,", "B")};
        QTest::newRow("file in several slots is in slot 1")
            << several << 1 << 0 << QDate() << QStringList{"multi"} << "00:00:30";
        // In slot 9, "multi" goes before "nine" because A sorts ahead of B.
        QTest::newRow("file in several slots is in slot 9")
            << several << 9 << 0 << QDate() << QStringList{"multi", "nine"} << "00:01:00";
        QTest::newRow("empty slot has an empty line-up and a zero total")
            << several << 2 << 0 << QDate() << QStringList{} << "00:00:00";
        // Slots 0 and 200 in an ad's list never match, even when that exact slot is asked for.
        QTest::newRow("slot numbers outside 1..192 match nothing: slot 0")
            << QStringList{row("a", "0,200,5,", "A")} << 0 << 0 << QDate() << QStringList{}
            << "00:00:00";
        QTest::newRow("slot numbers outside 1..192 match nothing: slot 200")
            << QStringList{row("a", "0,200,5,", "A")} << 200 << 0 << QDate() << QStringList{}
            << "00:00:00";
        // The pieces "x", empty and "7a" are skipped without dropping the valid 5.
        QTest::newRow("garbage between commas does not hide the valid slots")
            << QStringList{row("a", "x,,5,7a,", "A")} << 5 << 0 << QDate() << QStringList{"a"}
            << "00:00:30";
        // "05" and " 5 " both count as slot 5; both ads are level A, so list order decides.
        QTest::newRow("slot written 05 or with blanks is the slot its count shows")
            << QStringList{row("zero", "05,", "A"), row("blank", " 5 ,", "A")} << 5 << 0 << QDate()
            << QStringList{"zero", "blank"} << "00:01:00";
        // 192 is the highest slot that matches.
        QTest::newRow("last slot 192 is a slot")
            << QStringList{row("late", "192,", "A")} << 192 << 0 << QDate() << QStringList{"late"}
            << "00:00:30";
        // The empty file row stops the list, so "below" is missing even though its level A would
        // have put it first.
        QTest::newRow("a row without a file ends the list: the ads below it never air")
            << QStringList{row("first", "5,", "B"), row("", "5,", "A"), row("below", "5,", "A")}
            << 5 << 0 << QDate() << QStringList{"first"} << "00:00:30";
        // "d:\ads\x.mp3" and "D:/ADS/X.MP3" count as the same file despite case and slash
        // direction. Only the first row, at level B, appears, and "z" listed for slot 5 twice
        // plays once: y, x, z make 00:01:30.
        QTest::newRow("duplicated file plays once in a slot, at its first row")
            << QStringList{row("d:\\ads\\x.mp3", "5,", "B"), row("y", "5,", "A"),
                           row("D:/ADS/X.MP3", "5,6,", "A"), row("z", "5,5,", "C")}
            << 5 << 0 << QDate() << QStringList{"y", "d:\\ads\\x.mp3", "z"} << "00:01:30";
        // The first row of "x" names only slot 5, so in slot 6 the later "X" row still plays.
        QTest::newRow("duplicated file still plays in the slots only its later row names")
            << QStringList{row("x", "5,", "B"), row("X", "6,", "A")} << 6 << 0 << QDate()
            << QStringList{"X"} << "00:00:30";
        // 59:59 + 2 s from " 0: 0: 2" + 0 + 0 = 3601 s. The total reads 01:00:01 rather than
        // wrapping at the hour.
        QTest::newRow("total runs past an hour and reads blanks and garbage as zero")
            << QStringList{row("a", "5,", "A", all, end, "00:59:59"),
                           row("b", "5,", "A", all, end, " 0: 0: 2"),
                           row("c", "5,", "A", all, end, "abc"), row("d", "5,", "A", all, end, "")}
            << 5 << 0 << QDate() << QStringList{"a", "b", "c", "d"} << "01:00:01";
    }
    void lineUp() {
        QFETCH(QStringList, rows);
        QFETCH(int, slot);
        QFETCH(int, weekday);
        QFETCH(QDate, activeOn);
        QFETCH(QStringList, expected);
        QFETCH(QString, total);

        // No slot grid is passed here, so only the line-up is checked, not the slot counts.
        const AdWorkingList list = BuildWorkingList(AdListOf(rows));
        AdLineUpFilter filter;
        filter.weekday = weekday;
        filter.activeOn = activeOn;
        const AdLineUp lineUp = SlotLineUp(list, slot, filter);
        QCOMPARE(FilesOf(lineUp), expected);
        QCOMPARE(lineUp.totalText(), total);
    }

    // The merge asks by date: the weekday of that date, end dates not consulted.
    void filterForDayUsesTheWeekdayOfTheDate() {
        const AdWorkingList list = BuildWorkingList(
            AdListOf({"tue|00:00:10|2000-01-01|5,|A|2,", "wed|00:00:10|2030-01-01|5,|A|3,"}));
        // kToday is a Tuesday, so only the ad listing weekday 2 plays. Its 2000 end date is
        // ignored because ForDay with one argument leaves end dates unchecked.
        QCOMPARE(FilesOf(SlotLineUp(list, 5, AdLineUpFilter::ForDay(kToday))), QStringList{"tue"});
        // With the second argument true, the 2000 end date now excludes "tue", and "wed" is not
        // due on a Tuesday.
        QCOMPARE(FilesOf(SlotLineUp(list, 5, AdLineUpFilter::ForDay(kToday, true))), QStringList{});
        // The next day is a Wednesday, so only the ad listing weekday 3 plays.
        QCOMPARE(FilesOf(SlotLineUp(list, 5, AdLineUpFilter::ForDay(kToday.addDays(1)))),
                 QStringList{"wed"});
    }

    // Bad pieces stay in the working list (the editor shows them) but count in no slot.
    void workingListKeepsListOrderAndCountsOnlyRealSlots() {
        // kAdSlotCount + 1 rows let slot numbers index rows directly, with row 0 left over.
        GridTable slotGrid(kAdSlotColumns, kAdSlotCount + 1);
        slotGrid.setCell(kSlotColAds, 1, QStringLiteral("99"));  // stale count from the file
        const AdWorkingList list = BuildWorkingList(
            AdListOf({"a|00:00:10|2030-01-01|9,0,5,x,|A|", "b|00:00:10|2030-01-01|5,5,|H|"}),
            &slotGrid);
        // Each working-list entry pairs a file with one slot piece. "a" keeps all four pieces in
        // list order, including 0 and x, while b's repeated 5 yields one entry.
        QStringList pairs;
        for (const AdEntry& e : list)
            pairs << e.file + u'@' + e.slot;
        QCOMPARE(pairs, (QStringList{"a@9", "a@0", "a@5", "a@x", "b@5"}));
        // The stale 99 in slot 1 is cleared to an empty cell, not set to 0.
        QCOMPARE(slotGrid.cell(kSlotColAds, 1), QString());
        // Slot 5 counts both ads, even though "b" has level H and "a" has no weekdays, so counts
        // ignore level and weekday.
        QCOMPARE(slotGrid.cell(kSlotColAds, 5), QStringLiteral("2"));
        QCOMPARE(slotGrid.cell(kSlotColAds, 9), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestAdLineUp)
#include "test_adlineup.moc"
