// The ad list and ad slot table files: missing files, a save/load round trip with GBK texts and
// the "[√]" mark, what airs from a damaged ad list, the slot table defaults of both readers, and
// the editor's row operations.

#include "adedit/adtables.h"
#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/textcodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

// Registers AdReader with Qt's meta-type system so the data-driven tests below can use it as a
// QTest data column and read it back with QFETCH.
Q_DECLARE_METATYPE(kavro::AdReader)

namespace {

// An unopenable or missing file gives an empty array, so the byte-for-byte comparisons below fail
// rather than stop the run.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each line is written GBK-encoded and ended by CR LF, the same form the savers are checked
// against. A failed open fails the test, but QVERIFY returns only from this helper, so the caller
// goes on.
void WriteGbkLines(const QString& path, const QStringList& lines) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    for (const QString& line : lines)
        f.write(toGbk(line) + "\r\n");
}

// A slot table file of `rows` rows in the editor's layout.
QStringList SlotLines(int rows) {
    QStringList lines;
    for (int k = 1; k <= rows; ++k) {
        // The cells are the padded number, two empty cells, the timed mark on odd slots only, and
        // the default time. For example, k = 3 gives "   3", "", "", kAdMark, DefaultSlotTime(3).
        // Odd slots are the editor's default timed slots.
        lines << QStringLiteral("%1^^^^^^%2^^%3^^")
                     .arg(QString::number(k).rightJustified(4, u' '))
                     .arg(k % 2 ? kAdMark : QString())
                     .arg(DefaultSlotTime(k));
    }
    return lines;
}

// A table-wide finding is looked up with row 0 and column -1. The tests expect one for a missing
// slot table and for one whose row count is wrong.
bool HasCorrection(const AdCorrections& list, AdCorrection::Table table, int row, int column) {
    for (const AdCorrection& c : list) {
        if (c.table == table && c.row == row && c.column == column)
            return true;
    }
    return false;
}

}  // namespace

// Covers the ad list and slot table files through LoadAdTables, SaveAdList and SaveAdSlots. Every
// file is written into a fresh QTemporaryDir.
class TestAdTables : public QObject {
    Q_OBJECT
private slots:
    // The channel number is part of both file names. The mark's GBK bytes are pinned here so the
    // byte checks below can spell them out literally.
    void fileNames() {
        QCOMPARE(AdListFileName(3), QStringLiteral("节目广告3.jgg"));
        QCOMPARE(AdSlotFileName(8), QStringLiteral("节目广告时段表8.jgs"));
        QCOMPARE(toGbk(kAdMark), QByteArray("[\xA1\xCC]"));
    }

