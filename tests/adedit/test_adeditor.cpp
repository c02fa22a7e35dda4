// The ad editor's commands without its window: start-up arguments, choosing files, slots, level
// and weekdays with the guard flag, durations, purging, saving and copying to other channels, on
// real files in a station folder and the engine's decoder.

#include "adedit/adeditor.h"
#include "audio/audiotestutil.h"
#include "common/fileerror.h"
#include "common/timetext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Writes a one-channel 8 kHz tone of the given length and returns its path. It returns an empty
// string when writing failed, which callers check with isEmpty or contains(QString()).
QString Tone(const QTemporaryDir& dir, const QString& name, double seconds) {
    const QString path = dir.filePath(name);
    const QString error = test::makeTone(path, 440, seconds, 0.5, 8000, 1);
    return error.isEmpty() ? path : QString();
}

// Lists the bare file names of the ad rows, starting at row 1 where these tests find the first ad,
// so temporary folder paths stay out of the comparisons.
QStringList FileColumn(const AdTables& t) {
    QStringList files;
    for (int r = 1; r < t.adList.rowCount(); ++r)
        files << QFileInfo(t.adList.cell(kAdColFile, r)).fileName();
    return files;
}

}  // namespace

class TestAdEditor : public QObject {
    Q_OBJECT
private slots:
    // An empty expected message means the arguments are accepted.
    void startArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("started by hand") << QStringList{"Spotwell"} << kSpotwellNoArguments;
        QTest::newRow("wrong argument") << QStringList{"Spotwell", "x"} << kSpotwellBadArgument;
        QTest::newRow("started by the editor")
            << QStringList{"Spotwell", "LoadFromCorvane"} << QString();
    }
    void startArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QCOMPARE(CheckSpotwellArguments(args), message);
    }

    // Durations are truncated to whole seconds: 3.1 s gives 00:00:03, 2.5 s gives 00:00:02 and 1.2
    // s gives 00:00:01. Files chosen as A, B, C are expected listed as C, B, A.
    void chooseThreeFilesIntoEmptyList() {
        QTemporaryDir dir;
        const QStringList files{Tone(dir, "A.wav", 1.2), Tone(dir, "B.wav", 2.5),
                                Tone(dir, "C.wav", 3.1)};
        QVERIFY(!files.contains(QString()));
        AdEditor editor(dir.path(), EngineAdLengthMs);
        editor.loadChannel(1);
        // The end date is expected one year after this day: 2026-12-13 gives 2027-12-13.
        const QDate today(2026, 12, 13);
        const AdChooseReport report = editor.chooseFiles(files, today);
        QCOMPARE(report.added.size(), 3);
        const AdTables& t = editor.tables();
        QCOMPARE(FileColumn(t), (QStringList{"C.wav", "B.wav", "A.wav"}));
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(t.adList.cell(kAdColNumber, r).trimmed(), QString::number(r));
            QCOMPARE(t.adList.cell(kAdColEndDate, r), QStringLiteral("2027-12-13"));
            // blank-row files must play like added ones
            QCOMPARE(t.adList.cell(kAdColLevel, r), QStringLiteral("B"));
            QCOMPARE(t.adList.cell(kAdColWeekdays, r), kAdAllWeekdays);
        }
        QCOMPARE(t.adList.cell(kAdColDuration, 1), QStringLiteral("00:00:03"));
        QCOMPARE(t.adList.cell(kAdColDuration, 2), QStringLiteral("00:00:02"));
        QCOMPARE(t.adList.cell(kAdColDuration, 3), QStringLiteral("00:00:01"));
    }

    // "A.WAV" collides with the registered "a.wav" despite the letter case. The second row's name
    // carries a character outside GBK.
    void chooseRefuses_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("registered twice")
            << QStringLiteral("A.WAV") << QStringLiteral("文件已经登记：");
        QTest::newRow("path GBK cannot hold")
            << QStringLiteral("广告\U0001F3B5.wav") << QStringLiteral("文件名含有无法保存的字符：");
    }
    void chooseRefuses() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The decoder answers 1000 ms for any path, so no audio file has to exist.
        AdEditor editor(dir.path(), [](const QString&) { return qint64(1000); });
        editor.loadChannel(1);
        editor.chooseFiles({QStringLiteral("a.wav")}, QDate(2026, 1, 1));
        // A blank row is added so the test can show that a refused file does not fill it.
        editor.addAd(QDate(2026, 1, 1));
        const AdChooseReport report = editor.chooseFiles({path}, QDate(2026, 1, 1));
        QVERIFY(report.added.isEmpty());
        QCOMPARE(report.refused.size(), 1);
        QVERIFY(report.refused.first().startsWith(message));
        QCOMPARE(FileColumn(editor.tables()), (QStringList{"a.wav", ""}));
    }

    // Ad 1 already sits in slot 3. Ad 2 toggles slots 7 and 3 on, then off again.
    void slotToggling() {
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        editor.loadChannel(1);
        AdTables& t = editor.tables();
        editor.addAd(QDate(2026, 1, 1));
        t.adList.setCell(kAdColFile, 1, "one.mp3");
        editor.addAd(QDate(2026, 1, 1));
        t.adList.setCell(kAdColFile, 2, "two.mp3");
        t.adList.setCell(kAdColSlots, 1, "3,");
        t.rebuildWorkingList();
        editor.selectAd(2);
        editor.toggleSlot(7);
        editor.toggleSlot(3);
        // The slot list is stored in ascending order whatever order the slots were toggled in.
        QCOMPARE(t.adList.cell(kAdColSlots, 2), QStringLiteral("3,7,"));
        // Slot 3 now counts both ads and slot 7 counts one.
        QCOMPARE(t.slotTable.cell(kSlotColAds, 3), QStringLiteral("2"));
        QCOMPARE(t.slotTable.cell(kSlotColAds, 7), QStringLiteral("1"));
        QCOMPARE(editor.selectedLineUp().entries.size(), 2);
        editor.toggleSlot(3);
        editor.toggleSlot(7);
        QCOMPARE(t.adList.cell(kAdColSlots, 2), QString());
        QCOMPARE(t.slotTable.cell(kSlotColAds, 3), QStringLiteral("1"));
        // A slot with no ads shows an empty count, not 0.
        QCOMPARE(t.slotTable.cell(kSlotColAds, 7), QString());
        // selecting ad 1 marks its slot only
        editor.selectAd(1);
        QCOMPARE(t.slotTable.cell(kSlotColPlays, 3), kAdMark);
        QCOMPARE(t.slotTable.cell(kSlotColPlays, 7), QString());
    }

    // Rows hold a to d. Moving row 1 to 3 puts a third, moving row 4 to 2 puts d second, and a
    // target past the end changes nothing.
    void moveAd_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("down") << 1 << 3 << QStringList{"b.mp3", "c.mp3", "a.mp3", "d.mp3"};
        QTest::newRow("up") << 4 << 2 << QStringList{"a.mp3", "d.mp3", "b.mp3", "c.mp3"};
        QTest::newRow("past the end") << 1 << 9 << QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
    }
    void moveAd() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        editor.loadChannel(1);
        for (const char* f : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
            editor.addAd(QDate(2026, 1, 1));
            editor.tables().adList.setCell(kAdColFile, editor.selectedRow(), f);
            editor.tables().adList.setCell(kAdColSlots, editor.selectedRow(), "4,");
        }
        editor.tables().rebuildWorkingList();
        editor.moveAd(from, to);
        QCOMPARE(FileColumn(editor.tables()), order);
        // Numbers are right-aligned to four characters.
        QCOMPARE(editor.tables().adList.cell(kAdColNumber, 4), QStringLiteral("   4"));
        // the line-up follows the new priority order
        QCOMPARE(QFileInfo(editor.tables().lineUp(4).entries.first().file).fileName(),
                 order.first());
    }

    void levelAndWeekdaysWithGuard() {
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        editor.loadChannel(1);
        editor.addAd(QDate(2026, 1, 1));
        AdTables& t = editor.tables();
        // With the guard set, level and weekday changes are ignored, and the defaults B and all
        // weekdays stay.
        editor.setFilling(true);  // as while the controls are filled from the ad
        editor.setLevel("D");
        editor.setWeekdays({true, false, false, false, false, false, false});
        QCOMPARE(t.adList.cell(kAdColLevel, 1), QStringLiteral("B"));
        QCOMPARE(t.adList.cell(kAdColWeekdays, 1), kAdAllWeekdays);
        editor.setFilling(false);
        editor.setLevel("D");
        // Weekdays are stored 1-based, so the 2nd and 7th flags give "2,7,".
        editor.setWeekdays({false, true, false, false, false, false, true});
        QCOMPARE(t.adList.cell(kAdColLevel, 1), QStringLiteral("D"));
        QCOMPARE(t.adList.cell(kAdColWeekdays, 1), QStringLiteral("2,7,"));
        QCOMPARE(editor.selectedWeekdays(),
                 (QList<bool>{false, true, false, false, false, false, true}));
        // An empty level cell reads back as "A".
        t.adList.setCell(kAdColLevel, 1, QString());
        QCOMPARE(editor.selectedLevel(), QStringLiteral("A"));
    }

    void recalculate() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("ads"));
        QVERIFY(!Tone(dir, "ads/tone.wav", 2.5).isEmpty());
        AdEditor editor(dir.path(), EngineAdLengthMs);
        editor.loadChannel(1);
        AdTables& t = editor.tables();
        // a stored relative path is found in the station folder whatever the working folder
        editor.addAd(QDate(2026, 1, 1));
        t.adList.setCell(kAdColFile, 1, "ads\\tone.wav");
        editor.addAd(QDate(2026, 1, 1));
        t.adList.setCell(kAdColFile, 2, "ads/gone.mp3");
        t.adList.setCell(kAdColAdvertiser, 2, "某公司");
        // The working folder is moved to the root, so only resolving against the station folder
        // can find the file. It is restored before any comparison, so a failed check cannot leave
        // it changed.
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
        const AdDurationReport report = editor.recalculate();
        QDir::setCurrent(cwd);
        QCOMPARE(report.measured, QList<int>{1});
        // 2.5 s truncates to two seconds.
        QCOMPARE(t.adList.cell(kAdColDuration, 1), QStringLiteral("00:00:02"));
        QCOMPARE(t.adList.cell(kAdColAdvertiser, 2), kAdFileLost);
        QCOMPARE(QDir::currentPath(), cwd);
    }

    void purgeExpired() {
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        editor.loadChannel(1);
        // The end dates are yesterday, today, empty, tomorrow, an unpadded past date and text that
        // is no date; three of these rows are purged.
        const QDate today(2026, 5, 3);
        const QStringList ends{DateText(today.addDays(-1)),
                               DateText(today),
                               QString(),
                               DateText(today.addDays(1)),
                               QStringLiteral("2026-5-1"),
                               QStringLiteral("no date")};
        for (int i = 0; i < ends.size(); ++i) {
            editor.addAd(today);
            editor.tables().adList.setCell(kAdColFile, i + 1, QStringLiteral("ad%1.mp3").arg(i));
            editor.tables().adList.setCell(kAdColEndDate, i + 1, ends.at(i));
        }
        QCOMPARE(editor.purgeExpired(today), 3);
        // yesterday, empty and an unpadded past date go; today, tomorrow and a slip stay
        QCOMPARE(FileColumn(editor.tables()), (QStringList{"ad1.mp3", "ad3.mp3", "ad5.mp3"}));
        // The remaining rows are renumbered 1 to 3.
        QCOMPARE(editor.tables().adList.cell(kAdColNumber, 3).trimmed(), QStringLiteral("3"));
    }

    void purgeMissingFiles() {
        QTemporaryDir dir;
        // Only here.wav exists in the station folder, so both missing files are purged.
        QVERIFY(!Tone(dir, "here.wav", 0.5).isEmpty());
        AdEditor editor(dir.path(), {});
        editor.loadChannel(1);
        for (const char* f : {"gone1.mp3", "here.wav", "gone2.mp3"}) {
            editor.addAd(QDate(2026, 1, 1));
            editor.tables().adList.setCell(kAdColFile, editor.selectedRow(), f);
        }
        QCOMPARE(editor.purgeMissingFiles(), 2);
        QCOMPARE(FileColumn(editor.tables()), QStringList{"here.wav"});
    }

    void failedSaveKeepsEdits() {
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        editor.loadChannel(1);
        editor.addAd(QDate(2026, 1, 1));
        editor.tables().adList.setCell(kAdColFile, 1, "kept.mp3");
        // Saving then throws FileError, and the in-memory table must still hold the edit.
        QVERIFY(QDir(dir.path()).mkdir(AdListFileName(1)));  // a folder in the file's place
        QVERIFY_THROWS_EXCEPTION(FileError, editor.saveAdList());
        QCOMPARE(editor.tables().adList.cell(kAdColFile, 1), QStringLiteral("kept.mp3"));
    }

    void copyToAllChannelsAfterUnsavedChange() {
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        // Channel 3 is loaded and edited without saving, so the copies must come from these
        // in-memory edits.
        editor.loadChannel(3);
        editor.addAd(QDate(2026, 1, 1));
        editor.tables().adList.setCell(kAdColFile, 1, "unsaved.mp3");
        editor.toggleSlot(5);
        editor.toggleTimed(2);
        // channel 6 cannot be written; the others still are, and the failure is named
        QVERIFY(QDir(dir.path()).mkdir(AdSlotFileName(6)));
        const AdCopyReport report = editor.copyToAllChannels();
        // The loaded channel 3 is written as well.
        QCOMPARE(report.written, (QList<int>{1, 2, 3, 4, 5, 7, 8}));
        QCOMPARE(report.failed, QList<int>{6});
        QCOMPARE(report.errors.size(), 1);
        QVERIFY(report.errors.first().startsWith(QStringLiteral("频道6")));
        for (int channel : report.written) {
            const AdTables t = LoadAdTables(dir.path(), channel, AdReader::Editor);
            QCOMPARE(t.adList.cell(kAdColFile, 1), QStringLiteral("unsaved.mp3"));
            QCOMPARE(t.adList.cell(kAdColSlots, 1), QStringLiteral("5,"));
            QCOMPARE(t.isTimedSlot(2), true);
        }
        // no temporary files left behind
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        // Any temporary file left behind would raise this count of regular files.
        QCOMPARE(left.size(), 15);
    }

    void copyToChannel() {
        QTemporaryDir dir;
        AdEditor editor(dir.path(), {});
        editor.loadChannel(2);
        editor.addAd(QDate(2026, 1, 1));
        editor.tables().adList.setCell(kAdColFile, 1, "x.mp3");
        // Copying onto the loaded channel writes nothing and creates no list file.
        QVERIFY(editor.copyToChannel(2).written.isEmpty());
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(AdListFileName(2))));
        QCOMPARE(editor.copyToChannel(4).written, QList<int>{4});
        QCOMPARE(LoadAdTables(dir.path(), 4, AdReader::Editor).adList.cell(kAdColFile, 1),
                 QStringLiteral("x.mp3"));
    }

    void barClick_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("fraction");
        // 50 of 200 pixels gives 0.25, a zero-width bar gives -1, and a click past the end is held
        // at 1.0.
        QTest::newRow("middle") << 50 << 200 << 0.25;
        QTest::newRow("collapsed bar") << 10 << 0 << -1.0;
        QTest::newRow("past the end") << 300 << 200 << 1.0;
    }
    void barClick() {
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(double, fraction);
        QCOMPARE(BarClickFraction(x, width), fraction);
    }
};

// No widget is created, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestAdEditor)
#include "test_adeditor.moc"
