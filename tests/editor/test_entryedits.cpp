// What a double-click on a schedule cell does and how the entry dialogs' answers change the
// grid, on plain grids with a length source standing in for the decoder.

#include "editor/entryedits.h"
#include "schedulefixtures.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

GridTable oneRow(const QString& type, int col = -1, const QString& value = QString()) {
    GridTable g = scheduleOf({entry(type, "a.mp3", "08:00:00", "00:01:00", "r1")});
    // Only a column index of 0 or more overwrites a cell. The entry always lands on row 1, so
    // oneRow(kTypeSeqFile, 5, "左声道") changes only that row's column 5.
    if (col >= 0)
        g.setCell(col, 1, value);
    return g;
}

// Lengths by name: "gone*" cannot be measured, anything else plays 61.5 s.
qint64 fakeLength(const QString& path, QString* why) {
    // Only the file name is matched, not the folder, so "/station/gone.mp3" fails and "/x/a.mp3"
    // succeeds. The reason is written through why, so callers must pass a non-null pointer.
    if (QFileInfo(path).fileName().startsWith("gone")) {
        *why = QStringLiteral("missing");
        return 0;
    }
    // The tests expect 61500 ms to show as "00:01:02", so the half second is not dropped.
    return 61500;
}

}  // namespace

// The enum must be a metatype before QTest::addColumn<CellAction> and QFETCH can hold it in the
// data table.
Q_DECLARE_METATYPE(CellAction)