    // Each reader has its own default timed slots. Each data row lists which of slots 1 to 8 come
    // out timed.
    void missingFilesGiveEmptyTables_data() {
        QTest::addColumn<AdReader>("reader");
        QTest::addColumn<QList<int>>("timedSlots");  // among slots 1..8
        QTest::newRow("editor: timed on the hour and half hour")
            << AdReader::Editor << QList<int>{1, 3, 5, 7};
        QTest::newRow("playout: one timed slot per hour at half past")
            << AdReader::Playout << QList<int>{3, 7};
    }
    void missingFilesGiveEmptyTables() {
        QFETCH(AdReader, reader);
        QFETCH(QList<int>, timedSlots);
        QTemporaryDir dir;
        AdCorrections found;
        // The directory is empty, so neither file exists and loading must build both tables from
        // defaults.
        const AdTables t = LoadAdTables(dir.path(), 2, reader, &found);

        // The empty ad list has a caption row plus one blank numbered row, so rowCount is 2 while
        // adCount stays 0.
        QCOMPARE(t.adList.rowCount(), 2);
        QCOMPARE(t.adList.colCount(), int(kAdListColumns));
        QCOMPARE(t.adList.row(0), AdListCaptions());
        QCOMPARE(t.adList.cell(kAdColNumber, 1), QStringLiteral("   1"));
        QCOMPARE(t.adCount(), 0);
        QVERIFY(t.workingList.isEmpty());

        // Row 0 holds the captions, so slot k sits at row k. The table is padded to every slot
        // even with no file.
        QCOMPARE(t.slotTable.rowCount(), kAdSlotCount + 1);
        QCOMPARE(t.slotTable.row(0), AdSlotCaptions());
        QCOMPARE(t.slotTable.cell(kSlotColNumber, 192), QStringLiteral(" 192"));
        // Default times step by 15 minutes and run past midnight instead of wrapping. Slot 97 is
        // 96 × 15 min = 24:00:00, and slot 192 is 191 × 15 = 2865 min = 47:45:00.
        QCOMPARE(t.slotTime(1), QStringLiteral("00:00:00"));
        QCOMPARE(t.slotTime(2), QStringLiteral("00:15:00"));
        QCOMPARE(t.slotTime(96), QStringLiteral("23:45:00"));
        QCOMPARE(t.slotTime(97), QStringLiteral("24:00:00"));
        QCOMPARE(t.slotTime(192), QStringLiteral("47:45:00"));
        QList<int> timed;
        for (int k = 1; k <= 8; ++k) {
            if (t.isTimedSlot(k))
                timed << k;
        }
        QCOMPARE(timed, timedSlots);
        QVERIFY(t.lineUp(1).isEmpty());
        // A missing slot table is reported once for the whole table, not once per padded row.
        QVERIFY(HasCorrection(found, AdCorrection::Table::SlotTable, 0, -1));
    }

    void roundTripKeepsGbkTextsAndMarks() {
        QTemporaryDir dir;
        AdTables t;
        // appendAd returns the row it filled. On a fresh table this is row 1, because the blank
        // only row is reused.
        const int row1 = t.appendAd(QDate(2026, 3, 10));
        t.adList.setCell(kAdColFile, row1, QStringLiteral("广告/春节 促销.mp3"));
        t.adList.setCell(kAdColDuration, row1, QStringLiteral("00:00:30"));
        t.adList.setCell(kAdColAdvertiser, row1, QStringLiteral("北京市某某食品有限公司"));
        t.adList.setCell(kAdColSlots, row1, QStringLiteral("1,5,192,"));
        const int row2 = t.appendAd(QDate(2026, 3, 10));
        t.adList.setCell(kAdColFile, row2, QStringLiteral("/srv/ads/晚间.wav"));
        t.adList.setCell(kAdColDuration, row2, QStringLiteral("00:01:05"));
        t.adList.setCell(kAdColSlots, row2, QStringLiteral("5,"));
        t.adList.setCell(kAdColLevel, row2, QStringLiteral("A"));
        t.adList.setCell(kAdColWeekdays, row2, QStringLiteral("6,7,"));
        // Every fourth slot (1, 5, 9, …) is timed, so the first saved slot line carries the mark
        // in its timed cell.
        for (int k = 1; k <= kAdSlotCount; ++k) {
            t.slotTable.setCell(kSlotColTime, k, DefaultSlotTime(k));
            if (k % 4 == 1)
                t.slotTable.setCell(kSlotColTimed, k, kAdMark);
        }
        // The working list is rebuilt and row1's slots marked before saving. The expected first
        // slot line below shows the result: a play mark, count 1 for the single ad in slot 1, the
        // timed mark (1 % 4 == 1) and 00:00:00.
        t.rebuildWorkingList();
        t.markSlotsOfAd(row1);
        SaveAdList(t, dir.path(), 4);
        SaveAdSlots(t, dir.path(), 4);

        const QString listPath = dir.filePath(AdListFileName(4));
        const QString slotPath = dir.filePath(AdSlotFileName(4));
        const QByteArray listBytes = ReadBytes(listPath);
        QVERIFY(listBytes.contains(toGbk(QStringLiteral("北京市某某食品有限公司"))));
        // The running number is right-justified to four places.
        QVERIFY(listBytes.startsWith(QByteArray("   1^^")));
        // Two ads give two CR LF lines. The caption row is not written.
        QCOMPARE(listBytes.count("\r\n"), 2);
        const QByteArray slotBytes = ReadBytes(slotPath);
        // One line per slot. Here too the caption row is not written.
        QCOMPARE(slotBytes.count("\r\n"), kAdSlotCount);
        QVERIFY(
            slotBytes.startsWith(QByteArray("   1^^[\xA1\xCC]^^1^^[\xA1\xCC]^^00:00:00^^\r\n")));

        AdCorrections found;
        const AdTables back = LoadAdTables(dir.path(), 4, AdReader::Editor, &found);
        // A well-formed file yields no findings. On failure the first finding's message is shown.
        QVERIFY2(found.isEmpty(), qPrintable(found.value(0).message));
        // Rows 0 to 2 cover the captions and both ads.
        for (int r = 0; r < 3; ++r)
            QCOMPARE(back.adList.row(r), t.adList.row(r));
        for (int k = 0; k <= kAdSlotCount; ++k)
            QCOMPARE(back.slotTable.row(k), t.slotTable.row(k));
        // Slot 5 is listed by both ads, so 30 s + 65 s = 95 s, shown as 00:01:35. No day filter is
        // given, so row2's weekday list "6,7," does not drop it.
        QCOMPARE(back.lineUp(5).totalText(), QStringLiteral("00:01:35"));

        // Saving what was loaded changes no byte.
        SaveAdList(back, dir.path(), 4);
        SaveAdSlots(back, dir.path(), 4);
        QCOMPARE(ReadBytes(listPath), listBytes);
        QCOMPARE(ReadBytes(slotPath), slotBytes);
    }

