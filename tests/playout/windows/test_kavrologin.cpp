// The playout window's login (housekeeping prompt, re-login, user management, the end asked by the
// login window), the ad viewer button and the boot time panel, on a started window.
#include "adedit/adtables.h"
#include "adedit/windows/tfrmggjm.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "common/timetext.h"
#include "common/windows/tfrmreg.h"
#include "common/windows/tfrmworker.h"
#include "playout/kavroruntime.h"
#include "playout/stationfixture.h"
#include "playout/windows/kavrologin.h"
#include "playout/windows/tfrmplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace kavro;

namespace {

// Station writes both names to User.dat with the PIN 1234, one with the admin role and one with
// the operator role.
const QString kAdmin = QStringLiteral("王管理");
const QString kOperator = QStringLiteral("李播出");

// This is one station per test: the fixture, a clock at noon, nine virtual outputs with three
// devices registered, the user file, and a session shared with the window. start() builds the
// engine and window only after a test has changed the ini.
struct Station {
    test::StationFixture st;
    SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(12, 0))};
    TAudioDeviceList outputs = VirtualStationDevices(9, QString());
    LoginSession session;
    std::unique_ptr<PlayoutEngine> engine;
    // window is declared after engine, so it is destroyed first and never outlives the engine it
    // refers to.
    std::unique_ptr<TFrmPlay> window;

    Station() {
        st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2", "(03)虚拟声卡3"});
        // Each line is the name, the scrambled PIN, the scrambled role and a zero field, joined by
        // ^^, encoded as GBK and ended with CRLF.
        QFile f(st.file(QStringLiteral("Data/User.dat")));
        if (f.open(QIODevice::WriteOnly)) {
            for (const auto& [name, role] :
                 {std::pair{kAdmin, kRoleAdmin}, std::pair{kOperator, kRoleOperator}})
                f.write(toGbk(name + "^^" + ScrambleUserCell("1234") + "^^" +
                              ScrambleUserCell(role) + "^^00000000^^\r\n"));
        }
    }
    // Returns false when FormCreate reports anything but Started.
    bool start() {
        engine =
            std::make_unique<PlayoutEngine>(clock, outputs, PlayoutPaths{st.path(), st.path()});
        window = std::make_unique<TFrmPlay>(*engine, session);
        return window->FormCreate() == StartupResult::Started;
    }
    // FormClose runs only if start() made a window.
    ~Station() {
        if (window)
            window->FormClose();
    }
};

// Runs the real modal login and, once it shows, logs in as `name` with the digit pad. A login
// that fails is ended from outside, so that the test fails instead of waiting on the window.
void loginWhenShown(TFrmReg& reg, const QString& name) {
    // The zero-delay shot fires once reg's modal exec loop is running. With reg as its context,
    // the shot is dropped if reg is destroyed first.
    QTimer::singleShot(0, &reg, [&reg, name] {
        auto* edName = reg.findChild<QComboBox*>(QStringLiteral("edName"));
        edName->setCurrentIndex(edName->findText(name));
        // Digit buttons 1 to 4 enter the PIN 1234.
        for (int i : {1, 2, 3, 4})
            reg.findChild<QPushButton*>(QStringLiteral("TransparentButton%1").arg(i))->click();
        reg.findChild<QPushButton*>(QStringLiteral("btnSure"))->click();
        // A dialog still visible after btnSure means the login was refused.
        if (reg.isVisible())
            reg.done(QDialog::Rejected);
    });
}

// Counts the requests to quit the application's event loop.
struct QuitCounter : QObject {
    int count = 0;
    // The filter is installed on the application, so it sees each Quit sent to qApp. It returns
    // false, so the event still goes on.
    QuitCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit)
            ++count;
        return false;
    }
};

}  // namespace

