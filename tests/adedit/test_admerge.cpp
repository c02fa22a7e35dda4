// The advertisement merge on schedules and ad tables made in code: timed slots taking over an
// entry or appended as insert blocks, untimed slots following the programme of their time,
// the day's filters, and the cells of the inserted entries.

#include "adedit/admerge.h"
#include "common/scheduletypes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// ForDay(kTuesday) in these tests makes the weekday filter Tuesday, so an ad listing only weekday
// 3 is left out.
const QDate kTuesday(2026, 3, 10);

// Schedule rows as "type|file|start|length".
GridTable ScheduleOf(const QStringList& rows) {
    // Row 0 is the header and each schedule row lands at i + 1. Unlike the ad list, an empty input
    // gives a header-only grid.
    GridTable grid(kScheduleColumns, static_cast<int>(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(u'|');
        // QStringList::value returns an empty string for a missing field, so a row without a
        // length leaves that cell empty.
        grid.setCell(kColType, i + 1, f.value(0));
        grid.setCell(kColFile, i + 1, f.value(1));
        grid.setCell(kColStartTime, i + 1, f.value(2));
        grid.setCell(kColLength, i + 1, f.value(3));
    }
    return grid;
}

// Ads as "file|duration|end date|slots|level|weekdays"; slots as "slot|timed cell|time".
AdTables TablesOf(const QStringList& ads, const QStringList& slotRows) {
    AdTables t;
    // At least one data row under the header, as in the line-up tests.
    t.adList.setRowCount(qMax(2, static_cast<int>(ads.size()) + 1));
    static constexpr int kColumns[] = {kAdColFile,  kAdColDuration, kAdColEndDate,
                                       kAdColSlots, kAdColLevel,    kAdColWeekdays};
    for (int i = 0; i < ads.size(); ++i) {
        const QStringList f = ads[i].split(u'|');
        for (int c = 0; c < 6 && c < f.size(); ++c)
            t.adList.setCell(kColumns[c], i + 1, f[c]);
    }
    // A slot's row number is its slot number. The timed cell holds kMark for a timed slot and
    // anything else for an untimed one.
    for (const QString& s : slotRows) {
        const QStringList f = s.split(u'|');
        const int slot = f.value(0).toInt();
        t.slotTable.setCell(kSlotColTimed, slot, f.value(1));
        t.slotTable.setCell(kSlotColTime, slot, f.value(2));
    }
    // Rebuilt after the cells are written, so the working list the merge reads matches these ads.
    t.rebuildWorkingList();
    return t;
}

// Existence check handed to the merge: a path counts as present unless it contains "missing", so
// no ad file has to exist on disk.
bool ExistsUnlessMissing(const QString& path) {
    return !path.contains(QStringLiteral("missing"));
}

// Data rows as "type|file|start".
QStringList RowsOf(const GridTable& grid) {
    QStringList rows;
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (grid.cell(kColType, r).trimmed().isEmpty())
            continue;
        rows << grid.cell(kColType, r) + u'|' + grid.cell(kColFile, r) + u'|' +
                    grid.cell(kColStartTime, r);
    }
    return rows;
}

// The timed-cell value that makes a slot timed; "√" without the brackets counts as untimed in the
// cases below.
const QString kMark = QStringLiteral("[√]");

}  // namespace

