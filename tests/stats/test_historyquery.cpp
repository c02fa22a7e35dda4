// The statistics query over the play history: filters, day ranges, day files in any case and
// damaged files.

#include "common/gridtable.h"
#include "historyfixtures.h"
#include "stats/historyquery.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// The two action cells written into the fixture records; the action filter rows select by kDone,
// and the summary strings spell the same texts.
const QString kStart = QStringLiteral("开始播出");
const QString kDone = QStringLiteral("播出完毕");

// An unparsable text such as "2026-02-30" gives an invalid QDate, which the day-range rows rely
// on.
QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// "channel|item|time|action" of every result row.
QStringList summary(const HistoryResult& r) {
    QStringList out;
    // Columns are read through the kStatsCol constants, so the summary leaves out the number and
    // date cells; those are checked separately or rewritten by the query.
    for (int i = 0; i < r.rowCount(); ++i)
        out.append(QStringList{r.cell(kStatsColChannel, i), r.cell(kStatsColFile, i),
                               r.cell(kStatsColTime, i), r.cell(kStatsColAction, i)}
                       .join(QLatin1Char('|')));
    return out;
}

}  // namespace

// Each slot builds its own HistoryStation in a fresh temporary folder, so no slot sees another's
// day files.
class TestHistoryQuery : public QObject {
    Q_OBJECT

private slots:
    // The expected items refer to the five records of 2026-05-01 and the one of 2026-05-02 written
    // in filters(), and list them in day order, then file order.
    void filters_data() {
        QTest::addColumn<QString>("channelOp");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("fileOp");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("timeFrom");
        QTest::addColumn<QString>("timeTo");
        QTest::addColumn<QStringList>("items");  // the item cells of the result, in order

        const QString all = kAllActions;
        // after.mp3 is missing even without a filter because its time "24:10:00" sorts after
        // "23:59:59" as text.
        QTest::newRow("no filter keeps every well-formed row")
            << "包含"
            << ""
            << "包含"
            << "" << all << "00:00:00"
            << "23:59:59"
            << QStringList{"D:\\音乐\\早间新闻.mp3", "b.wav", "丂.mp3", "night.mp3", "c.wav"};
        // "=" compares whole cells, so the channel "10" does not equal "1".
        QTest::newRow("channel = 1 is the cell 1 only")
            << "="
            << "1"
            << "包含"
            << "" << all << "00:00:00"
            << "23:59:59" << QStringList{"D:\\音乐\\早间新闻.mp3", "丂.mp3"};
        // As text "10" > "1" because it is longer with the same prefix, and "2" and "3" are above
        // "1"; after.mp3 is still dropped by the time range.
        QTest::newRow("channel > 1 compares text, so 10 is not above 2 but 2 is above 1")
            << ">"
            << "1"
            << "包含"
            << "" << all << "00:00:00"
            << "23:59:59" << QStringList{"b.wav", "night.mp3", "c.wav"};
        // Gives the same rows as ">" here only because no channel text sorts below "1".
        QTest::newRow("channel <> 1") << "<>"
                                      << "1"
                                      << "包含"
                                      << "" << all << "00:00:00"
                                      << "23:59:59" << QStringList{"b.wav", "night.mp3", "c.wav"};
        // "10" < "2" as text, so only the channels "2" and "3" pass.
        QTest::newRow("channel >= 2 as text") << ">="
                                              << "2"
                                              << "包含"
                                              << "" << all << "00:00:00"
                                              << "23:59:59" << QStringList{"b.wav", "c.wav"};
        QTest::newRow("contains on the file name, Chinese")
            << "包含"
            << ""
            << "包含"
            << "新闻" << all << "00:00:00"
            << "23:59:59" << QStringList{"D:\\音乐\\早间新闻.mp3"};
        // Matching works on decoded characters, so a byte inside a multi-byte name never yields a
        // hit and the result is empty.
        QTest::newRow("contains never matches half of a GBK character")
            << "包含"
            << ""
            << "包含"
            << "@" << all << "00:00:00"
            << "23:59:59" << QStringList{};
        // "=" needs the whole item text; "b" alone would match nothing.
        QTest::newRow("file = whole name") << "包含"
                                           << ""
                                           << "="
                                           << "b.wav" << all << "00:00:00"
                                           << "23:59:59" << QStringList{"b.wav"};
        // "D" sorts before "c" and "b.wav" before "c"; "c.wav" is longer than "c" and so not below
        // it.
        QTest::newRow("file < as text")
            << "包含"
            << ""
            << "<"
            << "c" << all << "00:00:00"
            << "23:59:59" << QStringList{"D:\\音乐\\早间新闻.mp3", "b.wav"};
        // 丂.mp3 is the only name left out, since as a character 丂 (U+4E02) follows 一 (U+4E00).
        QTest::newRow("file < compares characters, not GBK bytes")
            << "包含"
            << ""
            << "<"
            << "一" << all << "00:00:00"
            << "23:59:59" << QStringList{"D:\\音乐\\早间新闻.mp3", "b.wav", "night.mp3", "c.wav"};
        // Only b.wav and c.wav carry kDone.
        QTest::newRow("action word") << "包含"
                                     << ""
                                     << "包含"
                                     << "" << kDone << "00:00:00"
                                     << "23:59:59" << QStringList{"b.wav", "c.wav"};
        // The ends 07:00:01 and 08:00:00 are kept and 08:00:01 is dropped, so both bounds are
        // inclusive.
        QTest::newRow("time range keeps both ends")
            << "包含"
            << ""
            << "包含"
            << "" << all << "07:00:01"
            << "08:00:00" << QStringList{"D:\\音乐\\早间新闻.mp3", "b.wav", "丂.mp3"};
        // Moving each bound one second inward drops the two records sitting on the ends.
        QTest::newRow("time range one second inside both ends")
            << "包含"
            << ""
            << "包含"
            << "" << all << "07:00:02"
            << "07:59:59" << QStringList{"b.wav"};
        // after.mp3 comes back only when the upper bound sorts after "24:10:00" as text; it keeps
        // its place after night.mp3 in file order.
        QTest::newRow("records after midnight carry 24:xx and need the range to say so")
            << "包含"
            << ""
            << "包含"
            << "" << all << "00:00:00"
            << "99:59:59"
            << QStringList{
                   "D:\\音乐\\早间新闻.mp3", "b.wav", "丂.mp3", "night.mp3", "after.mp3", "c.wav"};
        // Channel "2", an item containing ".wav", kDone and 07:00..07:30 together leave only
        // b.wav.
        QTest::newRow("all filters together") << "="
                                              << "2"
                                              << "包含"
                                              << ".wav" << kDone << "07:00:00"
                                              << "07:30:00" << QStringList{"b.wav"};
    }

