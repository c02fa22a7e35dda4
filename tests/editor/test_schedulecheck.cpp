// The schedule check: its corrections, its refusals, the order and times it gives a schedule,
// its conflict reports, and that it neither loses rows nor changes a schedule it checked before.
#include "schedulefixtures.h"

#include <QtTest>

#include <algorithm>

using namespace kavro;
using namespace kavro::test;

// Needed for QList<QStringList> data columns that carry whole schedules through QFETCH.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// Short aliases so the expected type lists in the data rows fit on one line.
const QString TF = kTypeTimedFile;
const QString SF = kTypeSeqFile;
const QString TFI = kTypeTimedFileInsert;
const QString SFI = kTypeSeqFileInsert;
const QString TR = kTypeTimedRelay;
const QString TRI = kTypeTimedRelayInsert;
const QString DEV = kTypeDevice;

// e is taken by value, so the caller's entry is not modified. Only column col of the returned copy
// changes.
QStringList with(QStringList e, int col, const QString& text) {
    e[col] = text;
    return e;
}
// A device row puts the port in the file column, has no length, and sets on/off through with().
QStringList device(const QString& port, const QString& start, const QString& onOff,
                   const QString& remark) {
    return with(entry(DEV, port, start, QString(), remark), kColOnOff, onOff);
}

}  // namespace

class TestScheduleCheck : public QObject {
    Q_OBJECT

    Station m_station;

