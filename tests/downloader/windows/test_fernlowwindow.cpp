// The remote station downloader's window on an offscreen display: its settings written as they
// change (the password only while remembered), the schedule names shown for the date and
// channel, and a run started and stopped from the button, with a typed password that was never
// stored.

#include "common/clock.h"
#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/fernlow/fernlowservice.h"
#include "downloader/fernlow/fernlowsettings.h"
#include "downloader/fernlow/remotebrowser.h"
#include "downloader/fernlow/windows/fernlowwindow.h"
#include "downloader/ftpserverfixture.h"
#include "playout/sharedblock.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace kavro;

namespace {

// Owns one window with its service, settings and shared block. Members are built in declaration
// order: station exists before ini names a file in it, and clock and block exist before the
// service that takes them.
struct Window {
    // A UUID-based block name keeps each Window's shared block apart from every other.
    Window()
        : blockName(QStringLiteral("kavro-test-") + QUuid::createUuid().toString(QUuid::Id128)),
          ini(station.filePath(QStringLiteral("Fernlow.INI"))),
          clock(QDateTime(QDate(2026, 5, 4), QTime(9, 0))),
          settings(ini) {
        // The block is opened before the service is built on it.
        block.open(blockName);
        service = std::make_unique<FernlowService>(clock, block, ini);
        window = std::make_unique<FernlowWindow>(*service, settings, QStringLiteral("Kavro"));
    }
    ~Window() {
        // The window was built on the service, so it goes first. The block is closed and unlinked
        // last, so no named block outlives the test.
        window.reset();
        service.reset();
        block.close();
        SharedProgramBlock::Unlink(blockName);
    }
    // setText does not emit editingFinished, so it is emitted here by hand. Edits made with
    // setText alone in the later tests are not written to the INI.
    void type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->editingFinished();
    }
    QTemporaryDir station;
    QString blockName;
    QString ini;
    SteppedClock clock;
    SharedProgramBlock block;
    FernlowSettings settings;
    std::unique_ptr<FernlowService> service;
    std::unique_ptr<FernlowWindow> window;
};

}  // namespace

class TestFernlowWindow : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsNamed();
    void settingsWrittenAndPasswordOnlyWhileRemembered();
    void choiceListFollowsDateAndChannel();
    void buttonStartsRunAndStopsItAtOnce();
    void stationRootChosenByBrowsingTheServer();
    void wrongPasswordIsLoggedAndStaysDisconnected();
};

void TestFernlowWindow::everyControlIsNamed() {
    Window w;
    QCOMPARE(w.window->windowTitle(), QStringLiteral("Kavro - 节目及广告下载程序"));
    w.service->Poll();
    // The stepped clock stands at 09:00, and one Poll shows it.
    QCOMPARE(w.window->lbTime->text(), QStringLiteral("09:00:00"));
    for (QWidget* c : w.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Captions are skipped. Every other direct child needs both an object name and an
        // accessible name.
        if (qobject_cast<QLabel*>(c) && c != w.window->lbTime)
            continue;  // the form's captions
        QVERIFY2(!c->objectName().isEmpty(), c->metaObject()->className());
        QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
    }
}

void TestFernlowWindow::settingsWrittenAndPasswordOnlyWhileRemembered() {
    Window w;
    w.type(w.window->FtpServerEdit, QStringLiteral("127.0.0.1:2121"));
    w.type(w.window->StoreDir, QStringLiteral("/台"));
    w.type(w.window->PasswordEdit, QStringLiteral("pw"));
    const QString s = QStringLiteral("Start");
    QCOMPARE(ReadIniString(w.ini, s, QStringLiteral("FtpServerEdit")),
             QStringLiteral("127.0.0.1:2121"));
    QCOMPARE(ReadIniString(w.ini, s, QStringLiteral("StoreDir")), QStringLiteral("/台"));
    QCOMPARE(ReadIniString(w.ini, s, QStringLiteral("PasswordEdit")), QStringLiteral("pw"));
    // The click clears the remember box: the stored password is wiped and chkMima is written as
    // FALSE.
    w.window->chkMima->click();
    QCOMPARE(ReadIniString(w.ini, s, QStringLiteral("PasswordEdit")), QString());
    QCOMPARE(ReadIniString(w.ini, s, QStringLiteral("chkMima")), QStringLiteral("FALSE"));
}

void TestFernlowWindow::choiceListFollowsDateAndChannel() {
    Window w;
    // setText alone refills the list, without any editingFinished.
    w.window->edJMDate->setText(QStringLiteral("2013-10-01"));
    w.window->edChl->setText(QStringLiteral("3,1"));
    QStringList shown;
    for (int i = 0; i < w.window->lstJM->count(); ++i)
        shown << w.window->lstJM->item(i)->text();
    // For the channel list 3,1 only channel 3's names are shown, in the same order as
    // RemoteScheduleCandidates.
    QCOMPARE(shown, (QStringList{QStringLiteral("2013-10-01.W03"), QStringLiteral("10-01.W03"),
                                 QStringLiteral("星期二.W03"), QStringLiteral("节目表.W03")}));
}

