// The editor's schedule document: which names open and save as, what a failed load or write
// leaves, and the question asked before unsaved changes are left.

#include "common/filesizelimit.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "editor/scheduledocument.h"
#include "schedulefixtures.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty instead of stopping the test.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// One fixed save time for every save below, so the expected editor texts can be compared exactly.
const QDateTime kWhen(QDate(2026, 5, 6), QTime(9, 30, 0));
}  // namespace

class TestScheduleDocument : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a path, the channel being edited, whether opening accepts the path, and the
    // Save As target; an empty target means Save As refuses the name.
    void extensions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("savedAs");  // empty: refused
        QTest::newRow("own channel") << "Data/节目表.W03" << 3 << true << "Data/节目表.W03";
        // The playout looks names up case by case and would prefer an older X.W03.
        QTest::newRow("lower case saves upper case")
            << "Data/2026-05-07.w03" << 3 << false << "Data/2026-05-07.W03";
        // Only the part after the last dot counts, so the earlier dot in "a.b" does not confuse
        // the check.
        QTest::newRow("mixed case") << "Data/a.b.W03" << 3 << true << "Data/a.b.W03";
        // A file of another channel is neither opened nor offered as a save target for channel 3.
        QTest::newRow("other channel") << "Data/节目表.W04" << 3 << false << "";
        QTest::newRow("no extension") << "Data/节目表" << 3 << false << "";
        // The last path component has no dot, so the ".W03" in the folder name must not count as
        // an extension.
        QTest::newRow("dot in the folder only") << "Data.W03/节目表" << 3 << false << "";
    }

    // Both functions are checked against the same name, because their answers can differ, as the
    // lower-case row shows.
    void extensions() {
        QFETCH(QString, name);
        QFETCH(int, channel);
        QFETCH(bool, opens);
        QFETCH(QString, savedAs);
        QCOMPARE(OpenExtensionAccepted(name, channel), opens);
        QCOMPARE(SaveAsTarget(name, channel), savedAs);
    }

    // The proposed name is the day after the given date, in the station's Data folder, with the
    // channel as the suffix: channel 2 gives ".W02", and the last day of a year rolls over into
    // the next year.
    void proposedNameIsTomorrowInData() {
        QCOMPARE(ProposedSaveAsPath("/st", 2, QDate(2026, 12, 31)),
                 QStringLiteral("/st/Data/2027-01-01.W02"));
    }

    // A failed load must not replace the document in part: the path, the grid and the dirty flag
    // all stay as the previous good load left them.
    void unreadableFileLeavesTheDocumentAsItWas() {
        Station st;
        const QString good = st.path("Data/节目表.W01");
        // Row 0 of a schedule grid holds the captions, so this one entry becomes row 1, which is
        // checked after the failed load.
        SaveGridToIni(good, "节目内容", scheduleOf({entry(kTypeSeqFile, "a.mp3", "", "00:01:00")}));
        ScheduleDocument doc(st.folder());
        QString error;
        QVERIFY(doc.load(good, &error));
        // The flag is set by hand so the test can see that a failed load does not reset it.
        doc.setDirty();
        const QString bad = st.path("Data/节目表.W02");
        QVERIFY(QDir().mkpath(bad));  // exists, cannot be read as a file
        // A failed load must also explain itself through the error string.
        QVERIFY(!doc.load(bad, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(doc.path(), good);
        QCOMPARE(doc.grid().cell(kColFile, 1), QStringLiteral("a.mp3"));
        QVERIFY(doc.dirty());
    }

    void failedWriteKeepsFileEditorAndApproval() {
        Station st;
        const QString path = st.path("Data/节目表.W01");
        QList<QStringList> rows;
        // Only the first row is timed; just the first two rows go to disk at first, so the file
        // starts small and the full 200-row grid is much larger.
        for (int i = 0; i < 200; ++i)
            rows << entry(i == 0 ? kTypeTimedFile : kTypeSeqFile, "a.mp3", i == 0 ? "08:00:00" : "",
                          "00:01:00");
        SaveGridToIni(path, "节目内容", scheduleOf(rows.mid(0, 2)));
        // An existing editor and approval are written so the test can see that a failed save keeps
        // them and a good save replaces them.
        WriteIniString(path, "编辑", "编辑人员", "李四");
        WriteIniString(path, "编辑", "编辑时间", "2026-05-01 10:00:00");
        WriteIniString(path, "编辑", "审核人员", "王五");
        WriteIniString(path, "编辑", "审核时间", "2026-05-01 11:00:00");
        // The original bytes prove that the failed save did not touch the file.
        const QByteArray old = readBytes(path);

        ScheduleDocument doc(st.folder());
        QString error;
        QVERIFY(doc.load(path, &error));
        doc.grid() = scheduleOf(rows);
        doc.setDirty();
        SaveOutcome out;
        {
            // The limit lives only inside this block, so the second save below runs without it and
            // has to succeed.
            FileSizeLimit limit(old.size() + 64);  // the 200 rows do not fit
            out = doc.save("张三", kWhen);
        }
        QCOMPARE(out.kind, SaveOutcome::Kind::WriteFailed);
        QVERIFY(!out.error.isEmpty());
        QCOMPARE(readBytes(path), old);
        // Editor and auditor texts are the name and time joined by a space; after the failed write
        // they still show the old values, and the document stays dirty.
        QCOMPARE(doc.editorText(), QStringLiteral("李四 2026-05-01 10:00:00"));
        QCOMPARE(doc.auditorText(), QStringLiteral("王五 2026-05-01 11:00:00"));
        QVERIFY(doc.dirty());

        // The same document saves again: the editor becomes the saver at kWhen, the approval is
        // cleared, and the dirty flag is reset.
        out = doc.save("张三", kWhen);
        QVERIFY(out.saved());
        QCOMPARE(doc.editorText(), QStringLiteral("张三 2026-05-06 09:30:00"));
        QCOMPARE(doc.auditorText(), QString());
        QVERIFY(!doc.dirty());
    }

    // The path is never created, so the load below starts from the missing-file schedule; the save
    // must then refuse the grid that names missing.mp3 and write nothing.
    void refusedCheckWritesNothing() {
        Station st;
        const QString path = st.path("Data/节目表.W01");
        ScheduleDocument doc(st.folder());
        QString error;
        QVERIFY(doc.load(path, &error));
        doc.grid() = scheduleOf({entry(kTypeSeqFile, "missing.mp3", "", "00:01:00")});
        doc.setDirty();
        const SaveOutcome out = doc.save("张三", kWhen);
        QCOMPARE(out.kind, SaveOutcome::Kind::Refused);
        // The refused save does not even create the file.
        QVERIFY(!QFile::exists(path));
        QVERIFY(doc.dirty());
    }

    // Save As writes a copy but keeps the document bound to its own path and still dirty, since
    // its own file is still unsaved; only saving as onto its own path counts as a real save.
    void saveAsLeavesTheCurrentFile() {
        Station st;
        const QString path = st.path("Data/节目表.W01");
        ScheduleDocument doc(st.folder());
        QString error;
        QVERIFY(doc.load(path, &error));
        doc.grid() = scheduleOf({entry(kTypeSeqFile, "a.mp3", "", "00:01:00")});
        doc.setDirty();
        QVERIFY(doc.saveAs(st.path("Data/2026-05-07.W01"), "张三", kWhen).saved());
        QVERIFY(QFile::exists(st.path("Data/2026-05-07.W01")));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(doc.path(), path);
        QVERIFY(doc.dirty());
        QVERIFY(doc.saveAs(path, "张三", kWhen).saved());
        QVERIFY(!doc.dirty());
        QCOMPARE(doc.editorText(), QStringLiteral("张三 2026-05-06 09:30:00"));
    }

    // Input columns are the dirty flag, the prompt's answer and whether the save callback
    // succeeds; the rest are expected results: asked, saved and left.
    void leavingAsksOnlyAboutChanges_data() {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("leaves");
        // The answer 0 is never used, because a clean document is left without asking.
        QTest::newRow("clean") << false << 0 << true << false << false << true;
        QTest::newRow("save") << true << int(UnsavedChoice::Save) << true << true << true << true;
        QTest::newRow("save fails: stay")
            << true << int(UnsavedChoice::Save) << false << true << true << false;
        QTest::newRow("discard") << true << int(UnsavedChoice::Discard) << true << true << false
                                 << true;
        QTest::newRow("cancel") << true << int(UnsavedChoice::Cancel) << true << true << false
                                << false;
    }

    void leavingAsksOnlyAboutChanges() {
        QFETCH(bool, dirty);
        QFETCH(int, answer);
        QFETCH(bool, saveWorks);
        QFETCH(bool, asked);
        QFETCH(bool, saved);
        QFETCH(bool, leaves);
        // The folder is not needed, since saving goes through the callback given to confirmLeave.
        ScheduleDocument doc("/nowhere");
        doc.setDirty(dirty);
        bool wasAsked = false, wasSaved = false;
        // The first callback is the prompt and the second the save; the result tells whether
        // leaving may go on.
        const bool left = doc.confirmLeave(
            [&] {
                wasAsked = true;
                // Turns the row's int back into the choice enum.
                return UnsavedChoice(answer);
            },
            [&] {
                wasSaved = true;
                return saveWorks;
            });
        QCOMPARE(wasAsked, asked);
        QCOMPARE(wasSaved, saved);
        QCOMPARE(left, leaves);
    }
};

QTEST_GUILESS_MAIN(TestScheduleDocument)
#include "test_scheduledocument.moc"
