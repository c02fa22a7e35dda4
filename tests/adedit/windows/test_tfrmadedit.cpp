// Spotwell, the ad editor, offscreen: its start (argument rule, one per computer), its named
// controls, and the window's commands on real files: choosing files, slots, the guard flag of
// the level and weekday controls, saving, copying, recalculating, purging and the preview on a
// `wav:` device.

#include "adedit/windows/tfrmadedit.h"
#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "common/timetext.h"
#include "downloader/windows/tfrmupload.h"
#include "editor/panels/audition.h"
#include "editor/panels/auditionadpreview.h"
#include "playout/sharedblock.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// A fixed today keeps the default end dates and the purge test reproducible.
const QDate kToday(2026, 5, 6);

// Stands in for the window's services. The temporary dir is the station folder. Messages are
// recorded, confirmations return `answer` and are counted in `asked`, and the file dialog returns
// `chosen`.
struct Fixture {
    QTemporaryDir dir;
    QStringList messages;
    QStringList chosen;
    bool answer = true;
    int asked = 0;

    // Lengths come from EngineAdLengthMs. The preview is null unless a test supplies one.
    AdEditorServices services(AdPreview* preview = nullptr) {
        AdEditorServices s;
        s.stationDir = dir.path();
        s.durations = EngineAdLengthMs;
        s.preview = preview;
        s.today = [] { return kToday; };
        s.prompts.showMessage = [this](const QString& text) { messages << text; };
        s.prompts.confirm = [this](const QString&, const QString&) {
            ++asked;
            return answer;
        };
        s.prompts.chooseFiles = [this](const QString&, const QString&) { return chosen; };
        return s;
    }
    // Writes a 440 Hz tone at 8000 Hz mono, amplitude 0.5. It returns the path only when makeTone
    // gives back an empty string, and an empty string otherwise.
    QString tone(const QString& name, double seconds) {
        const QString path = dir.filePath(name);
        return test::makeTone(path, 440, seconds, 0.5, 8000, 1).isEmpty() ? path : QString();
    }
};

// The Spotwell program is looked for beside the test binary.
QString SpotwellProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Spotwell"));
}

// Tests use table rows counted from 1 (row 0 holds captions), while the view's model starts at the
// first ad, hence row - 1.
QString ShownCell(const QTableView* view, int row, int column) {
    return view->model()->index(row - 1, column).data().toString();
}

}  // namespace