    // Runs CheckSchedule with m_station.exists() as its second argument. The check may rewrite g
    // in place.
    ScheduleCheckResult check(GridTable& g) { return CheckSchedule(g, m_station.exists()); }

private slots:
    // Each row is a single entry on row 1. The check must accept it, and then column col must hold
    // the corrected text.
    void correctsEntries_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("expected");
        const QStringList timed = entry(TF, "a.mp3", "08:00:00", "00:10:00");
        // Missing digits are padded: 8:5:3 becomes 08:05:03.
        QTest::newRow("start 8:5:3 written in full")
            << entry(TF, "a.mp3", "8:5:3", "00:10:00") << int(kColStartTime) << "08:05:03";
        QTest::newRow("bare hour 12 is 12:00:00")
            << entry(TF, "a.mp3", "12", "00:10:00") << int(kColStartTime) << "12:00:00";
        // The start 8:5 becomes 08:05:00, and adding the 10-minute length gives 08:15:00.
        QTest::newRow("estimated end is start plus length")
            << entry(TF, "a.mp3", "8:5", "00:10:00") << int(kColEstEnd) << "08:15:00";
        // A relay length below a minute is raised: 00:00:30 becomes 00:01:00.
        QTest::newRow("relay of 30 s raised to a minute")
            << entry(TR, "线路1", "08:00:00", "00:00:30") << int(kColLength) << "00:01:00";
        QTest::newRow("relay opens and closes")
            << entry(TR, "线路1", "08:00:00", "00:10:00") << int(kColOnOff) << "开-关";
        QTest::newRow("volume that is no number is full")
            << with(timed, kColVolume, "abc") << int(kColVolume) << "5000";
        // The surrounding spaces are trimmed, and 9000 is clamped to 5000.
        QTest::newRow("volume above full is clamped")
            << with(timed, kColVolume, " 9000 ") << int(kColVolume) << "5000";
        QTest::newRow("negative volume is 0")
            << with(timed, kColVolume, "-5") << int(kColVolume) << "0";
        QTest::newRow("empty channel mode is stereo") << timed << int(kColMode) << "立体声";
        QTest::newRow("file entry has no on/off")
            << with(timed, kColOnOff, "开启") << int(kColOnOff) << "";
        QTest::newRow("file cell trimmed")
            << entry(TF, "  a.mp3 ", "08:00:00", "00:10:00") << int(kColFile) << "a.mp3";
        // A sequential row's start time is cleared, since its time comes from the row before.
        QTest::newRow("sequential file loses its start time")
            << entry(SF, "a.mp3", "09:00", "00:10:00") << int(kColStartTime) << "";
        // Only 关闭 stays as it is. Any other word, here 开, becomes 开启.
        QTest::newRow("device word other than 关闭 is 开启")
            << device("COM1", "8:00", "开", "") << int(kColOnOff) << "开启";
        QTest::newRow("device has no volume")
            << with(device("COM1", "8:00", "关闭", ""), kColVolume, "100") << int(kColVolume) << "";
        QTest::newRow("device has no length")
            << with(device("COM1", "8:00", "关闭", ""), kColLength, "00:05:00") << int(kColLength)
            << "";
        // A device has no length, so its estimated start is its own start, 8:00 written as
        // 08:00:00.
        QTest::newRow("device estimated at its start")
            << device("COM1", "8:00", "关闭", "") << int(kColEstStart) << "08:00:00";
    }
    void correctsEntries() {
        QFETCH(QStringList, input);
        QFETCH(int, col);
        QFETCH(QString, expected);
        GridTable g = scheduleOf({input});
        QVERIFY(check(g).ok);
        QCOMPARE(g.cell(col, 1), expected);
    }

    // Each row expects exactly one report line, naming the row by its input position, and the
    // corrected cell on row 2 after arranging.
    void reportsCorrections_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("cell");  // row 2's cell in col afterwards
        // A sequential insert directly after a normal programme is turned into a plain sequential
        // file.
        QTest::newRow("sequential insert after a programme plays in order")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "00:10:00"),
                                  entry(SFI, "b.mp3", "", "00:01:00")}
            << "行数：2  顺序插播节目的上一节目不是插播节目,改为正常顺序播出节目。" << int(kColType)
            << SF;
        // The device row is moved to the end, so the relay reported as row 3 is checked on row 2.
        // Its type becomes kTypeSeqRelay because the device row before it is not an insert.
        QTest::newRow("device starts do not count as the insert before")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "00:10:00"),
                                  device("COM1", "09:00", "开启", ""),
                                  with(entry(kTypeSeqRelayInsert, "线路1", "", "00:01:00"),
                                       kColOnOff, "开-关")}
            << "行数：3  顺序插播节目的上一节目不是插播节目,改为正常顺序播出节目。" << int(kColType)
            << kTypeSeqRelay;
        // A sequential relay without 开-关 gets it and is reported.
        QTest::newRow("relay without 开-关 corrected")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "00:10:00"),
                                  entry(kTypeSeqRelay, "线路1", "", "00:10:00")}
            << "行数：2  定时转播节目一定要先开后闭,已经自动修改。" << int(kColOnOff) << "开-关";
    }
    void reportsCorrections() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, line);
        QFETCH(int, col);
        QFETCH(QString, cell);
        GridTable g = scheduleOf(rows);
        const ScheduleCheckResult r = check(g);
        QVERIFY(r.ok);
        QCOMPARE(r.report, QStringList{line});
        QCOMPARE(g.cell(col, 2), cell);
    }

    // Only four findings refuse a schedule; the first found (bottom up) ends the check and the
    // rows keep their order.
    void refusesUnusableEntries_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("line");
        // The rows are deliberately out of time order (noon before morning). A refused check must
        // leave that order alone.
        const QList<QStringList> head{entry(TF, "a.mp3", "12:00:00", "00:10:00", "noon"),
                                      entry(TF, "b.mp3", "08:00:00", "00:10:00", "morning")};
        QTest::newRow("empty file cell")
            << head + QList<QStringList>{entry(SF, "  ", "", "00:10:00")}
            << "行数：3  音频播放文件没有填写！";
        QTest::newRow("missing file")
            << head + QList<QStringList>{entry(SF, "nofile.mp3", "", "00:10:00")}
            << "行数：3  音频播放文件不存在：nofile.mp3";
        // Row 3 has a missing file, rows 4–6 are fine and row 7 has an empty file cell. The check
        // scans from the bottom, so row 7 is the one reported.
        QList<QStringList> both = head;
        both << entry(SF, "nofile.mp3", "", "00:10:00");
        for (int i = 0; i < 3; ++i)
            both << entry(SF, "c.mp3", "", "00:01:00");
        both << entry(SF, "", "", "00:10:00");
        QTest::newRow("missing file in row 3 and empty cell in row 7: row 7 named")
            << both << "行数：7  音频播放文件没有填写！";
        // A port of only a space counts as not filled in.
        QTest::newRow("device without device number")
            << head + QList<QStringList>{device(" ", "09:00", "开启", "")}
            << "行数：3  定时启动设备节目没有填写“设备号”！";
        QTest::newRow("device without on/off")
            << head + QList<QStringList>{device("COM1", "09:00", "", "")}
            << "行数：3  定时启动设备节目没有填写“开启或关闭”参数！";
    }
    // A refusal must set showReport and give exactly one line. The row count is the entries plus
    // one, and the first two rows keep their input order.
    void refusesUnusableEntries() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, line);
        GridTable g = scheduleOf(rows);
        const ScheduleCheckResult r = check(g);
        QVERIFY(!r.ok);
        QVERIFY(r.showReport);
        QCOMPARE(r.report, QStringList{line});
        QCOMPARE(g.rowCount(), rows.size() + 1);
        QCOMPARE(g.cell(kColRemark, 1), QStringLiteral("noon"));
        QCOMPARE(g.cell(kColRemark, 2), QStringLiteral("morning"));
    }

    // Rows are named by their remark. Expected: the order, the types, 预计开播 and 预计结束.
    void arrangesAndTimes_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QStringList>("ends");
        // Segments sort by start time. noon2 follows noon and starts at noon's end: 12:00 + 10 min
        // = 12:10.
        QTest::newRow("segments sorted by time")
            << QList<QStringList>{entry(TF, "a.mp3", "12:00:00", "00:10:00", "noon"),
                                  entry(SF, "b.mp3", "", "00:10:00", "noon2"),
                                  entry(TF, "c.mp3", "08:00:00", "00:10:00", "morning")}
            << QStringList{"morning", "noon", "noon2"} << QStringList{TF, TF, SF}
            << QStringList{"08:00:00", "12:00:00", "12:10:00"}
            << QStringList{"08:10:00", "12:10:00", "12:20:00"};
        // Segment A starts at 09:00 and runs 30 min, then B runs 60 min and C 30 min. B therefore
        // covers 09:30–10:30.
        const QList<QStringList> segment{entry(TF, "a.mp3", "09:00:00", "00:30:00", "A"),
                                         entry(SF, "b.mp3", "", "01:00:00", "B"),
                                         entry(SF, "c.mp3", "", "00:30:00", "C")};
        QTest::newRow("insert delays the rest of its segment")
            << segment + QList<QStringList>{entry(TFI, "d.mp3", "10:00:00", "00:05:00", "I")}
            << QStringList{"A", "B", "I", "C"} << QStringList{TF, SF, TFI, SF}
            << QStringList{"09:00:00", "09:30:00", "10:00:00", "10:35:00"}
            << QStringList{"09:30:00", "10:35:00", "10:05:00", "11:05:00"};
        // The chain I+J lasts 5 + 2 = 7 min, so B ends at 10:37 and C runs from 10:37 to 11:07.
        // This happens even though the inserts were listed before the segment.
        QTest::newRow("insert chain delays by its whole length")
            << QList<QStringList>{entry(TFI, "d.mp3", "10:00:00", "00:05:00", "I"),
                                  entry(SFI, "e.mp3", "", "00:02:00", "J")} +
                   segment
            << QStringList{"A", "B", "I", "J", "C"} << QStringList{TF, SF, TFI, SFI, SF}
            << QStringList{"09:00:00", "09:30:00", "10:00:00", "10:05:00", "10:37:00"}
            << QStringList{"09:30:00", "10:37:00", "10:05:00", "10:07:00", "11:07:00"};
        // An insert at exactly the segment's start becomes the new head (TF). Its follower ad2
        // becomes SF, and prog is demoted to SF at 08:05 + 1 = 08:06.
        QTest::newRow("insert at a segment's start becomes its head")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "00:30:00", "prog"),
                                  entry(SF, "b.mp3", "", "00:10:00", "prog2"),
                                  entry(TFI, "c.mp3", "08:00:00", "00:05:00", "ad1"),
                                  entry(SFI, "d.mp3", "", "00:01:00", "ad2")}
            << QStringList{"ad1", "ad2", "prog", "prog2"} << QStringList{TF, SF, SF, SF}
            << QStringList{"08:00:00", "08:05:00", "08:06:00", "08:36:00"}
            << QStringList{"08:05:00", "08:06:00", "08:36:00", "08:46:00"};
        // The relay version behaves the same way: the relay insert becomes the TR head, and the
        // old head becomes kTypeSeqRelay at 08:05.
        QTest::newRow("relay insert at a segment's start becomes a relay head")
            << QList<QStringList>{entry(TR, "线路1", "08:00:00", "00:30:00", "prog"),
                                  entry(TRI, "线路2", "08:00:00", "00:05:00", "relay")}
            << QStringList{"relay", "prog"} << QStringList{TR, kTypeSeqRelay}
            << QStringList{"08:00:00", "08:05:00"} << QStringList{"08:05:00", "08:35:00"};
        // An insert later than every segment is placed last and keeps its TFI type.
        QTest::newRow("insert after the last segment goes to the end")
            << QList<QStringList>{entry(TFI, "c.mp3", "23:00:00", "00:05:00", "late"),
                                  entry(TF, "a.mp3", "08:00:00", "00:10:00", "prog"),
                                  entry(TF, "b.mp3", "12:00:00", "00:10:00", "noon")}
            << QStringList{"prog", "noon", "late"} << QStringList{TF, TF, TFI}
            << QStringList{"08:00:00", "12:00:00", "23:00:00"}
            << QStringList{"08:10:00", "12:10:00", "23:05:00"};
        // Devices go after all segments, sorted by start. Their estimated end equals their
        // estimated start.
        QTest::newRow("device starts at the end in time order")
            << QList<QStringList>{device("COM1", "09:00", "开启", "d9"),
                                  entry(TF, "a.mp3", "08:00:00", "00:10:00", "prog"),
                                  device("COM1", "7:00", "关闭", "d7")}
            << QStringList{"prog", "d7", "d9"} << QStringList{TF, DEV, DEV}
            << QStringList{"08:00:00", "07:00:00", "09:00:00"}
            << QStringList{"08:10:00", "07:00:00", "09:00:00"};
        // An exchange sort would put "second" before "first".
        QTest::newRow("two device starts at the same second keep their order")
            << QList<QStringList>{entry(TF, "a.mp3", "06:00:00", "00:10:00", "prog"),
                                  device("COM1", "08:00", "开启", "first"),
                                  device("COM2", "08:00", "开启", "second"),
                                  device("COM3", "07:00", "开启", "early")}
            << QStringList{"prog", "early", "first", "second"} << QStringList{TF, DEV, DEV, DEV}
            << QStringList{"06:00:00", "07:00:00", "08:00:00", "08:00:00"}
            << QStringList{"06:10:00", "07:00:00", "08:00:00", "08:00:00"};
        // Segments that start at the same second keep their input order too.
        QTest::newRow("two segments at the same second keep their order")
            << QList<QStringList>{entry(TF, "a.mp3", "09:00:00", "00:10:00", "x"),
                                  entry(TF, "b.mp3", "08:00:00", "00:10:00", "first"),
                                  entry(TF, "c.mp3", "08:00:00", "00:10:00", "second"),
                                  entry(TF, "d.mp3", "07:00:00", "00:10:00", "early")}
            << QStringList{"early", "first", "second", "x"} << QStringList{TF, TF, TF, TF}
            << QStringList{"07:00:00", "08:00:00", "08:00:00", "09:00:00"}
            << QStringList{"07:10:00", "08:10:00", "08:10:00", "09:10:00"};
    }
    // Besides order, types and times, the serial column must read 1..n, right-justified to width
    // 4.
    void arrangesAndTimes() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, order);
        QFETCH(QStringList, types);
        QFETCH(QStringList, starts);
        QFETCH(QStringList, ends);
        GridTable g = scheduleOf(rows);
        const ScheduleCheckResult r = check(g);
        QVERIFY(r.ok);
        QCOMPARE(columnOf(g, kColRemark), order);
        QCOMPARE(columnOf(g, kColType), types);
        QCOMPARE(columnOf(g, kColEstStart), starts);
        QCOMPARE(columnOf(g, kColEstEnd), ends);
        // For three rows the serials are "   1", "   2", "   3".
        QStringList serials;
        for (int i = 1; i <= order.size(); ++i)
            serials << QString::number(i).rightJustified(4, ' ');
        QCOMPARE(columnOf(g, kColSerial), serials);
    }

    void reportsConflicts_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("report");
        // The heading line of the insert conflict report, followed by one line per clash.
        const QStringList insertLine{
            "插播节目之间【定时文件插播、定时转播插播】有时间交叉冲突,"
            "可能导致无法按正常时间播放节目表："};
        const QStringList segmentLine{
            "★错误！下列节目段之间有时间交叉冲突，可能导致无法按正常计划播放节目表："};
        // A 09:00–11:00 segment that hosts the inserts below.
        const QStringList day{entry(TF, "a.mp3", "09:00:00", "02:00:00")};
        // The second insert ends at 10:05 + 5 min = 10:10, inside the first insert's 10:00–10:10.
        QTest::newRow("overlapping inserts")
            << QList<QStringList>{day, entry(TFI, "b.mp3", "10:00:00", "00:10:00"),
                                  entry(TFI, "c.mp3", "10:05:00", "00:05:00")}
            << insertLine + QStringList{"【10:00:00--10:10:00】---【10:05:00--10:10:00】"};
        // An insert starting exactly at 10:10, when the first one ends, is no conflict, so there
        // is no report.
        QTest::newRow("insert starting as the one before ends")
            << QList<QStringList>{day, entry(TFI, "b.mp3", "10:00:00", "00:10:00"),
                                  entry(TFI, "c.mp3", "10:10:00", "00:05:00")}
            << QStringList{};
        // Segment clash lines are indented by three spaces, unlike insert clash lines.
        QTest::newRow("overlapping segments")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "01:00:00"),
                                  entry(TF, "b.mp3", "08:30:00", "01:00:00")}
            << segmentLine + QStringList{"   【08:00:00--09:00:00】---【08:30:00--09:30:00】"};
        QTest::newRow("back-to-back segments are no conflict")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "01:00:00"),
                                  entry(TF, "b.mp3", "09:00:00", "01:00:00")}
            << QStringList{};
        // Two segments at the same start clash even when one lasts zero seconds. This differs from
        // the back-to-back case, where one starts as the other ends.
        QTest::newRow("segments at the same second")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "00:00:00"),
                                  entry(TF, "b.mp3", "08:00:00", "01:00:00")}
            << segmentLine + QStringList{"   【08:00:00--08:00:00】---【08:00:00--09:00:00】"};
    }
    // Conflicts never refuse. The conflicts and showReport flags both follow whether any report
    // line exists.
    void reportsConflicts() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, report);
        GridTable g = scheduleOf(rows);
        const ScheduleCheckResult r = check(g);
        QVERIFY(r.ok);  // conflicts never refuse a save
        QCOMPARE(r.report, report);
        QCOMPARE(r.conflicts, !report.isEmpty());
        QCOMPARE(r.showReport, !report.isEmpty());
    }

    // Rows that fit no block or segment are kept at the end, in their old order, and named.
    void keepsRowsThatFitNowhere_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("report");
        // The orphan insert (row 1) and the unknown type (row 3) go after the arranged rows in
        // their input order. Each report line names the row's input position.
        QTest::newRow("sequential insert in row 1 and a row of unknown type")
            << QList<QStringList>{entry(SFI, "x.mp3", "", "00:01:00", "orphan"),
                                  entry(TF, "a.mp3", "08:00:00", "00:10:00", "prog"),
                                  entry("未知类型", "b.mp3", "", "00:10:00", "strange"),
                                  entry(TF, "c.mp3", "07:00:00", "00:10:00", "early")}
            << QStringList{"early", "prog", "orphan", "strange"}
            << QStringList{"行数：1  顺序插播节目前面没有定时插播节目,无法安排,已移到节目表末尾。",
                           "行数：3  节目类型不正确,无法安排,已移到节目表末尾：未知类型"};
        // A device start before the sequential insert is no timed insert, so the insert is still
        // an orphan.
        QTest::newRow("sequential insert in row 1 with a device start in the schedule")
            << QList<QStringList>{entry(SFI, "x.mp3", "", "00:01:00", "orphan"),
                                  device("COM1", "09:00", "开启", "dev"),
                                  entry(TF, "a.mp3", "08:00:00", "00:10:00", "prog")}
            << QStringList{"prog", "dev", "orphan"}
            << QStringList{"行数：1  顺序插播节目前面没有定时插播节目,无法安排,已移到节目表末尾。"};
        // An empty type is reported with nothing after the colon and moved behind "next".
        QTest::newRow("row without a type")
            << QList<QStringList>{entry(TF, "a.mp3", "08:00:00", "00:10:00", "prog"),
                                  entry("", "", "", "", "note"),
                                  entry(SF, "b.mp3", "", "00:10:00", "next")}
            << QStringList{"prog", "next", "note"}
            << QStringList{"行数：2  节目类型不正确,无法安排,已移到节目表末尾："};
        // A single row built from kScheduleColumns gives one empty remark and no report.
        QTest::newRow("the empty schedule stays as it is")
            << QList<QStringList>{QStringList(kScheduleColumns)} << QStringList{""}
            << QStringList{};
    }
    void keepsRowsThatFitNowhere() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, order);
        QFETCH(QStringList, report);
        GridTable g = scheduleOf(rows);
        const ScheduleCheckResult r = check(g);
        QVERIFY(r.ok);
        QCOMPARE(columnOf(g, kColRemark), order);
        QCOMPARE(r.report, report);
        // Each unplaced row produces exactly one report line.
        QCOMPARE(r.unplacedRows, report.size());
    }

    // A generated day: every row comes out once, and checking the result again changes nothing.
    void conservesRowsAndIsIdempotent_data() {
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("rows");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("small day") << 5 << 4 << 3 << 40 << 1u;
        QTest::newRow("inserts outnumber segments") << 4 << 12 << 2 << 60 << 2u;
        // The counts are passed to generatedSchedule together with a fixed seed, so each run
        // builds the same day.
        QTest::newRow("busy day") << 60 << 60 << 15 << 900 << 3u;
    }
    void conservesRowsAndIsIdempotent() {
        QFETCH(int, segments);
        QFETCH(int, blocks);
        QFETCH(int, devices);
        QFETCH(int, rows);
        QFETCH(quint32, seed);
        GridTable g = generatedSchedule(segments, blocks, devices, rows, seed);
        QStringList before = columnOf(g, kColRemark);
        const ScheduleCheckResult first = check(g);
        QVERIFY(first.ok);
        QCOMPARE(first.unplacedRows, 0);
        QStringList after = columnOf(g, kColRemark);
        // The rows must have moved. Comparing the sorted remarks then shows none was lost or
        // duplicated.
        QVERIFY(before != after);  // the generated order is not the play order
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        QCOMPARE(after, before);

        // A second check must change no cell and repeat the first report.
        const QList<QStringList> checked = rowsOf(g);
        const ScheduleCheckResult second = check(g);
        QVERIFY(second.ok);
        QCOMPARE(rowsOf(g), checked);
        QCOMPARE(second.report, first.report);
    }

    // The advertisement merge arranges schedules holding ads whose files are gone: the
    // arrangement goes on past them, silently, and the other rows are still corrected.
    void arrangeGoesOnPastUnusableRows() {
        GridTable g =
            scheduleOf({with(entry(TF, "a.mp3", "12:00:00", "00:10:00", "noon"), kColVolume, "abc"),
                        entry(TF, "gone.mp3", "08:00:00", "00:10:00", "broken"),
                        entry(SFI, "b.mp3", "", "00:05:00", "was-insert"),
                        device("", "07:00", "开启", "no-port"),
                        entry(TR, "线路1", "10:00", "00:00:10", "relay")});
        // The copy proves the same rows would be refused by CheckSchedule, while ArrangeSchedule
        // goes on with g.
        GridTable refused = g;
        QVERIFY(!CheckSchedule(refused, m_station.exists()).ok);

        ArrangeSchedule(g, m_station.exists());
        // The insert after broken becomes SF at 08:10. The portless device goes last with no
        // estimated start. The noon row's "abc" volume becomes 5000, and the relay's 10 s becomes
        // 00:01:00.
        QCOMPARE(columnOf(g, kColRemark),
                 (QStringList{"broken", "was-insert", "relay", "noon", "no-port"}));
        QCOMPARE(columnOf(g, kColType), (QStringList{TF, SF, TR, TF, DEV}));
        QCOMPARE(columnOf(g, kColEstStart),
                 (QStringList{"08:00:00", "08:10:00", "10:00:00", "12:00:00", ""}));
        QCOMPARE(g.cell(kColVolume, 4), QStringLiteral("5000"));
        QCOMPARE(g.cell(kColLength, 3), QStringLiteral("00:01:00"));
        QCOMPARE(g.cell(kColOnOff, 5), QStringLiteral("开启"));
    }

    void removesEntriesWithMissingFiles() {
        GridTable g = scheduleOf({entry(TF, "a.mp3", "08:00:00", "00:10:00", "kept"),
                                  entry(TF, "gone.mp3", "09:00:00", "00:10:00", "gone"),
                                  entry(SF, " ", "", "00:10:00", "empty"),
                                  entry(TR, "线路1", "10:00:00", "00:10:00", "relay"),
                                  device("COM1", "11:00", "开启", "device"),
                                  entry(SFI, "D:\\b.mp3", "", "00:10:00", "windows path")});
        // Two rows are dropped: gone.mp3 and the blank file cell. Relay, device and the
        // Windows-style path are kept, and serials are renumbered 1–4.
        QCOMPARE(RemoveMissingFileEntries(g, m_station.exists()), 2);
        QCOMPARE(columnOf(g, kColRemark), (QStringList{"kept", "relay", "device", "windows path"}));
        QCOMPARE(columnOf(g, kColSerial), (QStringList{"   1", "   2", "   3", "   4"}));

        // Removing the only entry leaves a table of two rows.
        GridTable all = scheduleOf({entry(TF, "gone.mp3", "08:00:00", "00:10:00")});
        QCOMPARE(RemoveMissingFileEntries(all, m_station.exists()), 1);
        QCOMPARE(all.rowCount(), 2);  // a table never has fewer than two rows
    }

    void playChart() {
        GridTable g = scheduleOf({entry(TF, "D:\\a.mp3", "08:00:00", "00:30:00", "m"),
                                  entry(TFI, "b.mp3", "08:10:00", "00:05:00", "i"),
                                  entry(TR, "线路1", "09:00:00", "00:10:00", "r"),
                                  entry(TRI, "线路2", "10:00:00", "00:00:30", "ri")});
        QVERIFY(check(g).ok);
        const PlayChart c = BuildPlayChart(g);
        QVERIFY(!c.empty);
        // The chart spans from 08:00:00 to 10:06:00, both given in seconds.
        QCOMPARE(c.rangeStart, 8 * 3600);
        QCOMPARE(c.rangeEnd, 10 * 3600 + 60 + 300);
        // Five-minute cells from 08:00 through 10:05 give 125 / 5 + 1 = 26 labels.
        QCOMPARE(c.timeCells.size(), 26);
        QCOMPARE(c.timeCells.first().label, QStringLiteral("08:00"));
        QCOMPARE(c.timeCells.at(1).label, QStringLiteral("08:05"));
        QCOMPARE(c.timeCells.first().rgb, 0xFF0000u);
        QCOMPARE(c.timeCells.at(1).rgb, 0x0000FFu);
        QCOMPARE(c.mainBars.size(), 1);
        QCOMPARE(c.mainBars.first().label, QStringLiteral("a-m"));
        // The 30-minute main bar ends 5 minutes late, at 08:35, because of the insert at 08:10.
        QCOMPARE(c.mainBars.first().end, 8 * 3600 + 35 * 60);  // interrupted by the insert
        QCOMPARE(c.insertBars.size(), 2);
        // Labels are the base name or line followed by the remark. The relay bar comes before the
        // file insert.
        QCOMPARE(c.insertBars.at(0).label, QStringLiteral("线路1-r"));
        QCOMPARE(c.insertBars.at(1).label, QStringLiteral("b-i"));
        QCOMPARE(c.insertBars.at(1).rgb, 0xFF8000u);
        QCOMPARE(c.relayInsertMarks.size(), 1);
        QCOMPARE(c.relayInsertMarks.first().label, QStringLiteral("ri:开-关"));
        // The relay insert is drawn as a 10-second mark labelled with its remark and 开-关.
        QCOMPARE(c.relayInsertMarks.first().end - c.relayInsertMarks.first().start, 10);

        // A schedule with no playable rows gives an empty chart.
        QVERIFY(BuildPlayChart(scheduleOf({QStringList(kScheduleColumns)})).empty);
    }
};

QTEST_GUILESS_MAIN(TestScheduleCheck)
#include "test_schedulecheck.moc"