    void filters() {
        QFETCH(QString, channelOp);
        QFETCH(QString, channel);
        QFETCH(QString, fileOp);
        QFETCH(QString, file);
        QFETCH(QString, action);
        QFETCH(QString, timeFrom);
        QFETCH(QString, timeTo);
        QFETCH(QStringList, items);

        HistoryStation st;
        // Channel and time texts are picked so "10" against "1"/"2" and the "24:" time exercise
        // text ordering.
        st.writeDay(QStringLiteral("2026-05-01"),
                    {{"1", "D:\\音乐\\早间新闻.mp3", "07:00:01", kStart},
                     {"2", "b.wav", "07:10:00", kDone},
                     {"1", "丂.mp3", "08:00:00", kStart},
                     {"10", "night.mp3", "08:00:01", kStart},
                     {"10", "after.mp3", "24:10:00", kStart}});
        st.writeDay(QStringLiteral("2026-05-02"), {{"3", "c.wav", "12:00:00", kDone}});

        StatsQuery q;
        q.from = day("2026-05-01");
        q.to = day("2026-05-02");
        // ParseCompareOp returns false on an unknown text, so a typo in a data row fails here
        // rather than silently filtering.
        QVERIFY(ParseCompareOp(channelOp, &q.channelOp));
        q.channel = channel;
        QVERIFY(ParseCompareOp(fileOp, &q.fileOp));
        q.file = file;
        q.action = action;
        q.timeFrom = timeFrom;
        q.timeTo = timeTo;
        // The rows and their order must not depend on the number of threads the query splits the
        // days over.
        for (int threads : {1, 3}) {
            const HistoryResult r = RunHistoryQuery(st.path(), q, threads);
            QStringList got;
            for (int i = 0; i < r.rowCount(); ++i)
                got.append(r.cell(kStatsColFile, i));
            QCOMPARE(got, items);
            // The decoded cells agree with the plain comparison of the decoded texts.
            for (int i = 0; i < r.rowCount(); ++i) {
                // An empty filter text keeps every row, as the no-filter row shows, so CompareText
                // is checked only when a text is given.
                if (!channel.isEmpty())
                    QVERIFY(CompareText(r.cell(kStatsColChannel, i), q.channelOp, channel));
                if (!file.isEmpty())
                    QVERIFY(CompareText(r.cell(kStatsColFile, i), q.fileOp, file));
                // The number cell is renumbered over the whole result, width 4: c.wav, stored as "
                // 1" on day two, comes fifth in the no-filter row and reads "   5".
                QCOMPARE(r.cell(kStatsColNumber, i), QStringLiteral("%1").arg(i + 1, 4));
            }
        }
    }