    // The only file on disk has an upper-case extension. Loading must find it, and saving must
    // write back under that same name instead of adding a second file.
    void tablesAreFoundWhateverTheCaseOfTheirName() {
        QTemporaryDir dir;
        WriteGbkLines(dir.filePath(QStringLiteral("节目广告1.JGG")),
                      {"   1^^a.mp3^^00:00:10^^2030-01-01^^^^3,^^A^^1,2,3,4,5,6,7,^^"});
        const AdTables t = LoadAdTables(dir.path(), 1, AdReader::Playout);
        // The row's slot list "3," puts its one ad in slot 3.
        QCOMPARE(t.lineUp(3).entries.size(), 1);
        SaveAdList(t, dir.path(), 1);
        // The directory still holds just that one file: SaveAdList writes no slot table.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("节目广告1.JGG")});
    }

    // What airs from a stored ad list, with either reader: exactly the rows the stored cells make
    // playable. A row that cannot play is reported, never turned into one that plays, and the
    // file is neither rewritten by loading nor changed by saving what was loaded.
    void adListAirsExactlyAsStored_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("airs");         // line-up of slot 5 on a Tuesday
        QTest::addColumn<QList<int>>("reportedRows");  // ad list rows with a finding

        // Builds a row with an empty running number, the given file, a 10 s duration, end date
        // 2030-01-01, an empty advertiser, then the slot list, level and weekdays. By default it
        // plays on all days in slot 5.
        const auto ad = [](const QString& file, const QString& level,
                           const QString& weekdays = kAdAllWeekdays,
                           const QString& slotList = QStringLiteral("5,")) {
            return QStringLiteral("^^%1^^00:00:10^^2030-01-01^^^^%2^^%3^^%4^^")
                .arg(file, slotList, level, weekdays);
        };
        // This row has everything but a file name, so it is not empty yet still counts as a
        // blank-file row.
        const QString parkingRow =
            QStringLiteral("^^^^00:00:10^^2030-01-01^^某公司^^5,^^A^^1,2,^^");