class TestKavroLogin : public QObject {
    Q_OBJECT
private slots:
    // An admin gets an enabled chkNeedPassWord and an operator does not. With NO, no login is
    // shown and the user name stays empty.
    void tickAsksTheLoginAndShowsWhoLoggedIn_data() {
        QTest::addColumn<QString>("needPassWord");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("adminBox");
        QTest::newRow("administrator may switch the password check") << "YES" << kAdmin << true;
        QTest::newRow("operator may not switch the password check") << "YES" << kOperator << false;
        QTest::newRow("no password check asks nobody") << "NO" << QString() << false;
    }
    void tickAsksTheLoginAndShowsWhoLoggedIn() {
        QFETCH(QString, needPassWord);
        QFETCH(QString, user);
        QFETCH(bool, adminBox);
        Station s;
        s.st.set("SHUTDOWN", "chkNeedPassWord", needPassWord);
        QVERIFY(s.start());
        TFrmPlay& w = *s.window;
        QCOMPARE(w.plBootTime->text(), QStringLiteral("开机时间：") + BootTimeText() + " ");
        QCOMPARE(w.chkNeedPassWord->isChecked(), needPassWord == "YES");
        QVERIFY(!w.chkNeedPassWord->isEnabled());  // nobody logged in yet

        int shown = 0;
        // The real runLogin is kept and wrapped so the test can count shows, drive the dialog, and
        // still run the modal login.
        const auto exec = w.login().runLogin;
        w.login().runLogin = [&](TFrmReg& reg) {
            ++shown;
            // Ticks keep coming while the login shows; none asks a second time.
            s.engine->housekeeping().tmChkDayTimer();
            loginWhenShown(reg, user);
            return exec(reg);
        };
        s.engine->housekeeping().tmChkDayTimer();
        s.engine->housekeeping().tmChkDayTimer();
        // The ticks only queue the login. It is shown when events are processed, not inside the
        // tick.
        QCOMPARE(shown, 0);  // never inside a tick
        // processEvents runs the queued login, which blocks in exec until loginWhenShown accepts
        // it.
        QCoreApplication::processEvents();
        QCOMPARE(shown, user.isEmpty() ? 0 : 1);
        QCOMPARE(w.lbName->text(), user);
        QCOMPARE(s.session.CurrentUser, user);
        QCOMPARE(w.chkNeedPassWord->isEnabled(), adminBox);
        QVERIFY(s.engine->isRunning());
    }

    // The clock starts two seconds before midnight and the login takes three. After the login the
    // engine must be on the next day's programme day, schedule and history file.
    void loginOpenAcrossTheDayBoundaryLeavesTheNewDayLoaded() {
        Station s;
        s.st.set("SHUTDOWN", "chkNeedPassWord", "YES");
        // 星期三 and 星期四 schedules are written for the start day and the day after, so the switch can
        // be seen in scheduleFile.
        s.st.writeSchedule(QStringLiteral("星期三.W01"));
        s.st.writeSchedule(QStringLiteral("星期四.W01"));
        s.clock.setTime(QDateTime(QDate(2026, 5, 6), QTime(23, 59, 58)));
        QVERIFY(s.start());
        PlayoutEngine& e = *s.engine;
        QVERIFY(e.channel(1).scheduleFile.endsWith(QStringLiteral("星期三.W01")));
        const auto exec = s.window->login().runLogin;
        s.window->login().runLogin = [&](TFrmReg& reg) {
            // The operator takes a few seconds: the programme day changes at midnight meanwhile.
            s.clock.advance(3000);
            loginWhenShown(reg, kOperator);
            return exec(reg);
        };
        e.housekeeping().tmChkDayTimer();
        QCoreApplication::processEvents();
        QCOMPARE(s.session.CurrentUser, kOperator);
        QCOMPARE(e.programmeDay(), QDate(2026, 5, 7));
        QVERIFY2(e.channel(1).scheduleFile.endsWith(QStringLiteral("星期四.W01")),
                 qPrintable(e.channel(1).scheduleFile));
        QCOMPARE(e.history().path(), s.st.file("Played/2026-05-07.His"));
    }

    // With the main window hidden, the login is the only window. The quit counter and exit code 42
    // show that closing it sent no Quit before the test's own exit.
    void acceptedLoginWithTheMainWindowHiddenKeepsTheProgramRunning() {
        Station s;
        s.st.set("SHUTDOWN", "chkNeedPassWord", "YES");
        s.st.set("START", "chkShowMainWin", "NO");
        QVERIFY(s.start());
        QVERIFY(!s.window->isVisible());
        // The login is the only window on screen; once it closes the test ends the loop itself
        // with its own code, unless something quit the program before.
        const auto exec = s.window->login().runLogin;
        s.window->login().runLogin = [&](TFrmReg& reg) {
            loginWhenShown(reg, kOperator);
            const int r = exec(reg);
            // This is queued after exec returns, so it ends the outer loop started by
            // QCoreApplication::exec below with code 42.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(42); });
            return r;
        };
        QuitCounter quits;
        QTimer guard;  // a login that never shows fails the test instead of hanging it
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        // The tick is queued so that it runs inside the event loop that exec starts.
        QTimer::singleShot(0, s.engine.get(), [&] { s.engine->housekeeping().tmChkDayTimer(); });
        const int code = QCoreApplication::exec();
        QCOMPARE(s.session.CurrentUser, kOperator);
        QCOMPARE(quits.count, 0);
        QCOMPARE(code, 42);
        QVERIFY(s.engine->isRunning());
    }