class TestTFrmAdEdit : public QObject {
    Q_OBJECT
private slots:
    void startArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no argument") << QStringList{} << kSpotwellNoArguments;
        QTest::newRow("wrong argument") << QStringList{"LoadFromKavro"} << kSpotwellBadArgument;
    }
    // Runs the real program with up to 30 s to finish. It must exit with code 1 and print the
    // expected message on stderr.
    void startArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess p;
        p.start(SpotwellProgram(), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(QString::fromLocal8Bit(p.readAllStandardError()).contains(message),
                 qPrintable(message));
    }

    void secondSpotwellEndsAtOnce() {
        // The block name includes this test's process id, so runs in parallel do not share the
        // flag.
        const QString name =
            QStringLiteral("kavro-test-spotwell-%1").arg(QCoreApplication::applicationPid());
        qputenv("KAVRO_BLOCK", name.toUtf8());
        SharedProgramBlock running;
        QVERIFY(running.open(name));
        QVERIFY(running.claimFlag(SharedProgramBlock::kSpotwellRunning));
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A temporary KAVRO_HOME keeps the child from touching a real home folder.
        env.insert(QStringLiteral("KAVRO_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(SpotwellProgram(), {kSpotwellStartArgument});
        const bool finished = p.waitForFinished(30000);
        // Cleanup comes before the checks, because a failing QVERIFY returns at once and would
        // leave the block, flag and variable behind.
        if (!finished)
            p.kill();
        running.close();
        SharedProgramBlock::Unlink(name);
        qunsetenv("KAVRO_BLOCK");
        QVERIFY(finished);
        QCOMPARE(p.exitCode(), 2);
    }

    void controlsAreNamed_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("channel") << "cbChannel"
                                 << "频道：";
        QTest::newRow("slot grid") << "sgSlots"
                                   << "广告时段选择/编辑";
        QTest::newRow("line-up") << "sgLineUp"
                                 << "某时段安排的广告";
        QTest::newRow("duration") << "lbTotal"
                                  << "广告时长";
        QTest::newRow("level") << "cbLevel"
                               << "广告优先级别";
        QTest::newRow("monday") << "cbWeekday1"
                                << "播出星期一";
        QTest::newRow("sunday") << "cbWeekday7"
                                << "播出星期日";
        // Buttons have no object name to match, so these rows match on the accessible name alone.
        for (const char* b : {"增加", "删除", "保存", "恢复", "复制到所有频道", "复制到频道",
                              "重算", "保存时段表", "上传当前频道广告", "播放", "停止"})
            QTest::newRow(b) << QString() << QString::fromUtf8(b);
    }
    void controlsAreNamed() {
        QFETCH(QString, object);
        QFETCH(QString, accessible);
        Fixture f;
        TFrmAdEdit w(f.services());
        QCOMPARE(w.windowTitle(), QStringLiteral("Kavro - 广告编排程序"));
        QWidget* found = nullptr;
        for (QWidget* child : w.findChildren<QWidget*>()) {
            if ((object.isEmpty() || child->objectName() == object) &&
                child->accessibleName() == accessible)
                found = child;
        }
        QVERIFY2(found, qPrintable(accessible));
        // The copy-target box starts at channel 2.
        QCOMPARE(w.cbTarget->currentText(), QStringLiteral("2"));
    }

    void chooseThreeFilesAtOnce() {
        Fixture f;
        // The three files are chosen in one dialog. They appear in reverse order, with the last
        // chosen in row 1.
        f.chosen = {f.tone("A.wav", 1.2), f.tone("B.wav", 2.5), f.tone("C.wav", 3.1)};
        QVERIFY(!f.chosen.contains(QString()));
        TFrmAdEdit w(f.services());
        w.ChooseFilesInto(1);
        QCOMPARE(ShownCell(w.sgAdList, 1, kAdColFile), QStringLiteral("C.wav"));
        QCOMPARE(ShownCell(w.sgAdList, 2, kAdColFile), QStringLiteral("B.wav"));
        QCOMPARE(ShownCell(w.sgAdList, 3, kAdColFile), QStringLiteral("A.wav"));
        for (int r = 1; r <= 3; ++r) {
            // Chosen files get an end date 365 days after today and level B.
            QCOMPARE(ShownCell(w.sgAdList, r, kAdColEndDate), DateText(kToday.addDays(365)));
            QCOMPARE(ShownCell(w.sgAdList, r, kAdColLevel), QStringLiteral("B"));
        }
        // The 2.5 s tone shows as 00:00:02: whole seconds, not rounded up.
        QCOMPARE(ShownCell(w.sgAdList, 2, kAdColDuration), QStringLiteral("00:00:02"));
        // choosing one of them again is refused with a message
        f.chosen = {f.chosen.first()};
        w.ChooseFilesInto(1);
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().startsWith(QStringLiteral("文件已经登记：")));
    }

    void slotTogglingShowsInCounts() {
        Fixture f;
        TFrmAdEdit w(f.services());
        w.btnAdd->click();
        w.editor().tables().adList.setCell(kAdColFile, 1, "one.mp3");
        // Clicking the plays cell adds that slot to the selected ad's list in click order, giving
        // "5,9,".
        w.ClickSlot(5, kSlotColPlays);
        w.ClickSlot(9, kSlotColPlays);
        QCOMPARE(ShownCell(w.sgAdList, 1, kAdColSlots), QStringLiteral("5,9,"));
        QCOMPARE(ShownCell(w.sgSlots, 5, kSlotColAds), QStringLiteral("1"));
        QCOMPARE(ShownCell(w.sgSlots, 5, kSlotColPlays), kAdMark);
        QCOMPARE(w.sgLineUp->model()->rowCount(), 1);
        // The total label names the last slot clicked.
        QVERIFY(w.lbTotal->text().contains(QStringLiteral("时段9")));
        w.ClickSlot(5, kSlotColPlays);
        // Unticking slot 5 leaves its count cell empty rather than "0".
        QCOMPARE(ShownCell(w.sgSlots, 5, kSlotColAds), QString());
        // Plays toggles change only the ad list, so Save Slots stays disabled until a timed cell
        // changes. Saving disables it again.
        QVERIFY(!w.btnSaveSlots->isEnabled());
        w.ClickSlot(6, kSlotColTimed);
        QVERIFY(w.btnSaveSlots->isEnabled());
        w.btnSaveSlots->click();
        QVERIFY(!w.btnSaveSlots->isEnabled());
        QVERIFY(LoadAdTables(f.dir.path(), 1, AdReader::Editor).isTimedSlot(6));
    }

    void selectingAnAdLeavesItsLevelAndWeekdays() {
        Fixture f;
        TFrmAdEdit w(f.services());
        AdTables& t = w.editor().tables();
        w.btnAdd->click();
        t.adList.setCell(kAdColFile, 1, "one.mp3");
        t.adList.setCell(kAdColLevel, 1, "D");
        t.adList.setCell(kAdColWeekdays, 1, "1,");
        w.btnAdd->click();
        t.adList.setCell(kAdColFile, 2, "two.mp3");
        // The empty level shows as "A" in the box but must not be written back on selection.
        t.adList.setCell(kAdColLevel, 2, QString());  // shown as "A", never written back
        t.adList.setCell(kAdColWeekdays, 2, "3,5,");
        w.SelectAd(1);
        w.SelectAd(2);
        QCOMPARE(w.cbLevel->currentText(), QStringLiteral("A"));
        // The checkboxes are indexed from 0, so [2] is day 3 and [4] is day 5.
        QVERIFY(w.cbWeekday[2]->isChecked() && w.cbWeekday[4]->isChecked());
        QVERIFY(!w.cbWeekday[0]->isChecked());
        QCOMPARE(t.adList.cell(kAdColLevel, 2), QString());
        QCOMPARE(t.adList.cell(kAdColWeekdays, 2), QStringLiteral("3,5,"));
        QCOMPARE(t.adList.cell(kAdColLevel, 1), QStringLiteral("D"));
        // the operator's changes are written
        w.cbLevel->setCurrentText("F");
        w.cbWeekday[6]->setChecked(true);
        QCOMPARE(t.adList.cell(kAdColLevel, 2), QStringLiteral("F"));
        QCOMPARE(t.adList.cell(kAdColWeekdays, 2), QStringLiteral("3,5,7,"));
    }

    void draggingAnAdMovesItsRow() {
        Fixture f;
        TFrmAdEdit w(f.services());
        for (const char* file : {"a.mp3", "b.mp3", "c.mp3"}) {
            w.btnAdd->click();
            w.editor().tables().adList.setCell(kAdColFile, w.editor().selectedRow(), file);
        }
        // Dragging the first row to the bottom reorders the table itself: a.mp3 becomes row 3.
        w.sgAdList->verticalHeader()->moveSection(0, 2);
        QCOMPARE(ShownCell(w.sgAdList, 1, kAdColFile), QStringLiteral("b.mp3"));
        QCOMPARE(ShownCell(w.sgAdList, 3, kAdColFile), QStringLiteral("a.mp3"));
        QCOMPARE(w.editor().selectedRow(), 3);
        // the header shows rows in table order again
        QCOMPARE(w.sgAdList->verticalHeader()->visualIndex(0), 0);
    }

    void failedSaveKeepsEditsAndSaysSo() {
        Fixture f;
        TFrmAdEdit w(f.services());
        w.btnAdd->click();
        w.editor().tables().adList.setCell(kAdColFile, 1, "kept.mp3");
        // A directory taking the ad list's file name makes the save fail.
        QVERIFY(QDir(f.dir.path()).mkdir(AdListFileName(1)));
        w.btnSave->click();
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().startsWith(QStringLiteral("保存失败")));
        QCOMPARE(ShownCell(w.sgAdList, 1, kAdColFile), QStringLiteral("kept.mp3"));
        QVERIFY(QDir(f.dir.path()).rmdir(AdListFileName(1)));
        // With the directory gone, saving succeeds without a second message and the file holds the
        // edit.
        w.btnSave->click();
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(LoadAdTables(f.dir.path(), 1, AdReader::Editor).adList.cell(kAdColFile, 1),
                 QStringLiteral("kept.mp3"));
    }

    void copyToAllChannelsAfterUnsavedChange() {
        Fixture f;
        TFrmAdEdit w(f.services());
        w.btnAdd->click();
        w.editor().tables().adList.setCell(kAdColFile, 1, "unsaved.mp3");
        // Refusing the prompt about unsaved changes cancels the copy, so no file is written.
        f.answer = false;
        w.btnCopyAll->click();
        QCOMPARE(f.asked, 1);
        QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
        f.answer = true;
        // Channel 7 is blocked the same way as in the failed save test. The one message must name
        // it and list the channels that succeeded, the current one included.
        QVERIFY(QDir(f.dir.path()).mkdir(AdListFileName(7)));
        w.btnCopyAll->click();
        for (int channel = 1; channel <= 8; ++channel) {
            if (channel != 7)
                QCOMPARE(LoadAdTables(f.dir.path(), channel, AdReader::Editor)
                             .adList.cell(kAdColFile, 1),
                         QStringLiteral("unsaved.mp3"));
        }
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().contains(QStringLiteral("频道7")));
        QVERIFY(f.messages.first().contains(QStringLiteral("1,2,3,4,5,6,8")));
    }

    void recalculateWithMissingFile() {
        Fixture f;
        QVERIFY(!f.tone("tone.wav", 2.5).isEmpty());
        TFrmAdEdit w(f.services());
        AdTables& t = w.editor().tables();
        w.btnAdd->click();
        t.adList.setCell(kAdColFile, 1, "tone.wav");
        w.btnAdd->click();
        t.adList.setCell(kAdColFile, 2, "gone.mp3");
        t.adList.setCell(kAdColAdvertiser, 2, "某公司");
        w.btnRecalc->click();
        // Recalculating reads the real length: 2.5 s shows as 00:00:02.
        QCOMPARE(ShownCell(w.sgAdList, 1, kAdColDuration), QStringLiteral("00:00:02"));
        // A file that cannot be found has its advertiser cell replaced by kAdFileLost.
        QCOMPARE(ShownCell(w.sgAdList, 2, kAdColAdvertiser), kAdFileLost);
    }

    void purgeExpired() {
        Fixture f;
        TFrmAdEdit w(f.services());
        AdTables& t = w.editor().tables();
        // End dates of yesterday, today, empty and tomorrow. Yesterday's and the empty one are
        // purged; today's ad is kept.
        const QStringList ends{DateText(kToday.addDays(-1)), DateText(kToday), QString(),
                               DateText(kToday.addDays(1))};
        for (int i = 0; i < ends.size(); ++i) {
            w.btnAdd->click();
            t.adList.setCell(kAdColFile, i + 1, QStringLiteral("ad%1.mp3").arg(i));
            t.adList.setCell(kAdColEndDate, i + 1, ends.at(i));
        }
        w.acPurgeExpired->trigger();
        QCOMPARE(w.sgAdList->model()->rowCount(), 2);
        QCOMPARE(ShownCell(w.sgAdList, 1, kAdColFile), QStringLiteral("ad1.mp3"));
        QCOMPARE(ShownCell(w.sgAdList, 2, kAdColFile), QStringLiteral("ad3.mp3"));
    }

    void previewOnVirtualDevice() {
        Fixture f;
        QVERIFY(!f.tone("spot.wav", 1.5).isEmpty());
        const QString out = f.dir.filePath("heard.wav");
        SteppedClock clock(QDateTime(kToday, QTime(9, 0)));
        // The `wav:` device writes what is heard into a file. The stepped clock drives the mixer,
        // so playback advances only when the test moves the clock.
        const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"wav:" + out});
        AuditionPlayer player(devices, clock, f.dir.path());
        AuditionAdPreview preview(player);
        TFrmAdEdit w(f.services(&preview));
        w.btnAdd->click();
        w.editor().tables().adList.setCell(kAdColFile, 1, "spot.wav");
        w.btnPlay->click();
        QVERIFY(preview.isPlaying());
        // The bar's maximum is the length in milliseconds. The label shows 1.5 s as 00:00:01.
        QCOMPARE(w.pbPosition->maximum(), 1500);
        QVERIFY(w.lbPosition->text().endsWith(QStringLiteral(" / 00:00:01")));
        // Advances 800 ms in 10 ms steps, waiting for the mixer and handling events after each
        // step so the position can update.
        for (int t = 0; t < 800; t += 10) {
            clock.advance(10);
            QVERIFY(player.mixer()->WaitCaughtUp(120000));
            QCoreApplication::processEvents();
        }
        QVERIFY2(preview.positionMs() > 0, qPrintable(QString::number(player.positionPercent()) +
                                                      " " + QString::number(player.isPlaying())));
        // a bar without width does not seek (and does not divide by it)
        w.pbPosition->resize(0, w.pbPosition->height());
        w.PositionBarClick(5);
        QVERIFY(preview.isPlaying());
        w.btnStop->click();
        QVERIFY(!preview.isPlaying());
        // a missing file plays nothing
        w.editor().tables().adList.setCell(kAdColFile, 1, "gone.wav");
        // A missing file starts nothing and raises no message.
        w.btnPlay->click();
        QVERIFY(!preview.isPlaying());
        QVERIFY(f.messages.isEmpty());
    }

    void uploadOpensTheWindowForTheChannel() {
        Fixture f;
        AdEditorServices services = f.services();
        // The settings file is kept in the temporary folder.
        services.settingsPath = f.dir.filePath(QStringLiteral("Spotwell.INI"));
        TFrmAdEdit w(services);
        w.LoadChannel(3);
        w.btnUpload->click();
        TFrmUpload* upload = nullptr;
        // The upload window is found among the visible top-level widgets by its object name.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "FrmUpload" && top->isVisible())
                upload = qobject_cast<TFrmUpload*>(top);
        QVERIFY(upload);
        QCOMPARE(upload->windowTitle(), QStringLiteral("Kavro - 广告上传程序"));
        QCOMPARE(upload->btnUpload->text(), QStringLiteral("上传广告"));
        QCOMPARE(upload->sgTables.size(), 2);
        // The second table is for the slot table of the loaded channel, 3.
        QCOMPARE(upload->sgTables[1]->accessibleName(),
                 QStringLiteral("上传广告时段表：") + AdSlotFileName(3));
        QVERIFY(f.messages.isEmpty());
        upload->close();
    }
};

// The window tests need a full QApplication for their widgets.
QTEST_MAIN(TestTFrmAdEdit)
#include "test_tfrmadedit.moc"