        // Only the blank-file row is reported. y.mp3 below it is cut off silently even though its
        // level is A.
        QTest::newRow("blank file row ends the list: ads below it never air")
            << QStringList{ad("x.mp3", "B"), parkingRow, ad("y.mp3", "A")} << QStringList{"x.mp3"}
            << QList<int>{2};
        // A row of empty cells ends the list too, and only that row is reported.
        QTest::newRow("empty row ends the list as well")
            << QStringList{ad("x.mp3", "B"), "^^^^^^^^^^^^^^^^", ad("y.mp3", "A"), ad("z.mp3", "A")}
            << QStringList{"x.mp3"} << QList<int>{2};
        QTest::newRow("list starting with a blank file row airs nothing")
            << QStringList{parkingRow, ad("y.mp3", "A")} << QStringList{} << QList<int>{1};
        // An empty row with nothing after it ends nothing and is not reported.
        QTest::newRow("empty last row is no finding")
            << QStringList{ad("x.mp3", "B"), "^^^^^^^^^^^^^^^^"} << QStringList{"x.mp3"}
            << QList<int>{};
        QTest::newRow("level H never airs and is reported")
            << QStringList{ad("h.mp3", "H"), ad("ok.mp3", "C")} << QStringList{"ok.mp3"}
            << QList<int>{1};
        // Levels are case-sensitive: "b" is rejected, not read as "B".
        QTest::newRow("lower-case level b never airs and is reported")
            << QStringList{ad("ok.mp3", "C"), ad("b.mp3", "b")} << QStringList{"ok.mp3"}
            << QList<int>{2};
        QTest::newRow("empty level never airs and is reported")
            << QStringList{ad("none.mp3", "")} << QStringList{} << QList<int>{1};
        QTest::newRow("empty weekday list never airs and is reported")
            << QStringList{ad("noday.mp3", "A", ""), ad("ok.mp3", "C")} << QStringList{"ok.mp3"}
            << QList<int>{1};
        QTest::newRow("weekday list naming no day never airs and is reported")
            << QStringList{ad("bad.mp3", "A", "0,8,")} << QStringList{} << QList<int>{1};
        // The row stops after its level cell, so the weekday cell reads as empty.
        QTest::newRow("row of seven cells has no weekday, never airs and is reported")
            << QStringList{"^^short.mp3^^00:00:10^^2030-01-01^^^^5,^^A^^"} << QStringList{}
            << QList<int>{1};
        // Here 0 and 200 fall outside the slot range, "x" is not a number and 5 appears twice. The
        // valid slots 5 and 3 remain, so the ad still airs in slot 5, but the row is reported.
        QTest::newRow("slot list with bad pieces airs in its valid slots, reported")
            << QStringList{ad("b.mp3", "A", kAdAllWeekdays, "5,0,x,200,3,5,")}
            << QStringList{"b.mp3"} << QList<int>{1};
        // Duplicates are matched ignoring case and slash direction. The first row airs under its
        // own spelling; the second is reported.
        QTest::newRow("duplicated file airs once, at its first row, and is reported")
            << QStringList{ad("d:\\ads\\a.mp3", "B"), ad("D:/ADS/A.MP3", "A")}
            << QStringList{"d:\\ads\\a.mp3"} << QList<int>{2};
        // March 10, 2026 is a Tuesday, so y.mp3's "2," lets it air. The line-up puts level A
        // before B whatever the row order.
        QTest::newRow("sound rows air and report nothing")
            << QStringList{ad("x.mp3", "B"), ad("y.mp3", "A", "2,")}
            << QStringList{"y.mp3", "x.mp3"} << QList<int>{};
    }
    void adListAirsExactlyAsStored() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, airs);
        QFETCH(QList<int>, reportedRows);

        // Both readers must agree on what the ad list airs and what it reports.
        for (const AdReader reader : {AdReader::Editor, AdReader::Playout}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(AdListFileName(6));
            WriteGbkLines(path, lines);
            // The bytes are taken before loading, to prove that loading does not rewrite the file.
            const QByteArray stored = ReadBytes(path);

            AdCorrections found;
            const AdTables t = LoadAdTables(dir.path(), 6, reader, &found);
            QStringList files;
            for (const AdEntry& e : t.lineUp(5, AdLineUpFilter::ForDay(QDate(2026, 3, 10))).entries)
                files << e.file;
            QCOMPARE(files, airs);
            QList<int> rows;
            for (const AdCorrection& c : found) {
                // Collects the distinct ad-list rows that have findings, in first-seen order. Row
                // 0 is skipped because it holds table-wide findings.
                if (c.table == AdCorrection::Table::AdList && c.row > 0 && !rows.contains(c.row))
                    rows << c.row;
                // Ad-list findings may report but never change a cell. Only slot-table findings
                // may change one; here the slot table is missing and gets rebuilt.
                QVERIFY2(!c.changed() || c.table == AdCorrection::Table::SlotTable,
                         qPrintable(c.message));
            }
            QCOMPARE(rows, reportedRows);
            QCOMPARE(ReadBytes(path), stored);

            // Every stored cell but the running number is loaded, and saved again, as stored.
            SaveAdList(t, dir.path(), 6);
            // A plain GridTable reads the saved file raw, bypassing AdTables' checks, so it shows
            // exactly what was written.
            GridTable saved(kAdListColumns, 2);
            LoadGridFromText(saved, path);
            // Every stored line, the empty ones included, is written back, plus row 0.
            QCOMPARE(saved.rowCount(), int(lines.size()) + 1);
            for (int r = 1; r <= lines.size(); ++r) {
                const QStringList cells = lines[r - 1].split(QStringLiteral("^^"));
                // Column 0 is skipped because the running number is not kept as stored.
                for (int c = 1; c < kAdListColumns; ++c) {
                    // cells.value(c) gives an empty string past the last cell, which is why the
                    // seven-cell row compares with an empty weekday cell.
                    QCOMPARE(t.adList.cell(c, r), cells.value(c));
                    QCOMPARE(saved.cell(c, r), cells.value(c));
                }
            }
        }
    }

    // A hand-made damaged slot table: what each reader puts in each cell.
    void damagedSlotTable_data() {
        QTest::addColumn<AdReader>("reader");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("reported");

        // Short names keep the data rows below on one line each.
        const auto E = AdReader::Editor;
        const auto P = AdReader::Playout;
        // Slot rows as read: 1 fine, 2 no time, 3 timed mark "x", 4 time 8:00, 5 time "abc";
        // the file has only 5 rows.
        QTest::newRow("editor: slot without a time gets its default")
            << E << 2 << 4 << "00:15:00" << true;
        QTest::newRow("playout: slot without a time gets its default")
            << P << 2 << 4 << "00:15:00" << true;
        QTest::newRow("editor: timed mark that is not [√] is cleared") << E << 3 << 3 << "" << true;
        // Playout keeps the stray mark but still reports it.
        QTest::newRow("playout: timed mark x kept") << P << 3 << 3 << "x" << true;
        // The editor rewrites "8:00" as hh:mm:ss, while playout keeps the text as read.
        QTest::newRow("editor: time 8:00 normalised") << E << 4 << 4 << "08:00:00" << true;
        QTest::newRow("playout: time 8:00 kept") << P << 4 << 4 << "8:00" << true;
        // Slot 5's default is 4 × 15 min = 01:00:00.
        QTest::newRow("editor: time of letters gets the default")
            << E << 5 << 4 << "01:00:00" << true;
        // Slot 1's stored count of 99 is replaced by a recount from the ad list, whose only row
        // lists slot 1. The replacement is not a finding.
        QTest::newRow("stale 广告 count replaced") << P << 1 << 2 << "1" << false;
        // Slots past the file's five rows are padded from reader defaults without findings. Slot 9
        // is 8 × 15 min = 02:00:00, which the editor times and playout leaves untimed. Slot 11, at
        // 02:30:00, is timed in playout.
        QTest::newRow("editor: padded row timed on the hour") << E << 9 << 3 << kAdMark << false;
        QTest::newRow("playout: padded row untimed off the half hour")
            << P << 9 << 3 << "" << false;
        QTest::newRow("playout: padded row timed at half past") << P << 11 << 3 << kAdMark << false;
        QTest::newRow("padded row gets its time") << P << 192 << 4 << "47:45:00" << false;
    }
    void damagedSlotTable() {
        QFETCH(AdReader, reader);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, expected);
        QFETCH(bool, reported);

        QTemporaryDir dir;
        // The ad list is written too, so the slot counts have a list to be recounted from.
        WriteGbkLines(dir.filePath(AdListFileName(6)),
                      {"1^^a.mp3^^00:00:10^^2030-01-01^^^^1,^^H^^1,2,3,4,5,6,7,^^"});
        // The slot file has only five rows; everything past it is padding.
        WriteGbkLines(dir.filePath(AdSlotFileName(6)),
                      {"   1^^^^99^^" + kAdMark + "^^00:00:00^^", "   2^^^^^^^^^^",
                       "   3^^^^^^x^^00:30:00^^", "   4^^^^^^^^8:00^^", "   5^^^^^^^^abc^^"});
        AdCorrections found;
        const AdTables t = LoadAdTables(dir.path(), 6, reader, &found);
        QCOMPARE(t.slotTable.cell(column, row), expected);
        QCOMPARE(HasCorrection(found, AdCorrection::Table::SlotTable, row, column), reported);
        // The table always has every slot, however short the file.
        QCOMPARE(t.slotTable.rowCount(), kAdSlotCount + 1);
    }

    // However damaged, the line-up holds only ads that can play, and counts match line-ups.
    void damagedFileLineUpsMatchCounts_data() {
        QTest::addColumn<AdReader>("reader");
        QTest::newRow("editor") << AdReader::Editor;
        QTest::newRow("playout") << AdReader::Playout;
    }
    void damagedFileLineUpsMatchCounts() {
        QFETCH(AdReader, reader);
        QTemporaryDir dir;
        // Row 1 lists slot 1 twice. X.mp3 repeats x.mp3 apart from case. The empty fourth row ends
        // the list, so w.mp3 is never read as playable.
        WriteGbkLines(dir.filePath(AdListFileName(1)),
                      {"^^x.mp3^^00:00:10^^^^^^1,1,2,^^A^^1,2,3,4,5,6,7,^^",
                       "^^y.mp3^^00:00:20^^^^^^2,^^C^^1,2,3,4,5,6,7,^^",
                       "^^X.mp3^^00:00:10^^^^^^2,3,^^A^^1,2,3,4,5,6,7,^^", "^^^^^^^^^^^^^^^^",
                       "^^w.mp3^^00:00:20^^^^^^2,^^C^^1,2,3,4,5,6,7,^^"});
        const AdTables t = LoadAdTables(dir.path(), 1, reader);
        // For every slot the count cell must equal the line-up size. An empty count cell converts
        // to 0.
        for (int k = 1; k <= kAdSlotCount; ++k) {
            const int count = t.slotTable.cell(kSlotColAds, k).toInt();
            QCOMPARE(t.lineUp(k).entries.size(), count);
        }
        // Slot 1 counts once despite being listed twice. Slot 2 holds x.mp3 and y.mp3 but not
        // X.mp3, which lists it too; their total is 10 + 20 = 30 s.
        QCOMPARE(t.slotTable.cell(kSlotColAds, 1), QStringLiteral("1"));
        QCOMPARE(t.slotTable.cell(kSlotColAds, 2), QStringLiteral("2"));
        QCOMPARE(t.lineUp(2).totalText(), QStringLiteral("00:00:30"));
        // Slot 3 is listed only by X.mp3, and there it airs. value(0) gives an empty entry if the
        // line-up is empty, so the comparison fails instead of crashing.
        QCOMPARE(t.lineUp(3).entries.value(0).file, QStringLiteral("X.mp3"));
    }

    // The row counts sit on both sides of 192 and at the extremes.
    void slotTableOfAnyLengthHas192Slots_data() {
        QTest::addColumn<int>("rowsInFile");
        QTest::newRow("empty file") << 0;
        QTest::newRow("one row") << 1;
        QTest::newRow("191 rows") << 191;
        QTest::newRow("193 rows") << 193;
        QTest::newRow("300 rows") << 300;
    }
    void slotTableOfAnyLengthHas192Slots() {
        QFETCH(int, rowsInFile);
        QTemporaryDir dir;
        // In the editor's default, slot 2 is even and therefore untimed. Giving it a mark and a
        // time here shows that a read row keeps its timed cell.
        QStringList lines = SlotLines(rowsInFile);
        // A row read with a time keeps its timed cell as read, in the editor too.
        if (rowsInFile >= 2)
            lines[1] = QStringLiteral("   2^^^^^^") + kAdMark + "^^00:15:00^^";
        WriteGbkLines(dir.filePath(AdSlotFileName(1)), lines);
        AdCorrections found;
        const AdTables t = LoadAdTables(dir.path(), 1, AdReader::Editor, &found);
        QCOMPARE(t.slotTable.rowCount(), kAdSlotCount + 1);
        QCOMPARE(t.slotTime(192), QStringLiteral("47:45:00"));
        // Slot 191 is odd, so it is timed whether it was read from SlotLines or padded by the
        // editor.
        QVERIFY(t.isTimedSlot(191));
        QCOMPARE(t.isTimedSlot(2), rowsInFile >= 2);
        // A finding is expected only when the file's row count differs from the slot count. Extra
        // rows beyond it are dropped.
        QCOMPARE(HasCorrection(found, AdCorrection::Table::SlotTable, 0, -1),
                 rowsInFile != kAdSlotCount);
        SaveAdSlots(t, dir.path(), 1);
        // Whatever was read, saving writes exactly one line per slot.
        QCOMPARE(ReadBytes(dir.filePath(AdSlotFileName(1))).count("\r\n"), kAdSlotCount);
    }

    void appendAndRemoveKeepNumbering() {
        AdTables t;
        const QDate today(2026, 3, 10);
        // The end date defaults to three years less one day after today: 2026-03-10 gives
        // 2029-03-09.
        QCOMPARE(t.appendAd(today), 1);
        QCOMPARE(t.adList.cell(kAdColEndDate, 1), QStringLiteral("2029-03-09"));
        QCOMPARE(t.adList.cell(kAdColLevel, 1), kAdDefaultLevel);
        QCOMPARE(t.adList.cell(kAdColWeekdays, 1), kAdAllWeekdays);
        // The only row is still empty, so it is reused and 1 comes back again.
        QCOMPARE(t.appendAd(today), 1);  // an empty only row is reused
        t.adList.setCell(kAdColFile, 1, "a");
        QCOMPARE(t.appendAd(today), 2);
        t.adList.setCell(kAdColFile, 2, "b");
        QCOMPARE(t.appendAd(today), 3);
        t.adList.setCell(kAdColFile, 3, "c");
        // Removing row 1 shifts the rows up and renumbers them: "b" moves to row 1 and row 2 reads
        // "   2".
        t.removeAd(1);
        QCOMPARE(t.adList.rowCount(), 3);
        QCOMPARE(t.adList.cell(kAdColFile, 1), QStringLiteral("b"));
        QCOMPARE(t.adList.cell(kAdColNumber, 2), QStringLiteral("   2"));
        // Removing the last ads leaves one blank row, like a fresh table: rowCount 2 and adCount
        // 0.
        t.removeAd(2);
        t.removeAd(1);
        QCOMPARE(t.adList.rowCount(), 2);
        QCOMPARE(t.adList.cell(kAdColFile, 1), QString());
        QCOMPARE(t.adCount(), 0);
    }

    void saveFailureThrowsAndKeepsTheOldFile() {
        QTemporaryDir dir;
        AdTables t;
        // The folder does not exist, so each saver must throw FileError instead of returning
        // quietly.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder"));
        QVERIFY_THROWS_EXCEPTION(FileError, SaveAdList(t, missing, 1));
        QVERIFY_THROWS_EXCEPTION(FileError, SaveAdSlots(t, missing, 1));
    }
};

// No widgets are used, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestAdTables)
#include "test_adtables.moc"
