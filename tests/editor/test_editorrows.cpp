// The editor's row operations, typing rules and refused texts, and the files dropped on the grid,
// on plain grids.

#include "common/gridedit.h"
#include "editor/droppedfiles.h"
#include "editor/editorrows.h"
#include "schedulefixtures.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// A schedule whose rows are told apart by their remark ("r1", "r2", ...); rows listed as "" have
// no type (an empty row or a row whose type was never chosen).
GridTable rowsNamed(const QStringList& remarks) {
    // An empty remark gives an all-empty row with no type. Any other remark gives a one-minute
    // sequential a.mp3 entry.
    QList<QStringList> rows;
    for (const QString& r : remarks)
        rows << (r.isEmpty() ? QStringList(kScheduleColumns)
                             : entry(kTypeSeqFile, "a.mp3", QString(), "00:01:00", r));
    return scheduleOf(rows);
}

using Op = std::function<void(GridTable&, GridTable&)>;

}  // namespace

class TestEditorRows : public QObject {
    Q_OBJECT
private slots:
    // op indexes the enum below. What rows holds depends on op: the target row for Insert and
    // CopyInsert; the rows to delete; the copied rows followed by the paste row; or from and to
    // for Move. after lists the remarks, and current is the expected current row.
    void rowOperations_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("op");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("after");  // remarks, "+" for a new row with defaults
        QTest::addColumn<int>("current");