class TestEntryEdits : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a row type, a column, the cell's text before the click, and the action and
    // new text expected. The cycles traced here are: mode goes from empty to 立体声, then 左声道, 右声道
    // and back to 立体声. The device on/off switches 开启 ↔ 关闭. The filler goes from empty to 关闭, then
    // 开启, 循环 and back to empty. Text outside a cycle restarts at a fixed value.
    void doubleClick_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("before");  // the cell's value ("-" leaves the fixture's)
        QTest::addColumn<CellAction>("action");
        QTest::addColumn<QString>("after");
        using A = CellAction;
        // These are short local copies of the type constants, so the rows fit on one line each.
        const QString file = kTypeSeqFile, relay = kTypeTimedRelay, dev = kTypeDevice;
        QTest::newRow("type on any row") << dev << 1 << "-" << A::ChooseType << "";
        QTest::newRow("file of a file row") << file << 2 << "-" << A::ChooseFiles << "";
        QTest::newRow("source of a relay row") << relay << 2 << "-" << A::ChooseRelay << "";
        // The fixture puts "a.mp3" in column 2 on every row, so the device row is given the port
        // text "1" instead.
        QTest::newRow("port of a device row") << dev << 2 << "1" << A::ChooseDevicePort << "";
        // Column 4 is remeasured for a file row, but on a relay row it is typed in (see the next
        // row).
        QTest::newRow("length of a file row") << file << 4 << "-" << A::Remeasure << "";
        QTest::newRow("length of a relay row is typed") << relay << 4 << "-" << A::None << "";
        QTest::newRow("mode empty -> stereo") << file << 5 << "" << A::SetValue << "立体声";
        QTest::newRow("mode left -> right") << file << 5 << "左声道" << A::SetValue << "右声道";
        QTest::newRow("mode right -> stereo") << file << 5 << "右声道" << A::SetValue << "立体声";
        QTest::newRow("mode stereo -> left") << file << 5 << "立体声" << A::SetValue << "左声道";
        // Mode text outside the cycle restarts at 左声道, not at 立体声.
        QTest::newRow("mode odd -> left") << file << 5 << "xx" << A::SetValue << "左声道";
        QTest::newRow("mode of a relay row stays") << relay << 5 << "" << A::None << "";
        // Column 7 toggles only on a device row. The relay value 开-关 becomes 开启, and a file row
        // ignores the click.
        QTest::newRow("device on -> off") << dev << 7 << "开启" << A::SetValue << "关闭";
        QTest::newRow("device off -> on") << dev << 7 << "关闭" << A::SetValue << "开启";
        QTest::newRow("device on-off -> on") << dev << 7 << "开-关" << A::SetValue << "开启";
        QTest::newRow("on/off of a file row stays") << file << 7 << "开启" << A::None << "";
        QTest::newRow("after-play on any row") << file << 11 << "" << A::ChooseAfterPlay << "";
        // The filler in column 13 has four states and wraps from 循环 to empty. Unknown text such as
        // "x" jumps to 开启.
        QTest::newRow("filler empty -> off") << file << 13 << "" << A::SetValue << "关闭";
        QTest::newRow("filler off -> on") << file << 13 << "关闭" << A::SetValue << "开启";
        QTest::newRow("filler on -> loop") << file << 13 << "开启" << A::SetValue << "循环";
        QTest::newRow("filler loop -> empty") << file << 13 << "循环" << A::SetValue << "";
        QTest::newRow("filler odd -> on") << file << 13 << "x" << A::SetValue << "开启";
        // The start time is edited through its input mask, so a double-click gives no action.
        QTest::newRow("start time is typed") << file << 3 << "-" << A::None << "";
    }
    // Beyond each row's expectation, two more checks run. The call with the last argument true
    // yields None in every case, and row 0 yields None whatever the column.
    void doubleClick() {
        QFETCH(QString, type);
        QFETCH(int, col);
        QFETCH(QString, before);
        QFETCH(CellAction, action);
        QFETCH(QString, after);
        // The "-" marker builds the row without touching the clicked column.
        const GridTable g = before == "-" ? oneRow(type) : oneRow(type, col, before);
        const CellDoubleClick d = DoubleClickAction(g, col, 1, false);
        QCOMPARE(d.action, action);
        QCOMPARE(d.value, after);
        QCOMPARE(DoubleClickAction(g, col, 1, true).action, CellAction::None);
        QCOMPARE(DoubleClickAction(g, col, 0, false).action, CellAction::None);
    }

    // Masks depend on the column and on the row's type. Column 2 gets "!99" only on a device row,
    // and a file row's column 2 has none. Start time and length share the time mask. QtInputMask
    // turns a mask into the blank text it shows: each 9 becomes 0, the leading "!" and the
    // trailing ";1;" go, and an empty mask stays empty.
    void editMasks() {
        QCOMPARE(CellEditMask(oneRow(kTypeDevice), 2, 1), QString("!99"));
        QCOMPARE(CellEditMask(oneRow(kTypeSeqFile), 2, 1), QString());
        QCOMPARE(CellEditMask(oneRow(kTypeSeqFile), 3, 1), QString("!99:99:99;1;"));
        QCOMPARE(CellEditMask(oneRow(kTypeSeqFile), 4, 1), QString("!99:99:99;1;"));
        QCOMPARE(CellEditMask(oneRow(kTypeSeqFile), 6, 1), QString("!9999;1;"));
        QCOMPARE(CellEditMask(oneRow(kTypeSeqFile), 9, 1), QString());
        QCOMPARE(QtInputMask("!99:99:99;1;"), QString("00:00:00"));
        QCOMPARE(QtInputMask("!9999;1;"), QString("0000"));
        QCOMPARE(QtInputMask(""), QString());
    }

    // Under the cell, moved up (and for the device dialog left) to stay on the screen.
    void dialogPlace_data() {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<bool>("keepInsideWidth");
        QTest::addColumn<QPoint>("place");
        // The cell is 80×20 at (100,200). The dialog is 200×200 on a 1024×768 screen.
        const QRect cell(100, 200, 80, 20);
        // There is room below, so the dialog sits at the cell's bottom-left: y = 200 + 20 = 220.
        QTest::newRow("room below") << cell << false << QPoint(100, 220);
        // The cell's bottom is 720, and 720 + 200 > 768, so the dialog is lifted to 768 − 200 =
        // 568.
        QTest::newRow("near the bottom") << QRect(100, 700, 80, 20) << false << QPoint(100, 568);
        // x = 900 would reach 1100 past the 1024 edge, but without keepInsideWidth x stays at 900.
        QTest::newRow("near the right edge")
            << QRect(900, 200, 80, 20) << false << QPoint(900, 220);
        // With keepInsideWidth the dialog is pulled left to 1024 − 200 = 824. The y stays 220.
        QTest::newRow("device dialog near the right edge")
            << QRect(900, 200, 80, 20) << true << QPoint(824, 220);
    }
    void dialogPlace() {
        QFETCH(QRect, cell);
        QFETCH(bool, keepInsideWidth);
        QFETCH(QPoint, place);
        QCOMPARE(EntryDialogPlace(cell, QSize(200, 200), QRect(0, 0, 1024, 768), keepInsideWidth),
                 place);
    }

    // The type dialog's relay defaults apply on confirm only; a cancelled dialog changes nothing.
    void typeChoice_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("chosen");
        // Row 1 is given mode 立体声 and on/off 开启 before the dialog runs. That way a change to those
        // cells is visible here.
        QTest::addColumn<QStringList>("after");  // type, file, length, mode, on/off
        // When the length is empty it becomes the relay default 00:10:00. The file column becomes
        // 按转播参数转播, the mode is cleared and on/off is set to 开-关, whatever the dialog's second item
        // is.
        QTest::newRow("file row to timed relay")
            << kTypeSeqFile << "" << true << kTypeTimedRelay
            << QStringList{kTypeTimedRelay, "按转播参数转播", "00:10:00", "", "开-关"};
        // A relay row that already has a source and length keeps both. Only the mode and on/off
        // are reset.
        QTest::newRow("relay keeps its source and length")
            << kTypeTimedRelay << "00:30:00" << true << kTypeTimedRelay
            << QStringList{kTypeTimedRelay, "a.mp3", "00:30:00", "", "开-关"};
        // With std::nullopt even the 立体声 and 开启 written by the test survive.
        QTest::newRow("cancel on a relay row changes nothing")
            << kTypeTimedRelay << "" << false << kTypeTimedRelay
            << QStringList{kTypeTimedRelay, "a.mp3", "", "立体声", "开启"};
        // Leaving relay for a file type keeps the file, length and mode. On/off takes the dialog's
        // second item, "关闭".
        QTest::newRow("relay to file row keeps the cells")
            << kTypeTimedRelay << "00:01:00" << true << kTypeSeqFile
            << QStringList{kTypeSeqFile, "a.mp3", "00:01:00", "立体声", "关闭"};
    }
    void typeChoice() {
        QFETCH(QString, before);
        QFETCH(QString, length);
        QFETCH(bool, confirm);
        QFETCH(QString, chosen);
        QFETCH(QStringList, after);
        GridTable g = oneRow(before, kColLength, length);
        g.setCell(kColMode, 1, "立体声");
        g.setCell(kColOnOff, 1, "开启");
        // A confirmed answer is the pair {chosen type, on/off text}. A cancel is passed as
        // std::nullopt.
        ApplyTypeChoice(g, 1,
                        confirm ? std::optional<QStringList>({chosen, "关闭"}) : std::nullopt);
        QCOMPARE((QStringList{g.cell(kColType, 1), g.cell(kColFile, 1), g.cell(kColLength, 1),
                              g.cell(kColMode, 1), g.cell(kColOnOff, 1)}),
                 after);
    }

    void relaySource() {
        // The remark is emptied first so the first ApplyRelaySource call fills it.
        GridTable g = oneRow(kTypeSeqRelayInsert, kColRemark, "");
        g.setCell(kColMode, 1, "立体声");
        // Applying a source writes it to the file column. It fills the remark only while the
        // remark is empty, clears the mode and sets on/off to 开-关.
        ApplyRelaySource(g, 1, "网络电台,http://radio.example/a", "转播甲台");
        QCOMPARE(g.cell(kColFile, 1), QString("网络电台,http://radio.example/a"));
        QCOMPARE(g.cell(kColRemark, 1), QString("转播甲台"));
        QCOMPARE(g.cell(kColMode, 1), QString());
        QCOMPARE(g.cell(kColOnOff, 1), QString("开-关"));
        ApplyRelaySource(g, 1, "按转播参数转播", "转播节目");  // a remark stays
        QCOMPARE(g.cell(kColRemark, 1), QString("转播甲台"));
    }

    // DevicePortPreset turns the cell text into a zero-based index into a port list of the given
    // size. It returns −1 for anything it cannot use. For example, "10" with 10 ports gives 9, and
    // "11" gives −1.
    void portPreset_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("ports");
        QTest::addColumn<int>("index");
        QTest::newRow("port 1") << "1" << 10 << 0;
        QTest::newRow("last port") << "10" << 10 << 9;
        QTest::newRow("zero") << "0" << 10 << -1;
        QTest::newRow("letters") << "abc" << 10 << -1;
        QTest::newRow("beyond the table") << "11" << 10 << -1;
        // Even when the port list is longer, three digits are refused, while "99" still maps to
        // 98.
        QTest::newRow("beyond two digits") << "150" << DevicePortCount(200) << -1;
        QTest::newRow("port 99 of a long table") << "99" << DevicePortCount(200) << 98;
        QTest::newRow("empty") << "" << 10 << -1;
    }
    void portPreset() {
        QFETCH(QString, cell);
        QFETCH(int, ports);
        QFETCH(int, index);
        QCOMPARE(DevicePortPreset(cell, ports), index);
    }

    // Three files on row 2: the last usable one stays in row 2 with its type and start; a file
    // that cannot be measured or a text file off channel 1 leaves no row behind.
    void chosenFiles_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QStringList>("column2");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("skipped");
        const QString t = kTypeTimedFile, s = kTypeSeqFile;
        // The last chosen file takes row 2 and keeps its timed type. The others follow as
        // sequential rows in reverse order, so c, b, a fill rows 2–4 ahead of r9.
        QTest::newRow("three files") << QStringList{"/x/a.mp3", "/x/b.mp3", "/x/c.mp3"} << 1
                                     << QStringList{"r0", "/x/c.mp3", "/x/b.mp3", "/x/a.mp3", "r9"}
                                     << QStringList{s, t, s, s, s} << 0;
        // The unmeasurable file is skipped, so b becomes the last usable file and takes row 2.
        QTest::newRow("last file unreadable")
            << QStringList{"/x/a.mp3", "/x/b.mp3", "/x/gone.mp3"} << 1
            << QStringList{"r0", "/x/b.mp3", "/x/a.mp3", "r9"} << QStringList{s, t, s, s} << 1;
        // When no file is usable, row 2 keeps old.mp3 and its timed type. The one skip is still
        // reported.
        QTest::newRow("no file usable keeps the row")
            << QStringList{"/x/gone.mp3"} << 1 << QStringList{"r0", "old.mp3", "r9"}
            << QStringList{s, t, s} << 1;
        // On channel 2 the .txt file is skipped, leaving a.mp3 alone in row 2.
        QTest::newRow("text file off channel 1")
            << QStringList{"/x/a.mp3", "/x/b.txt"} << 2 << QStringList{"r0", "/x/a.mp3", "r9"}
            << QStringList{s, t, s} << 1;
        QTest::newRow("text file on channel 1")
            << QStringList{"/x/b.txt"} << 1 << QStringList{"r0", "/x/b.txt", "r9"}
            << QStringList{s, t, s} << 0;
    }
    void chosenFiles() {
        QFETCH(QStringList, files);
        QFETCH(int, channel);
        QFETCH(QStringList, column2);
        QFETCH(QStringList, types);
        QFETCH(int, skipped);
        // Row 2 is the timed row at 08:00:00 that receives the chosen files. Rows r0 and r9
        // bracket it, so any inserted rows are seen in between.
        GridTable g = scheduleOf({entry(kTypeSeqFile, "r0", "", "00:01:00"),
                                  entry(kTypeTimedFile, "old.mp3", "08:00:00", "00:01:00"),
                                  entry(kTypeSeqFile, "r9", "", "00:01:00")});
        // The file row is 2, the folder is "/station", the volume is 77 and lengths come from
        // fakeLength.
        const ChosenFilesResult r =
            PlaceChosenFiles(g, 2, files, channel, "/station", "5,80,cmn", 77, fakeLength);
        QCOMPARE(r.skipped.size(), skipped);
        QCOMPARE(columnOf(g, kColFile), column2);
        QCOMPARE(columnOf(g, kColType), types);
        QCOMPARE(g.cell(kColStartTime, 2), QString("08:00:00"));
        // The loop stops before r9. Rows after 2 must have no start time. Every row holding a
        // chosen file must show 61500 ms as 00:01:02 and volume 77, while a row still holding
        // old.mp3 is left alone.
        for (int row = 2; row < g.rowCount() - 1; ++row) {
            if (row > 2)
                QVERIFY(g.cell(kColStartTime, row).isEmpty());
            if (g.cell(kColFile, row) != "old.mp3") {
                QCOMPARE(g.cell(kColLength, row), QString("00:01:02"));
                QCOMPARE(g.cell(kColVolume, row), QString("77"));
            }
        }
    }

    // A file missing for a moment (being copied) keeps its row.
    void remeasure() {
        GridTable g = scheduleOf({entry(kTypeSeqFile, "MP3/a.mp3", "", "00:00:01", "r1"),
                                  entry(kTypeSeqFile, "gone.mp3", "", "00:03:00", "r2")});
        // An empty return means success. The row's 00:00:01 becomes the measured 00:01:02.
        QVERIFY(RemeasureRow(g, 1, "/station", "", fakeLength).isEmpty());
        QCOMPARE(g.cell(kColLength, 1), QString("00:01:02"));
        // On failure the reason from the length source comes back. The row, its remark and its old
        // length 00:03:00 all stay.
        const QString why = RemeasureRow(g, 2, "/station", "", fakeLength);
        QVERIFY(why.contains("missing"));
        QCOMPARE(columnOf(g, kColRemark), (QStringList{"r1", "r2"}));
        QCOMPARE(g.cell(kColLength, 2), QString("00:03:00"));
    }
};

// The tests run with a GUI-less application object, so no display is needed.
QTEST_GUILESS_MAIN(TestEntryEdits)
#include "test_entryedits.moc"