class TestAdMerge : public QObject {
    Q_OBJECT

private slots:
    // Each case merges ads into a schedule for kTuesday and lists the resulting rows as type, file
    // and start.
    void merge_data() {
        QTest::addColumn<QStringList>("schedule");
        QTest::addColumn<QStringList>("ads");
        QTest::addColumn<QStringList>("slotRows");
        QTest::addColumn<QStringList>("expected");

        // X is level A with 30 s and Y level B with 20 s, both in slot 33 on every weekday, so X
        // always leads.
        const QStringList xy = {"X.mp3|00:00:30|2030-01-01|33,|A|1,2,3,4,5,6,7,",
                                "Y.mp3|00:00:20|2030-01-01|33,|B|1,2,3,4,5,6,7,"};
        const QStringList timed8 = {"33|" + kMark + "|08:00:00"};

        // X takes over the 08:00 timed row, Y follows, and prog.mp3 moves after them with its
        // start time cleared.
        QTest::newRow("timed slot takes over the timed entry at its time")
            << QStringList{"定时文件播出|prog.mp3|08:00:00|00:30:00"} << xy << timed8
            << QStringList{"定时文件播出|X.mp3|08:00:00", "顺序文件播出|Y.mp3|",
                           "顺序文件播出|prog.mp3|"};
        // No entry starts exactly at 08:00, so the ads are appended as an insert block. Only the
        // first ad carries the 08:00 start.
        QTest::newRow("timed slot without an entry becomes an insert block")
            << QStringList{"定时文件播出|prog.mp3|07:30:00|01:00:00"} << xy << timed8
            << QStringList{"定时文件播出|prog.mp3|07:30:00", "定时文件插播|X.mp3|08:00:00",
                           "顺序文件插播|Y.mp3|"};
        // The relay row at 08:00 gives way to X as a timed file row, and the relay follows the ads
        // untimed.
        QTest::newRow("relay programme at the slot time: the first ad plays a file")
            << QStringList{"定时转播播出|线路输入|08:00:00|00:30:00"} << xy << timed8
            << QStringList{"定时文件播出|X.mp3|08:00:00", "顺序文件播出|Y.mp3|",
                           "顺序转播播出|线路输入|"};
        // When the row at the slot time is a relay insert, the first ad becomes a timed file
        // insert and the relay moves after the block.
        QTest::newRow("relay insert at the slot time: the first ad is a file insert")
            << QStringList{"定时文件播出|prog.mp3|07:30:00|01:00:00",
                           "定时转播插播|线路输入|08:00:00|00:10:00"}
            << xy << timed8
            << QStringList{"定时文件播出|prog.mp3|07:30:00", "定时文件插播|X.mp3|08:00:00",
                           "顺序文件插播|Y.mp3|", "顺序转播插播|线路输入|"};
        // "8:00:00" matches the slot's 08:00:00, so times are compared by value rather than as
        // text.
        QTest::newRow("entry time with a one-digit hour meets the slot")
            << QStringList{"定时文件播出|prog.mp3|07:30:00|01:00:00",
                           "定时文件插播|jingle.mp3|8:00:00|00:00:10"}
            << xy << timed8
            << QStringList{"定时文件播出|prog.mp3|07:30:00", "定时文件插播|X.mp3|08:00:00",
                           "顺序文件插播|Y.mp3|", "顺序文件插播|jingle.mp3|"};

        const QStringList inSlot42 = {"X.mp3|00:00:30|2030-01-01|42,|A|1,2,3,4,5,6,7,",
                                      "Y.mp3|00:00:20|2030-01-01|42,|B|1,2,3,4,5,6,7,"};
        const QStringList prog10 = {"定时文件播出|prog.mp3|10:00:00|00:30:00",
                                    "定时文件播出|next.mp3|10:30:00|00:30:00"};
        const QStringList afterProg10 = {"定时文件播出|prog.mp3|10:00:00", "顺序文件播出|X.mp3|",
                                         "顺序文件播出|Y.mp3|", "定时文件播出|next.mp3|10:30:00"};
        // 10:15 lies within prog.mp3's 10:00 start plus 30 min length, so the ads go right after
        // it and before next.mp3.
        QTest::newRow("untimed slot inside an estimated segment follows its entry")
            << prog10 << inSlot42 << QStringList{"42||10:15:00"} << afterProg10;
        // Same expected rows as the marked-free case: "√" alone is not kMark, and the ads are
        // inserted only once.
        QTest::newRow("a timed cell other than the mark is an untimed slot, merged once")
            << prog10 << inSlot42 << QStringList{"42|√|10:15:00"} << afterProg10;
        // Slots 41 at 10:00 and 42 at 10:15 both fall in prog.mp3's segment, and their ads keep
        // slot-time order.
        QTest::newRow("two untimed slots in one entry keep their order")
            << prog10
            << QStringList{"X.mp3|00:00:30|2030-01-01|41,|A|1,2,3,4,5,6,7,",
                           "Y.mp3|00:00:20|2030-01-01|42,|A|1,2,3,4,5,6,7,"}
            << QStringList{"41||10:00:00", "42||10:15:00"} << afterProg10;
        // 12:00 lies after next.mp3 ends at 11:00, so the ads are appended at the end as an insert
        // block starting 12:00.
        QTest::newRow("untimed slot in no segment becomes an insert block")
            << prog10 << inSlot42 << QStringList{"42||12:00:00"}
            << QStringList{"定时文件播出|prog.mp3|10:00:00", "定时文件播出|next.mp3|10:30:00",
                           "定时文件插播|X.mp3|12:00:00", "顺序文件插播|Y.mp3|"};

        const QStringList one = {"定时文件播出|prog.mp3|10:00:00|00:30:00"};
        QTest::newRow("an ad not due on the programme day's weekday is left out")
            << one
            << QStringList{"X.mp3|00:00:30|2030-01-01|42,|A|1,2,3,4,5,6,7,",
                           "wed.mp3|00:00:20|2030-01-01|42,|A|3,"}
            << QStringList{"42||10:15:00"}
            << QStringList{"定时文件播出|prog.mp3|10:00:00", "顺序文件播出|X.mp3|"};
        // G is the lowest level accepted; H and an empty level never reach the schedule.
        QTest::newRow("levels H and empty are never merged")
            << one
            << QStringList{"H.mp3|00:00:30|2030-01-01|42,|H|1,2,3,4,5,6,7,",
                           "none.mp3|00:00:20|2030-01-01|42,||1,2,3,4,5,6,7,",
                           "X.mp3|00:00:30|2030-01-01|42,|G|1,2,3,4,5,6,7,"}
            << QStringList{"42||10:15:00"}
            << QStringList{"定时文件播出|prog.mp3|10:00:00", "顺序文件播出|X.mp3|"};
        // ForDay without its second argument ignores end dates, so the 2000 ad is merged.
        QTest::newRow("an expired ad is still merged")
            << one << QStringList{"old.mp3|00:00:30|2000-01-01|42,|A|1,2,3,4,5,6,7,"}
            << QStringList{"42||10:15:00"}
            << QStringList{"定时文件播出|prog.mp3|10:00:00", "顺序文件播出|old.mp3|"};
        // missing.mp3 fails the existence check yet is still inserted at 08:00. The rows after it,
        // orphan.mp3 and late.mp3, come out as shown, so the run completes.
        QTest::newRow("a missing ad file still lets every pass finish")
            << QStringList{"定时文件播出|prog.mp3|07:00:00|01:30:00",
                           "顺序文件插播|orphan.mp3||00:01:00",
                           "定时文件播出|late.mp3|09:00:00|00:30:00"}
            << QStringList{"missing.mp3|00:00:30|2030-01-01|33,|A|1,2,3,4,5,6,7,"} << timed8
            << QStringList{"定时文件播出|prog.mp3|07:00:00", "定时文件插播|missing.mp3|08:00:00",
                           "顺序文件播出|orphan.mp3|", "定时文件播出|late.mp3|09:00:00"};
    }

