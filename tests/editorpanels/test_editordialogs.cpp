// The approval dialog and the audition panel as an operator (or an accessibility tool) drives
// them: the named controls, "合 格" writing the approval, a refused approval shown and nothing
// written, "取 消" changing nothing, and the volume bar giving the playing row's "音量".
#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "editor/panels/auditionpanel.h"
#include "editor/panels/tfrmauditor.h"
#include "editor/scheduledocument.h"
#include "editor/schedulefixtures.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace kavro;
using namespace kavro::test;

namespace {

LoginSession auditor() {
    LoginSession s;
    s.CurrentUser = QStringLiteral("王审");
    s.CurrentRole = kRoleAuditor;
    return s;
}

// Clicks the button of that accessible name in the modal dialog once it is up, then accepts
// any message box that follows; the texts of those boxes are collected.
void clickInModal(const QString& accessibleName, QStringList* messages) {
    // QTimer::singleShot(0) queues the lambda, so it runs only once an event loop turns. Here that
    // is the modal dialog's own loop inside Approve, which is why clickInModal is called before
    // Approve. Without the deferral, activeModalWidget would still be null.
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        for (auto* b : modal->findChildren<QPushButton*>())
            if (b->accessibleName() == accessibleName) {
                // This inner timer is queued before the click. If the click opens a QMessageBox
                // modally, the lambda runs inside that box's loop, records its text and accepts
                // it. If no box appears, the active modal widget is not a QMessageBox and nothing
                // is collected.
                QTimer::singleShot(0, [=] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        *messages << box->text();
                        box->accept();
                    }
                });
                b->click();
                // Only the first button with a matching accessible name is clicked. QVERIFY and
                // QFAIL return from this lambda when they fail, and the failure is recorded.
                return;
            }
        QFAIL("no such button");
    });
}

// A fixed moment keeps the test independent of the wall clock. The first save is stamped one hour
// before it and the on-disk change one minute before it.
QDateTime fixedNow() {
    return QDateTime(QDate(2026, 5, 6), QTime(9, 30));
}

}  // namespace

class TestEditorDialogs : public QObject {
    Q_OBJECT

private slots:
    void auditorDialogTexts() {
        TFrmAuditor d;
        QCOMPARE(d.windowTitle(), QStringLiteral("审核节目表"));
        QCOMPARE(d.accessibleName(), QStringLiteral("TFrmAuditor"));
        QCOMPARE(d.btnOK->accessibleName(), QStringLiteral("合 格"));
        QCOMPARE(d.btnCancel->accessibleName(), QStringLiteral("取 消"));
        // Three lines means the note text holds exactly two newline characters.
        QCOMPARE(TFrmAuditor::NoteText().split('\n').size(), 3);
        QVERIFY(TFrmAuditor::NoteText().endsWith(
            QStringLiteral("只有审核过的节目才能被播出机播放，否则拒绝播出！")));
    }

    void approveThroughTheDialog_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("changeOnDisk");
        QTest::addColumn<QString>("auditorAfter");
        QTest::addColumn<int>("messages");
        // Columns are: the button clicked, whether the file is rewritten after loading, the
        // auditor expected in the file afterwards, and how many message boxes appear.
        QTest::newRow("合格 approves") << "合 格" << false << "王审" << 0;
        QTest::newRow("取消 changes nothing") << "取 消" << false << "" << 0;
        QTest::newRow("合格 on a changed file is refused with a message")
            << "合 格" << true << "" << 1;
    }
    void approveThroughTheDialog() {
        QFETCH(QString, button);
        QFETCH(bool, changeOnDisk);
        QFETCH(QString, auditorAfter);
        QFETCH(int, messages);
        Station station;
        const QString path = station.path("Data/节目表.W01");
        const GridTable grid = scheduleOf({entry(kTypeTimedFile, "a.mp3", "08:00:00", "00:10:00")});
        SaveScheduleFile(path, grid, "张三", fixedNow().addSecs(-3600));
        ScheduleDocument doc(station.folder());
        QVERIFY(doc.load(path, nullptr));
        // The file is rewritten by another editor with a later time after it was loaded, so the
        // document's copy is out of date. That row expects one message and no auditor on disk.
        if (changeOnDisk)
            SaveScheduleFile(path, grid, "李四", fixedNow().addSecs(-60));

        QStringList shown;
        clickInModal(button, &shown);
        const auto result =
            TFrmAuditor::Approve(nullptr, [&] { return doc.approve(auditor(), fixedNow()); });
        QCOMPARE(result.has_value(), button == "合 格");
        QCOMPARE(shown.size(), messages);
        // The auditor is read back from the file itself, so this shows what was actually written
        // rather than the document's memory.
        QCOMPARE(LoadScheduleFile(path).auditor, auditorAfter);
        QCOMPARE(doc.auditorText().isEmpty(), auditorAfter.isEmpty());
    }

    void volumeBarGivesThePlayingRowsVolume() {
        QTemporaryDir dir;
        // The ramp is half a second long, which is why the info label below reads 500ms.
        QVERIFY(makeRamp(dir.filePath("ok.wav"), 0.5));
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
        const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"null"});
        AuditionPlayer player(devices, clock, dir.path());
        AuditionPanel panel(player);
        // QVERIFY2 reports the missing object name when a control is not found.
        for (const char* name : {"edtFileName", "btnBrowse", "btnOpen", "btnPlay", "btnPause",
                                 "btnStop", "btnFade", "chkMainDevice", "tbVolume"})
            QVERIFY2(panel.findChild<QWidget*>(name), name);
        QCOMPARE(panel.btnBrowse->accessibleName(), QStringLiteral("音频试播"));

        panel.setFileName(QStringLiteral("ok.wav"));
        // With the file name set, clicking btnBrowse is expected to fill lbInfo with the sample
        // rate and length.
        panel.btnBrowse->click();
        QCOMPARE(panel.lbInfo->text(), QStringLiteral(" 44100HZ,500ms"));
        panel.tbVolume->setValue(-1000);
        // A slider value of -1000 is expected to read back as the row volume "4000" for the file
        // being auditioned. A file that is not playing gives no value.
        QCOMPARE(panel.rowVolumeFor(QStringLiteral("ok.wav")), std::optional<QString>("4000"));
        QCOMPARE(panel.rowVolumeFor(QStringLiteral("other.mp3")), std::nullopt);
        // The audition is stopped before the panel and player go out of scope.
        panel.btnStop->click();
    }
};

QTEST_MAIN(TestEditorDialogs)
#include "test_editordialogs.moc"
