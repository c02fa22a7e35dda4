// The settings window's download page on an offscreen display: the channel choice stored as eight
// "1"/"0" characters, the enabled box switching the download timer, the manual buttons writing
// their request, and the state log kept short.

#include "common/clock.h"
#include "playout/downloadscheduler.h"
#include "playout/kavrosettings.h"
#include "playout/sharedblock.h"
#include "playout/stationfixture.h"
#include "playout/windows/downloadpage.h"
#include "playout/windows/settingsbinder.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace kavro;

namespace {

// Members are built in declaration order: fixture, clock, settings, binder, block, scheduler.
// settings reads fixture's ini and scheduler takes block, which is opened only in the constructor
// body after all of them exist.
struct Page {
    Page()
        : clock(QDateTime(QDate(2026, 5, 4), QTime(9, 0))),
          settings(fixture.ini()),
          binder(settings),
          scheduler(clock, settings, block, QStringLiteral("/nonexistent/Fernlow"),
                    fixture.path()) {
        block.open(fixture.blockName());
    }
    std::unique_ptr<DownloadPage> open() {
        return std::make_unique<DownloadPage>(binder, &scheduler);
    }
    test::StationFixture fixture;
    SteppedClock clock;
    KavroSettings settings;
    SettingsBinder binder;
    SharedProgramBlock block;
    DownloadScheduler scheduler;
};

}  // namespace

class TestDownloadPage : public QObject {
    Q_OBJECT
private slots:
    void channelListShowsAndWritesTheStoredChoice();
    void enabledBoxSwitchesTheTimer();
    void manualButtonWritesRequestAndLogsIt();
    void stateLogIsKeptShort();
    void everyControlIsNamed();
};

void TestDownloadPage::channelListShowsAndWritesTheStoredChoice() {
    Page p;
    // "101" is shorter than eight characters; the check below expects the missing places to read
    // as unchecked.
    p.fixture.set(QStringLiteral("START"), QStringLiteral("chkDownChl"), QStringLiteral("101"));
    p.settings.reload();
    auto page = p.open();
    QList<bool> checked;
    for (int i = 0; i < 8; ++i)
        checked << (page->chkDownChl->item(i)->checkState() == Qt::Checked);
    QCOMPARE(checked, (QList<bool>{true, false, true, false, false, false, false, false}));
    QCOMPARE(page->chkDownChl->item(7)->text(), QStringLiteral("08频道"));
    // Each change of check state is written back at once. Checking 08 and unchecking 01 turns 101
    // into 00100001.
    page->chkDownChl->item(7)->setCheckState(Qt::Checked);
    page->chkDownChl->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(ReadIniString(p.fixture.ini(), QStringLiteral("START"), QStringLiteral("chkDownChl")),
             QStringLiteral("00100001"));
}

void TestDownloadPage::enabledBoxSwitchesTheTimer() {
    Page p;
    auto page = p.open();
    // The download timer is off until the box is clicked, and a second click turns it off again.
    QVERIFY(!p.scheduler.isTimerActive());
    page->chkEanbleFTP->click();
    QVERIFY(p.scheduler.isTimerActive());
    page->chkEanbleFTP->click();
    QVERIFY(!p.scheduler.isTimerActive());
}

void TestDownloadPage::manualButtonWritesRequestAndLogsIt() {
    Page p;
    auto page = p.open();
    page->chkDownChl->item(1)->setCheckState(Qt::Checked);
    page->btnDownTomorrow->click();
    // kDownloadDate is an offset into the shared block. The request's date is stored there as ten
    // characters.
    const char* date =
        reinterpret_cast<const char*>(p.block.data() + SharedProgramBlock::kDownloadDate);
    // The request date is the clock's day plus one.
    QCOMPARE(QByteArray(date, 10), QByteArray("2026-05-05"));
    QVERIFY(
        page->mmState->toPlainText().contains(QStringLiteral("\"2026-05-05\" \"2,\" \"0\" \"0\"")));
}

void TestDownloadPage::stateLogIsKeptShort() {
    Page p;
    auto page = p.open();
    // Five lines are written past the limit, so only those five should remain after the log
    // restarted.
    for (int i = 0; i < DownloadPage::kMaxStateLines + 5; ++i)
        page->appendState(QString::number(i));
    QCOMPARE(page->mmState->document()->blockCount(), 5);  // the 201st line started anew
    QVERIFY(page->mmState->toPlainText().startsWith(QStringLiteral("200\n")));
    // A double click on the log clears it.
    QTest::mouseDClick(page->mmState->viewport(), Qt::LeftButton);
    QVERIFY(page->mmState->toPlainText().isEmpty());
}

void TestDownloadPage::everyControlIsNamed() {
    Page p;
    auto page = p.open();
    // Only direct children are checked. Each needs both an object name and an accessible name, and
    // a failure reports its class or object name.
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
}

QTEST_MAIN(TestDownloadPage)
#include "test_downloadpage.moc"