void TestFernlowWindow::buttonStartsRunAndStopsItAtOnce() {
    // At 64 KiB/s the 8 MiB file needs about two minutes, so the run is still going when the stop
    // is clicked.
    FtpServerFixture server(QFINDTESTDATA("../ftpserver.py"), 64 * 1024);
    QVERIFY(server.ok());
    PublishChannel3(server.root() + QStringLiteral("/台/03频道"), QStringLiteral("新闻.mp3"),
                    QByteArray(8 * 1024 * 1024, 'a'));

    Window w;
    w.type(w.window->FtpServerEdit, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    w.type(w.window->UserIDEdit, QString::fromLatin1(FtpServerFixture::kUser));
    w.type(w.window->StoreDir, QStringLiteral("/台"));
    // The remember box is cleared before the password is entered. The password is then set without
    // editingFinished.
    w.window->chkMima->click();  // typed, never stored
    w.window->PasswordEdit->setText(QString::fromLatin1(FtpServerFixture::kPassword));
    w.window->edChl->setText(QStringLiteral("3"));
    QSignalSpy finished(w.service.get(), &FernlowService::runFinished);

    w.window->btnStart->click();
    QCOMPARE(w.window->btnStart->text(), QStringLiteral("停止节目下载"));
    QVERIFY(!w.window->edChl->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.window->pbFile->value() > 0, 30000);
    // The bar counts KiB: 8 * 1024 * 1024 bytes / 1024 = 8192.
    QCOMPARE(w.window->pbFile->maximum(), 8 * 1024);
    QVERIFY(w.window->pbFile->format().endsWith(QStringLiteral(" / 新闻.mp3")));
    // The typed password was used for the login but never written to the INI.
    QCOMPARE(ReadIniString(w.ini, QStringLiteral("Start"), QStringLiteral("PasswordEdit")),
             QString());
    w.window->btnStart->click();
    // runFinished may already have fired inside the click, so a spy that is already filled also
    // counts.
    QVERIFY(finished.wait(5000) || !finished.isEmpty());
    QCOMPARE(w.window->btnStart->text(), QStringLiteral("开始节目下载"));
    QVERIFY(w.window->edChl->isEnabled());
    QVERIFY(w.window->mmLog->toPlainText().contains(QStringLiteral("停止节目下载")));
}

void TestFernlowWindow::stationRootChosenByBrowsingTheServer() {
    FtpServerFixture server(QFINDTESTDATA("../ftpserver.py"));
    QVERIFY(server.ok());
    WriteFile(server.root() + QStringLiteral("/总台/电台/03频道/节目表.W03"), "x");
    Window w;
    w.window->FtpServerEdit->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    w.window->UserIDEdit->setText(QString::fromLatin1(FtpServerFixture::kUser));
    w.window->PasswordEdit->setText(QString::fromLatin1(FtpServerFixture::kPassword));
    QSignalSpy listed(&w.window->browser(), &RemoteBrowser::listed);
    const auto enter = [&](const QString& name) {
        const QList<QListWidgetItem*> items =
            w.window->lstRemote->findItems(name, Qt::MatchExactly);
        QVERIFY2(items.size() == 1, qPrintable(name));
        emit w.window->lstRemote->itemDoubleClicked(items.first());
        QVERIFY(listed.wait(10000));
    };
    // Connecting logs in and lists the login folder, which is awaited through listed.
    w.window->btnConnectClick();
    QVERIFY(listed.wait(10000));
    QCOMPARE(w.window->btnConnect->text(), QStringLiteral("断开FTP网站连接"));
    enter(QStringLiteral("总台"));
    enter(QStringLiteral("电台"));
    // listed carries the folder first and the names in it second.
    QCOMPARE(listed.last().at(1).toStringList(), QStringList{QStringLiteral("03频道")});
    w.window->btnChooseStoreClick();
    QCOMPARE(w.window->StoreDir->text(), QStringLiteral("/总台/电台"));
    QCOMPARE(ReadIniString(w.ini, QStringLiteral("Start"), QStringLiteral("StoreDir")),
             QStringLiteral("/总台/电台"));
    // The station name is the last component of the chosen store folder.
    QCOMPARE(w.window->edStation->text(), QStringLiteral("电台"));
    w.window->btnUp->click();
    QVERIFY(listed.wait(10000));
    QCOMPARE(listed.last().at(0).toString(), QStringLiteral("/总台"));
    w.window->btnChooseStoreClick();
    QCOMPARE(w.window->edStation->text(), QStringLiteral("/"));  // one component: no name
    // All the listings and the move up ran over one login.
    QCOMPARE(server.commandCount("USER "), 1);
}

void TestFernlowWindow::wrongPasswordIsLoggedAndStaysDisconnected() {
    FtpServerFixture server(QFINDTESTDATA("../ftpserver.py"));
    QVERIFY(server.ok());
    Window w;
    w.window->FtpServerEdit->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    w.window->UserIDEdit->setText(QString::fromLatin1(FtpServerFixture::kUser));
    w.window->PasswordEdit->setText(QStringLiteral("wrong"));
    QSignalSpy failed(&w.window->browser(), &RemoteBrowser::failed);
    w.window->btnConnectClick();
    QVERIFY(failed.wait(20000));
    QVERIFY(!w.window->browser().isConnected());
    QVERIFY(w.window->mmLog->toPlainText().contains(
        QStringLiteral("登录失败,检查网站名称和账号/密码是否正确")));
    // The typed wrong password never appears in the log.
    QVERIFY(!w.window->mmLog->toPlainText().contains(QStringLiteral("wrong")));
}

// QTEST_MAIN provides the full application object that the window's widgets need.
QTEST_MAIN(TestFernlowWindow)
#include "test_fernlowwindow.moc"