    void merge() {
        QFETCH(QStringList, schedule);
        QFETCH(QStringList, ads);
        QFETCH(QStringList, slotRows);
        QFETCH(QStringList, expected);
        GridTable grid = ScheduleOf(schedule);
        MergeAds(grid, TablesOf(ads, slotRows), AdLineUpFilter::ForDay(kTuesday),
                 ExistsUnlessMissing);
        QCOMPARE(RowsOf(grid), expected);
    }

    // Whatever the ad file, an inserted entry plays in stereo at volume 5000 and is marked as
    // an ad; only the first ad of a timed block has a start time.
    void insertedEntryCells() {
        // Slot 33 at 08:00 has no entry at that time and becomes an insert block, while slot 42 at
        // 10:15 follows prog.mp3. That puts X.mp3 into the schedule twice.
        GridTable grid = ScheduleOf({"定时文件播出|prog.mp3|10:00:00|00:30:00"});
        MergeAds(grid,
                 TablesOf({"X.mp3|00:00:30|2030-01-01|33,42,|A|1,2,3,4,5,6,7,"},
                          {"33|" + kMark + "|08:00:00", "42||10:15:00"}),
                 AdLineUpFilter::ForDay(kTuesday), ExistsUnlessMissing);
        int ads = 0;
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (grid.cell(kColFile, r) != QStringLiteral("X.mp3"))
                continue;
            ++ads;
            // The length cell takes the ad's duration from the ad list.
            QCOMPARE(grid.cell(kColLength, r), QStringLiteral("00:00:30"));
            QCOMPARE(grid.cell(kColMode, r), QStringLiteral("立体声"));
            QCOMPARE(grid.cell(kColVolume, r), QStringLiteral("5000"));
            QCOMPARE(grid.cell(kColRemark, r), QStringLiteral("广告"));
            QCOMPARE(grid.cell(kColAd, r), QStringLiteral("广告"));
        }
        QCOMPARE(ads, 2);
    }

    // A channel whose tables cannot be read plays its schedule as it was, and says why.
    void unreadableTablesLeaveTheSchedule() {
        // The temporary folder is removed when the test ends.
        QTemporaryDir station;
        // A folder at the channel-1 ad list's path makes reading the tables fail.
        QVERIFY(QDir(station.path()).mkpath(AdListFileName(1)));  // a folder, not a file
        GridTable grid = ScheduleOf({"定时文件播出|prog.mp3|10:00:00|00:30:00"});
        // Copy kept to confirm afterwards that the failed merge changed no row.
        const GridTable before = grid;
        QString error;
        // A failed read returns false and fills in the error text.
        QVERIFY(!MergeChannelAds(grid, station.path(), 1, kTuesday, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(RowsOf(grid), RowsOf(before));
    }
};

QTEST_GUILESS_MAIN(TestAdMerge)
#include "test_admerge.moc"