    // The fixture in dayRanges() holds 2026-05-01 as ".His" and 2026-05-03 as ".his"; 05-02 has no
    // file.
    void dayRanges_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("dates");  // the date cells of the result

        // Days without a file add nothing and raise no failure.
        QTest::newRow("missing days inside the range are skipped")
            << "2026-04-30"
            << "2026-05-04" << QStringList{"2026-05-01", "2026-05-03"};
        // When from is after to, only the from day is read, once.
        QTest::newRow("reversed dates query the from day once")
            << "2026-05-03"
            << "2026-05-01" << QStringList{"2026-05-03"};
        QTest::newRow("reversed dates from a missing day find nothing")
            << "2026-05-02"
            << "2026-04-01" << QStringList{};
        QTest::newRow("one day") << "2026-05-01"
                                 << "2026-05-01" << QStringList{"2026-05-01"};
        // An invalid from date makes the whole query read nothing, although the range would
        // otherwise cover both files.
        QTest::newRow("an invalid date reads nothing") << "2026-02-30"
                                                       << "2026-05-04" << QStringList{};
    }

    void dayRanges() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, dates);
        HistoryStation st;
        st.writeDay(QStringLiteral("2026-05-01"), {{"1", "a.mp3", "07:00:00", kStart}});
        // The lowercase extension must still be found through the day listing.
        st.writeDay(QStringLiteral("2026-05-03"), {{"1", "b.mp3", "07:00:00", kStart}}, ".his");
        StatsQuery q;
        q.from = QDate::fromString(from, QStringLiteral("yyyy-MM-dd"));
        q.to = QDate::fromString(to, QStringLiteral("yyyy-MM-dd"));
        const HistoryResult r = RunHistoryQuery(st.path(), q);
        QStringList got;
        for (int i = 0; i < r.rowCount(); ++i)
            got.append(r.cell(kStatsColDate, i));
        QCOMPARE(got, dates);
    }

    void dayFilesInAnyCase() {
        HistoryStation st;
        st.writeDay(QStringLiteral("2026-05-01"), {{"1", "a.mp3", "07:00:00", kStart}}, ".his");
        st.writeDay(QStringLiteral("2026-05-02"), {{"1", "b.mp3", "07:00:00", kStart}}, ".HIS");
        st.writeDay(QStringLiteral("2026-05-03"), {{"1", "c.mp3", "07:00:00", kStart}}, ".His");
        // The exact ".His" wins over a copy in another case.
        st.writeDay(QStringLiteral("2026-05-03"), {{"1", "old.mp3", "07:00:00", kStart}}, ".his");
        // Not a date name, so it is neither listed nor read.
        st.writeRaw(QStringLiteral("backup.His"), recordLine({"1", "1", "x", "y", "z", "w"}));
        // A date-shaped name that is no valid date is ignored.
        st.writeRaw(QStringLiteral("2026-02-30.His"), QByteArray());
        st.writeRaw(QStringLiteral("2026-05-04.His.bak"), QByteArray());
        // The month needs two digits; "5" does not match the day-file pattern.
        st.writeRaw(QStringLiteral("2026-5-05.His"), QByteArray());

        // Each valid date is listed once, in ascending order, even though 2026-05-03 has two
        // files.
        QCOMPARE(ListHistoryDays(st.path()),
                 (QList<QDate>{day("2026-05-01"), day("2026-05-02"), day("2026-05-03")}));
        StatsQuery q;
        q.from = day("2026-05-01");
        q.to = day("2026-05-31");
        const HistoryResult r = RunHistoryQuery(st.path(), q);
        // The 05-03 row is c.mp3 from ".His", not old.mp3 from ".his".
        QCOMPARE(summary(r), (QStringList{"1|a.mp3|07:00:00|开始播出", "1|b.mp3|07:00:00|开始播出",
                                          "1|c.mp3|07:00:00|开始播出"}));
        QCOMPARE(QueryDoneText(r.rowCount()), QStringLiteral("统计完毕！共有记录[3]条"));
        // Zero rows give a separate message instead of a count of 0.
        QCOMPARE(QueryDoneText(0), QStringLiteral("没有找到相应记录！"));
    }

    void emptyFolderFindsNothing() {
        // A bare folder without the Played subfolder must yield empty results, not a failure.
        QTemporaryDir dir;
        QVERIFY(ListHistoryDays(dir.path()).isEmpty());
        StatsQuery q;
        q.from = day("2026-05-01");
        q.to = day("2026-05-31");
        QVERIFY(RunHistoryQuery(dir.path(), q).isEmpty());
    }

    // Day one has no match for channel "1", and the result must hold no blank row for it.
    void dayWithoutMatchAddsNoRow() {
        HistoryStation st;
        st.writeDay(QStringLiteral("2026-05-01"), {{"2", "a.mp3", "07:00:00", kStart}});
        st.writeDay(QStringLiteral("2026-05-02"), {{"1", "b.mp3", "07:00:00", kStart}});
        StatsQuery q;
        q.from = day("2026-05-01");
        q.to = day("2026-05-02");
        q.channelOp = CompareOp::Equal;
        q.channel = QStringLiteral("1");
        const HistoryResult r = RunHistoryQuery(st.path(), q);
        QCOMPARE(summary(r), QStringList{"1|b.mp3|07:00:00|开始播出"});
        GridTable grid;
        r.toGrid(grid);
        // The grid holds one row more than the result, so the first record lands in grid row 1.
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.cell(kStatsColFile, 1), QStringLiteral("b.mp3"));
    }

    // SplitHistoryLine always returns six cells, filling missing ones with empty strings.
    void damagedLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("cells");

        auto gbk = [](const char* utf8) { return toGbk(QString::fromUtf8(utf8)); };
        QTest::newRow("well-formed")
            << gbk("   3^^2^^D:\\音乐\\早间新闻.mp3^^2014-05-01^^07:00:01^^开始播出^^")
            << QStringList{"   3",       "2",        "D:\\音乐\\早间新闻.mp3",
                           "2014-05-01", "07:00:01", "开始播出"};
        // The date, time and action at the end are recognised as the record tail, so the extra
        // "^^" stays inside the item.
        QTest::newRow("^^ inside the item does not shift the cells")
            << gbk("   3^^2^^D:\\a^^b.mp3^^2014-05-01^^07:00:01^^开始播出^^")
            << QStringList{"   3", "2", "D:\\a^^b.mp3", "2014-05-01", "07:00:01", "开始播出"};
        // A one-digit hour still counts as a time, so the tail is found and "a^^^^b" stays whole.
        QTest::newRow("^^ inside the item of a line with a malformed time")
            << gbk("   3^^2^^a^^^^b^^2014-05-01^^7:00:01^^开始播出^^")
            << QStringList{"   3", "2", "a^^^^b", "2014-05-01", "7:00:01", "开始播出"};
        // The trail byte of the first item character is '^'; it must not be taken as part of a
        // separator.
        QTest::newRow("a GBK trail byte ^ in the item is no separator")
            << (gbk("   1^^1^^") + QByteArray("\x81\x5E.mp3^^2014-05-01^^07:00:01^^", 30) +
                gbk("报时^^"))
            << QStringList{"   1",       "1",        fromGbk(QByteArray("\x81\x5E.mp3")),
                           "2014-05-01", "07:00:01", "报时"};
        // With a well-formed time before it, everything after the time is one action cell.
        QTest::newRow("a ^^ inside the action of a well-formed record stays in the action")
            << gbk("   3^^2^^a.mp3^^2014-05-01^^07:00:01^^开始^^播出^^")
            << QStringList{"   3", "2", "a.mp3", "2014-05-01", "07:00:01", "开始^^播出"};
        // With ":" in place of a digit the tail is not found, so the last cells come from the
        // right: the action splits in two and the date joins the item.
        QTest::newRow("a non-digit in the time is no record tail: cells taken from the right")
            << gbk("   3^^2^^a.mp3^^2014-05-01^^07:0::01^^开始^^播出^^")
            << QStringList{"   3", "2", "a.mp3^^2014-05-01", "07:0::01", "开始", "播出"};
        QTest::newRow("cut off inside the action")
            << gbk("   3^^2^^a.mp3^^2014-05-01^^07:00:01^^开始")
            << QStringList{"   3", "2", "a.mp3", "2014-05-01", "07:00:01", "开始"};
        // The date, time and action are missing and come back as empty strings.
        QTest::newRow("cut off inside the item")
            << gbk("   3^^2^^D:\\音") << QStringList{"   3", "2", "D:\\音", "", "", ""};
        // Each invalid byte decodes to one U+FFFD, and the cells after it are unaffected.
        QTest::newRow("invalid GBK in the item")
            << QByteArray("   3^^2^^\xFF\x81 x^^2014-05-01^^07:00:01^^") + gbk("报时^^")
            << QStringList{"   3",       "2",        QStringLiteral("\uFFFD\uFFFD x"),
                           "2014-05-01", "07:00:01", "报时"};
        // A lead byte with no trail before "^^" becomes one U+FFFD and does not eat the separator.
        QTest::newRow("a lone lead byte before the date separator")
            << QByteArray("   3^^2^^x\x81^^2014-05-01^^07:00:01^^") + gbk("报时^^")
            << QStringList{"   3",       "2",        QStringLiteral("x\uFFFD"),
                           "2014-05-01", "07:00:01", "报时"};
    }

    // The line is passed without a line end, as the day-file reader would hand it over.
    void damagedLines() {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, cells);
        QCOMPARE(SplitHistoryLine(line), cells);
    }

    // Records whose cells and lines take every length and place around the widths the scan
    // reads at once (16 and 64 bytes, the longest action it looks for) keep their cells, with
    // either line end and whether or not the last line has one. Each day file starts with a
    // different number of empty lines, so the records fall at every offset of a 64-byte block.
    void cellsAtEveryLength_data() {
        // The two rows cover both line ends and a last line with and without its end.
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<bool>("lastLineEnded");
        QTest::newRow("CR LF, last line ended") << QByteArray("\r\n") << true;
        QTest::newRow("LF, last line cut off") << QByteArray("\n") << false;
    }

    void cellsAtEveryLength() {
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, lastLineEnded);
        // A character whose GBK trail byte is '^': "^^" right after it is no separator there.
        const QString caret = fromGbk(QByteArray("\x81\x5E"));
        QList<QStringList> records;
        for (int r = 0; r < 200; ++r) {
            // The field width r % 23 right-aligns the number in 0..22 characters, widening it with
            // spaces.
            const QString number = QStringLiteral("%1").arg(r, r % 23);
            // Every fifth record puts the '^'-trail character right before a separator; multiples
            // of three that are not multiples of five get two CJK characters, the rest one digit.
            const QString channel = r % 5 == 0   ? caret
                                    : r % 3 == 0 ? QStringLiteral("频道")
                                                 : QString::number(r % 9);
            // From 0 to 36 copies of two characters, each copy three GBK bytes, so the item runs
            // from 0 to 108 bytes.
            const QString item = QStringLiteral("音x").repeated(r % 37);
            const QString time = QStringLiteral("07:%1:00").arg(r % 60, 2, 10, QLatin1Char('0'));
            // From 0 to 92 letters; odd records get "^^" in the middle and multiples of four start
            // with a CJK character.
            QString action(r % 93, QLatin1Char('a'));
            if (r % 2)
                action.insert(action.size() / 2, QStringLiteral("^^"));
            if (r % 4 == 0 && !action.isEmpty())
                action[0] = QChar(0x64AD);  // 播
            records.append({number, channel, item, QStringLiteral("2026-05-01"), time, action});
        }
        QByteArray bytes;
        for (const QStringList& cells : records) {
            const QByteArray line = recordLine(cells);
            // Each line is also split on its own before the file is built, so a failure names the
            // record, not the offset.
            QCOMPARE(SplitHistoryLine(line), cells);
            bytes += line + lineEnd;
        }
        if (!lastLineEnded)
            bytes.chop(lineEnd.size());
        HistoryStation st;
        const QDate first = day("2026-05-01");
        // The k leading empty lines, 0..63, put the same records at every offset of a 64-byte
        // block.
        constexpr int kShifts = 64;
        for (int k = 0; k < kShifts; ++k)
            st.writeRaw(first.addDays(k).toString(QStringLiteral("yyyy-MM-dd")) + ".His",
                        QByteArray(k, '\n') + bytes);
        StatsQuery q;
        q.from = first;
        q.to = first.addDays(kShifts - 1);
        // The range spans exactly the 64 dated files, read in date order.
        const HistoryResult result = RunHistoryQuery(st.path(), q);
        // 64 files times 200 records is 12800 rows, so the leading empty lines produce no rows.
        QCOMPARE(result.rowCount(), kShifts * records.size());
        // Each file holds the same records in the same order, so row r matches records[r % 200].
        for (int r = 0; r < result.rowCount(); ++r) {
            // Both sides are indexed by c, so the result columns from kStatsColChannel on follow
            // the stored cell order; the number cell is skipped because it is renumbered.
            for (int c = kStatsColChannel; c < kStatsColumns; ++c)
                QCOMPARE(result.cell(c, r), records[r % records.size()][c]);
        }
    }

    void damagedFileQueriesTheRest() {
        HistoryStation st;
        // A record with "^^" in its item, a garbage line, an empty line, a second record, then a
        // last record cut inside its time with no line end.
        QByteArray bytes = recordLine({"   1", "1", "a^^b.mp3", "2026-05-01", "07:00:00", kStart}) +
                           "\r\n" + QByteArray("\xFF\xFE\x81^^\r\n\r\n") +
                           recordLine({"   2", "2", "c.mp3", "2026-05-01", "07:00:02", kDone}) +
                           "\r\n" + toGbk(QStringLiteral("   3^^1^^d.mp3^^2026-05-01^^07:0"));
        st.writeRaw(QStringLiteral("2026-05-01.His"), bytes);
        // Only the day is set; the default filters keep every record.
        StatsQuery q;
        q.from = day("2026-05-01");
        q.to = day("2026-05-01");
        // The cut-off last record keeps the cells it has; its time text "07:0" lies inside
        // 00:00:00 .. 23:59:59 as text. The garbage line and the empty line are no records.
        QCOMPARE(summary(RunHistoryQuery(st.path(), q)),
                 (QStringList{"1|a^^b.mp3|07:00:00|开始播出", "2|c.mp3|07:00:02|播出完毕",
                              "1|d.mp3|07:0|"}));
    }

    void compareOps() {
        // Seven operator texts are offered for the filter choices.
        QCOMPARE(CompareOpTexts().size(), 7);
        CompareOp op;
        // "==" is not one of the accepted texts and fails to parse.
        QVERIFY(!ParseCompareOp(QStringLiteral("=="), &op));
        QVERIFY(ParseCompareOp(QStringLiteral("包含"), &op));
        QCOMPARE(op, CompareOp::Contains);
        // Text order: "2" is above "10" because '2' > '1'.
        QVERIFY(CompareText(QStringLiteral("2"), CompareOp::Greater, QStringLiteral("10")));
        QVERIFY(!CompareText(QStringLiteral("10"), CompareOp::Greater, QStringLiteral("2")));
    }
};

// The history query draws nothing, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestHistoryQuery)
#include "test_historyquery.moc"