        // The order must match the case numbers 0 to 5 in rowOperations.
        enum { Add, Insert, CopyInsert, Delete, CopyPaste, Move };
        // The shared row rule reset the grid whenever row 1 had no type, dropping r2 and r3.
        QTest::newRow("add keeps the rows below an untyped row 1")
            << QStringList{"", "r2", "r3"} << int(Add) << QList<int>{}
            << QStringList{"", "r2", "r3", "+"} << 4;
        QTest::newRow("add fills the single empty row")
            << QStringList{""} << int(Add) << QList<int>{} << QStringList{"+"} << 1;
        QTest::newRow("add appends")
            << QStringList{"r1"} << int(Add) << QList<int>{} << QStringList{"r1", "+"} << 2;
        QTest::newRow("insert on an empty row moves nothing")
            << QStringList{"r1", "", "r3"} << int(Insert) << QList<int>{2}
            << QStringList{"r1", "+", "r3"} << 2;
        QTest::newRow("insert pushes the row down")
            << QStringList{"r1", "r2"} << int(Insert) << QList<int>{2}
            << QStringList{"r1", "+", "r2"} << 2;
        QTest::newRow("copy-insert puts the copy below")
            << QStringList{"r1", "r2"} << int(CopyInsert) << QList<int>{1}
            << QStringList{"r1", "r1", "r2"} << 2;
        QTest::newRow("delete from the last upwards")
            << QStringList{"r1", "r2", "r3", "r4"} << int(Delete) << QList<int>{2, 4}
            << QStringList{"r1", "r3"} << 2;
        QTest::newRow("deleting the only row empties it")
            << QStringList{"r1"} << int(Delete) << QList<int>{1} << QStringList{""} << 1;
        // Copy rows 2 and 3, paste at row 5: rows 5-6 in clipboard order, old row 5 after them.
        QTest::newRow("paste goes in above the current row")
            << QStringList{"r1", "r2", "r3", "r4", "r5"} << int(CopyPaste) << QList<int>{3, 2, 5}
            << QStringList{"r1", "r2", "r3", "r4", "r2", "r3", "r5"} << 5;
        QTest::newRow("paste onto an untyped row fills it")
            << QStringList{"r1", "r2", ""} << int(CopyPaste) << QList<int>{1, 2, 3}
            << QStringList{"r1", "r2", "r1", "r2"} << 3;
        QTest::newRow("move a row down") << QStringList{"r1", "r2", "r3"} << int(Move)
                                         << QList<int>{1, 3} << QStringList{"r2", "r3", "r1"} << 3;
    }

    void rowOperations() {
        QFETCH(QStringList, before);
        QFETCH(int, op);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, after);
        QFETCH(int, current);
        GridTable g = rowsNamed(before);
        // The clipboard is a grid of its own, filled by CopyRowsToClipboard.
        GridTable clip(kScheduleColumns, 2);
        switch (op) {
            case 0:
                // 3000 is the volume given to the new row. Together with the stereo mode, the
                // sequential type and the empty remark it is how a row is recognized as "+".
                AppendScheduleRow(g, 3000);
                break;
            case 1:
                InsertScheduleRow(g, rows[0], 3000);
                break;
            case 2:
                CopyInsertScheduleRow(g, rows[0]);
                break;
            case 3:
                DeleteScheduleRows(g, rows);
                break;
            case 4: {
                // The last number is the paste row and the rest are copied. Example {3, 2, 5}:
                // rows 3 and 2 are copied and pasted at row 5, and they arrive as r2 then r3, so
                // the clipboard keeps grid order rather than selection order.
                const int at = rows.takeLast();
                CopyRowsToClipboard(g, rows, clip);
                QVERIFY(ClipboardHasRows(clip));
                PasteClipboardRows(clip, g, at);
                break;
            }
            case 5:
                MoveScheduleRow(g, rows[0], rows[1]);
                break;
        }
        QStringList got;
        for (int r = 1; r < g.rowCount(); ++r) {
            if (g.cell(kColRemark, r).isEmpty() && g.cell(kColType, r) == kTypeSeqFile &&
                g.cell(kColVolume, r) == "3000" && g.cell(kColMode, r) == "立体声")
                got << "+";
            else
                got << g.cell(kColRemark, r);
        }
        QCOMPARE(got, after);
        QCOMPARE(g.currentRow(), current);
        // Every operation renumbers the serial column, right-justified to four characters: row 7
        // becomes "   7".
        for (int r = 1; r < g.rowCount(); ++r)
            QCOMPARE(g.cell(kColSerial, r), QString::number(r).rightJustified(4, ' '));
    }

    // The copy keeps the other cells, such as the remark, but its start time is blank; the
    // original keeps 08:00:00.
    void copyInsertDropsTheCopysStartTime() {
        GridTable g = scheduleOf({entry(kTypeTimedFile, "a.mp3", "08:00:00", "00:01:00", "r1")});
        CopyInsertScheduleRow(g, 1);
        QCOMPARE(g.cell(kColStartTime, 1), QStringLiteral("08:00:00"));
        QCOMPARE(g.cell(kColStartTime, 2), QString());
        QCOMPARE(g.cell(kColRemark, 2), QStringLiteral("r1"));
    }

    // Columns are given by number. The rules: a file only for file types, a start only for timed
    // types, a length only for relays, no volume for a relay insert, a remark for audio entries
    // but not text ones, and never the type itself.
    void typingFollowsTheProgramType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("file of a file type") << kTypeSeqFile << "a.mp3" << 2 << true;
        QTest::newRow("source of a relay") << kTypeTimedRelay << "" << 2 << false;
        QTest::newRow("start of a timed type") << kTypeTimedFile << "a.mp3" << 3 << true;
        QTest::newRow("start of a sequential type") << kTypeSeqFile << "a.mp3" << 3 << false;
        QTest::newRow("length of a file type") << kTypeSeqFile << "a.mp3" << 4 << false;
        QTest::newRow("length of a relay") << kTypeSeqRelay << "" << 4 << true;
        QTest::newRow("volume of a relay insert") << kTypeTimedRelayInsert << "" << 6 << false;
        QTest::newRow("remark of a text entry") << kTypeSeqFile << "news.txt" << 9 << false;
        QTest::newRow("remark of an audio entry") << kTypeSeqFile << "a.mp3" << 9 << true;
        QTest::newRow("the type itself") << kTypeSeqFile << "a.mp3" << 1 << false;
    }

    void typingFollowsTheProgramType() {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(int, col);
        QFETCH(bool, allowed);
        const GridTable g = scheduleOf({entry(type, file, "", "")});
        QCOMPARE(CellTypingAllowed(g, col, 1), allowed);
    }

    // "^^" would split the stored row, and characters outside GBK would be stored as "?". A single
    // caret or a literal "?" stays as typed.
    void textsThatCannotBeStoredAreRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("separator splits the row") << "a^^b" << true;
        QTest::newRow("outside GBK becomes ?")
            << QString::fromUtf8("歌曲\xF0\x9F\x8E\xB5.mp3") << true;
        QTest::newRow("Korean is not GBK") << QString::fromUtf8("노래.mp3") << true;
        QTest::newRow("Chinese and a single caret") << "新闻^联播.mp3" << false;
        QTest::newRow("a question mark itself") << "what?.mp3" << false;
    }

    void textsThatCannotBeStoredAreRefused() {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QCOMPARE(!CellTextProblem(text).isEmpty(), refused);
    }

    // The drop at row 2 inserts a.mp3 and the folder 新歌 expanded with its subfolder, in that
    // order, pushing r2 down. zero.mp3 (length 0), b.mp3 (undecodable) and 노래.mp3 are skipped.
    // Paths are stored relative to the station folder.
    void droppedFilesKeepTheirOrderAndSkipTheUnusable() {
        Station st;
        QDir(st.folder()).mkpath("新歌/子目录");
        for (const char* name : {"新歌/1.mp3", "新歌/子目录/2.mp3", "新歌/zero.mp3"}) {
            QFile f(st.path(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        GridTable g = rowsNamed({"r1", "r2"});
        // Lengths by name: zero.mp3 has none, b.mp3 cannot be decoded.
        const FileLengthSource length = [](const QString& path, QString* why) -> qint64 {
            if (path.endsWith("zero.mp3"))
                return 0;
            if (path.endsWith("b.mp3")) {
                *why = "无法解码";
                return 0;
            }
            return 61400;
        };
        const DropResult r = InsertDroppedFiles(
            g, 2,
            ExpandDroppedPaths({st.path("a.mp3"), st.path("新歌"), st.path("b.mp3"),
                                st.path(QString::fromUtf8("노래.mp3"))}),
            st.folder(), 4000, length);
        QCOMPARE(r.inserted, 3);
        QCOMPARE(r.skipped.size(), 3);
        QCOMPARE(columnOf(g, kColFile),
                 (QStringList{"a.mp3", "a.mp3", "新歌/1.mp3", "新歌/子目录/2.mp3", "a.mp3"}));
        QCOMPARE(columnOf(g, kColRemark), (QStringList{"r1", "", "", "", "r2"}));
        // 61400 ms is 61.4 s, shown as 00:01:01, whole seconds only.
        QCOMPARE(g.cell(kColLength, 2), QStringLiteral("00:01:01"));
        QCOMPARE(g.cell(kColType, 3), kTypeSeqFile);
        QCOMPARE(g.cell(kColVolume, 3), QStringLiteral("4000"));
        QCOMPARE(g.cell(kColMode, 3), QStringLiteral("立体声"));
    }

    // Row 5 lies past the end, so the drop appends, and the single empty row is filled rather than
    // kept. Row 3 then equals rowCount and appends as well.
    void aDropBelowTheRowsAppendsInOrder() {
        Station st;
        GridTable g = rowsNamed({""});
        const FileLengthSource length = [](const QString&, QString*) -> qint64 { return 1000; };
        InsertDroppedFiles(g, 5, {st.path("a.mp3"), st.path("b.mp3")}, st.folder(), 5000, length);
        QCOMPARE(columnOf(g, kColFile), (QStringList{"a.mp3", "b.mp3"}));
        InsertDroppedFiles(g, 3, {st.path("c.mp3"), st.path("d.mp3")}, st.folder(), 5000, length);
        QCOMPARE(columnOf(g, kColFile), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
    }

    // An undecodable file and an absent one both measure 0, each with a reason given.
    void undecodableAudioIsReportedNotFatal() {
        Station st;
        QFile f(st.path("junk.wav"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QString why;
        QCOMPARE(MeasureEntryLengthMs(st.path("junk.wav"), &why), 0);
        QVERIFY(!why.isEmpty());
        why.clear();
        QCOMPARE(MeasureEntryLengthMs(st.path("missing.wav"), &why), 0);
        QVERIFY(!why.isEmpty());
    }

    // A text entry's length comes from its size: 781 bytes gives 100000 ms.
    void textEntriesLastTheirReadingTime() {
        Station st;
        QFile f(st.path("news.TXT"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(781, 'a'));
        f.close();
        QString why;
        QCOMPARE(MeasureEntryLengthMs(st.path("news.TXT"), &why), 100000);
    }
};

QTEST_GUILESS_MAIN(TestEditorRows)
#include "test_editorrows.moc"