    // With an admin logged in, btnReg opens the login. While it is modal the window and
    // btnSHutDown are disabled, and accepting as the operator drops the admin rights.
    void reloginLocksTheScreenAndChangesTheUser() {
        Station s;
        QVERIFY(s.start());
        TFrmPlay& w = *s.window;
        s.session.CurrentUser = kAdmin;
        s.session.IsSystemAdmin = true;
        const auto exec = w.login().runLogin;
        w.login().runLogin = [&](TFrmReg& reg) {
            // The playout screen is locked and the login cannot end the program.
            [&] {
                QVERIFY(!w.isEnabled());
                QVERIFY(!reg.findChild<QPushButton*>(QStringLiteral("btnSHutDown"))->isEnabled());
            }();
            loginWhenShown(reg, kOperator);
            return exec(reg);
        };
        w.btnReg->click();
        QVERIFY(w.isEnabled());
        QCOMPARE(w.lbName->text(), kOperator);
        QVERIFY(!s.session.IsSystemAdmin);
        QVERIFY(!w.chkNeedPassWord->isEnabled());
    }

    void endAskedByTheLoginShutsDownInOrder() {
        Station s;
        s.st.set("SHUTDOWN", "chkNeedPassWord", "YES");
        QVERIFY(s.start());
        TFrmPlay& w = *s.window;
        QSignalSpy ended(&w, &TFrmPlay::endRequested);
        // The replacement enables btnSHutDown and clicks it from inside the modal loop.
        w.login().runLogin = [](TFrmReg& reg) {
            QTimer::singleShot(0, &reg, [&reg] {
                reg.setShutDownEnabled(true);
                reg.findChild<QPushButton*>(QStringLiteral("btnSHutDown"))->click();
            });
            return reg.exec();
        };
        s.engine->housekeeping().tmChkDayTimer();
        QCoreApplication::processEvents();
        // endRequested fires once, the engine stops and the session is emptied.
        QCOMPARE(ended.count(), 1);
        QVERIFY(!s.engine->isRunning());
        QVERIFY(s.session.CurrentUser.isEmpty());
    }

    void workerOpensForAnAdministratorOnly_data() {
        QTest::addColumn<bool>("admin");
        QTest::newRow("operator gets nothing") << false;
        QTest::newRow("administrator manages users") << true;
    }
    void workerOpensForAnAdministratorOnly() {
        QFETCH(bool, admin);
        Station s;
        QVERIFY(s.start());
        s.session.CurrentUser = admin ? kAdmin : kOperator;
        s.session.CurrentRole = admin ? kRoleAdmin : kRoleOperator;
        s.session.IsSystemAdmin = admin;
        int opened = 0;
        // runWorker is replaced with a counter, so only whether the worker window would open is
        // checked. Its first table row, column 1, holds the first user written to User.dat.
        s.window->login().runWorker = [&](TFrmWorker& worker) {
            ++opened;
            QCOMPARE(worker.manager().table().cell(0, 1), kAdmin);
        };
        s.window->btnWorker->click();
        QCOMPARE(opened, admin ? 1 : 0);
    }

    // Ad lists are saved for channels 2 and 3. The one viewer made at start-up is reused for each
    // channel and loads that channel's list.
    void adViewerOpensTheSelectedChannelAndIsReused() {
        Station s;
        for (int n : {2, 3}) {
            AdTables t;
            const int row = t.appendAd(QDate(2026, 5, 1));
            t.adList.setCell(kAdColFile, row, QStringLiteral("广告/频道%1.mp3").arg(n));
            SaveAdList(t, s.st.path(), n);
        }
        QVERIFY(s.start());
        TFrmPlay& w = *s.window;
        TFrmGGJM* viewer = w.adViewer();
        QVERIFY(viewer);  // created at start-up, not shown
        QVERIFY(!viewer->isVisible());
        for (int n : {3, 2}) {
            w.selectChannel(n);
            w.btnShowGG->click();
            QCOMPARE(w.adViewer(), viewer);
            QVERIFY(viewer->isVisible());
            QCOMPARE(viewer->channel(), n);
            // The test expects appendAd's ad at row index 1 of adList.
            QCOMPARE(viewer->tables().adList.cell(kAdColFile, 1),
                     QStringLiteral("广告/频道%1.mp3").arg(n));
        }
        // Still open at the program's end: its place is kept for the next start.
        viewer->move(40, 50);
        s.window->FormClose();
        QCOMPARE(ReadIniString(s.st.ini(), "START", "WindowsL3"), QStringLiteral("40"));
    }
};

QTEST_MAIN(TestKavroLogin)
#include "test_kavrologin.moc"
