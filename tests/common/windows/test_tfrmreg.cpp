// The login window driven offscreen: digit pad, buttons, Enter keys, refusal to close.

#include "common/inifile.h"
#include "common/textcodec.h"
#include "common/windows/tfrmreg.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// The two users that init() writes to the table; both names are non-ASCII, so the table bytes go
// through toGbk and the window must decode them to match these strings.
const QString kZhang = QStringLiteral("张三");
const QString kLi = QStringLiteral("李四");

// Builds one table line as name, scrambled password, scrambled role and rights, each followed by
// "^^", ending in CRLF and encoded with toGbk; for kZhang with rights "0011" it gives 张三^^, the
// two scrambled cells, then 0011^^ and \r\n.
QByteArray userLine(const QString& name, const QString& password, const QString& role,
                    const QString& rights) {
    return toGbk(name + "^^" + ScrambleUserCell(password) + "^^" + ScrambleUserCell(role) + "^^" +
                 rights + "^^\r\n");
}

}  // namespace

class TestTFrmReg : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Texts the window would have shown in a message box, collected by the lambda set in open();
    // init() clears it so each test sees only its own messages.
    QStringList m_messages;

    // Both paths lie inside the temporary folder, so the window, the checker and the assertions
    // all read the same user table and the same Kavro.INI.
    LoginFiles files() const {
        return {UserTablePath(m_dir.path()), m_dir.filePath(QStringLiteral("Kavro.INI"))};
    }
    template <typename T>
    static T* child(QWidget& w, const char* name) {
        // A missing control ends the whole run through qFatal, so a renamed object name fails at
        // once instead of dereferencing null later.
        T* c = w.findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void pressDigits(QWidget& w, const QString& digits) {
        for (QChar d : digits) {
            // The pad's zero is button 10 and digits 1 to 9 are buttons 1 to 9, so "0918" clicks
            // buttons 10, 9, 1 and 8; a non-digit gives -1, and child() then finds no such button.
            const int n = d.digitValue() == 0 ? 10 : d.digitValue();
            QTest::mouseClick(
                child<QPushButton>(w, qPrintable(QString("TransparentButton%1").arg(n))),
                Qt::LeftButton);
        }
    }
    // A shown login window whose messages are collected instead of popping up.
    void open(TFrmReg& reg) {
        // Set before show() so that no message from the first interaction reaches a real popup;
        // waiting for exposure lets the mouse clicks land on painted buttons.
        reg.showMessage = [this](const QString& text) { m_messages << text; };
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        // Removing everything, Kavro.INI included, keeps a LastUser saved by one test from
        // preselecting a name in the next.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path() + "/Data");
        QFile f(files().userTablePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Zhang's rights have only four characters; loginWithThePad expects the session to hold
        // them padded with zeros to eight, as "00110000".
        f.write(userLine(kZhang, "1234", kRoleEditor, "0011") +
                userLine(kLi, "90", kRoleAdmin, "00000000"));
        m_messages.clear();
    }

    void opensWithTheNamesAndLastUser() {
        // The LastUser key is the only thing that picks Zhang here, and the combo in the standard
        // variant is not editable, so a name can only come from the table.
        WriteIniString(files().settingsPath, "Operation", "LastUser", kZhang);
        LoginSession session;
        TFrmReg reg(session, files());
        open(reg);
        QCOMPARE(reg.windowTitle(), QStringLiteral("操作人员登录"));
        QVERIFY(reg.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(reg.windowFlags() & Qt::WindowStaysOnTopHint);
        auto* edName = child<QComboBox>(reg, "edName");
        QVERIFY(!edName->isEditable());
        QCOMPARE(edName->count(), 2);
        QCOMPARE(edName->currentText(), kZhang);
        QCOMPARE(child<QLabel>(reg, "Label1")->text(), QStringLiteral("登录系统"));
        QCOMPARE(child<QLineEdit>(reg, "edPass")->echoMode(), QLineEdit::Password);
        QVERIFY(!child<QPushButton>(reg, "btnSHutDown")->isEnabled());
    }

    void digitPad_data() {
        // The flag picks the variant, so the same presses check both field lengths: the standard
        // field keeps the first 8 digits of "1234567890", the Tallyra one the first 20 of 23.
        QTest::addColumn<bool>("tallyra");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("each button appends its digit") << false << "0918"
                                                       << "0918";
        QTest::newRow("field stops at 8 digits") << false << "1234567890"
                                                 << "12345678";
        QTest::newRow("statistics program takes 20") << true << "12345678901234567890123"
                                                     << "12345678901234567890";
    }
    void digitPad() {
        QFETCH(bool, tallyra);
        QFETCH(QString, pressed);
        LoginSession session;
        TFrmReg reg(session, files(), tallyra ? LoginVariant::Tallyra : LoginVariant::Standard);
        open(reg);
        pressDigits(reg, pressed);
        QTEST(child<QLineEdit>(reg, "edPass")->text(), "shown");
        // Clear must empty the field whatever its length.
        QTest::mouseClick(child<QPushButton>(reg, "btnClear"), Qt::LeftButton);
        QVERIFY(child<QLineEdit>(reg, "edPass")->text().isEmpty());
    }

    void loginWithThePad() {
        LoginSession session;
        TFrmReg reg(session, files());
        open(reg);
        child<QComboBox>(reg, "edName")->setCurrentText(kZhang);
        // A wrong password keeps the window open with the error text and leaves the session empty.
        pressDigits(reg, "1235");
        QTest::mouseClick(child<QPushButton>(reg, "btnSure"), Qt::LeftButton);
        QVERIFY(reg.isVisible());
        QCOMPARE(child<QLabel>(reg, "Label1")->text(), QStringLiteral("错误,请重新输入"));
        QVERIFY(session.CurrentUser.isEmpty());

        // Without the clear, the next presses would append to whatever the field still holds.
        QTest::mouseClick(child<QPushButton>(reg, "btnClear"), Qt::LeftButton);
        pressDigits(reg, "1234");
        QTest::mouseClick(child<QPushButton>(reg, "btnSure"), Qt::LeftButton);
        QVERIFY(!reg.isVisible());
        QCOMPARE(reg.result(), int(QDialog::Accepted));
        QCOMPARE(session.CurrentUser, kZhang);
        // The stored "0011" comes back padded to eight characters, and a successful login also
        // empties the field and saves the name as LastUser.
        QCOMPARE(session.EditRights, QStringLiteral("00110000"));
        QVERIFY(child<QLineEdit>(reg, "edPass")->text().isEmpty());
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kZhang);
    }

    // Re-login (the locked playout screen): the factory code typed last time is gone.
    void factoryCodeThenRelogin() {
        LoginSession session;
        TFrmReg reg(session, files());
        open(reg);
        // The factory code needs no table entry and makes the session a system administrator.
        pressDigits(reg, kFactoryAccessCode);
        QTest::mouseClick(child<QPushButton>(reg, "btnSure"), Qt::LeftButton);
        QCOMPARE(reg.result(), int(QDialog::Accepted));
        QCOMPARE(session.CurrentUser, kFactoryUserName);
        QVERIFY(session.IsSystemAdmin);

        // The same window is opened again for the lock screen; its field must be empty, so
        // confirming with nothing typed must fail and leave the checker logged out.
        open(reg);
        QVERIFY(child<QLineEdit>(reg, "edPass")->text().isEmpty());
        QTest::mouseClick(child<QPushButton>(reg, "btnSure"), Qt::LeftButton);
        QVERIFY(reg.isVisible());
        QVERIFY(!reg.checker().loggedIn());
    }

    void enterMovesToPasswordThenConfirms() {
        LoginSession session;
        TFrmReg reg(session, files());
        open(reg);
        // Key events reach the focused child only when the window is active, so the test waits for
        // activation before sending Return and Enter.
        reg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&reg));
        auto* edName = child<QComboBox>(reg, "edName");
        auto* edPass = child<QLineEdit>(reg, "edPass");
        edName->setFocus();
        edName->setCurrentText(kLi);
        QTest::keyClick(edName, Qt::Key_Return);
        QVERIFY(edPass->hasFocus());
        QTest::keyClicks(edPass, "90");
        QTest::keyClick(edPass, Qt::Key_Enter);
        QCOMPARE(reg.result(), int(QDialog::Accepted));
        QCOMPARE(session.CurrentUser, kLi);
        // Li is stored with the administrator role, so a keyboard login as Li sets IsSystemAdmin.
        QVERIFY(session.IsSystemAdmin);
    }

    void closingWithoutLoginIsRefused() {
        LoginSession session;
        TFrmReg reg(session, files());
        open(reg);
        // close() and Escape are each refused with the same message, which is why exactly two
        // copies are expected.
        QVERIFY(!reg.close());
        QTest::keyClick(&reg, Qt::Key_Escape);
        QVERIFY(reg.isVisible());
        QCOMPARE(m_messages, QStringList(2, QStringLiteral("对不起，必须正确输入口令才能退出！")));
    }

    void endButtonInTheStatisticsProgram() {
        LoginSession session;
        TFrmReg reg(session, files(), LoginVariant::Tallyra);
        // The shut-down button is disabled by default, so it must be enabled before it can be
        // clicked; pressing it rejects the dialog and asks the program to end without a user.
        reg.setShutDownEnabled(true);
        open(reg);
        QVERIFY(child<QComboBox>(reg, "edName")->isEditable());
        QTest::mouseClick(child<QPushButton>(reg, "btnSHutDown"), Qt::LeftButton);
        QVERIFY(!reg.isVisible());
        QCOMPARE(reg.result(), int(QDialog::Rejected));
        QVERIFY(reg.endRequested());
        QVERIFY(session.CurrentUser.isEmpty());
    }

    void typedNameInTheStatisticsProgram() {
        LoginSession session;
        TFrmReg reg(session, files(), LoginVariant::Tallyra);
        open(reg);
        auto* edName = child<QComboBox>(reg, "edName");
        edName->clearEditText();
        // In the Tallyra variant the name is typed freely, and the factory code still logs in as
        // the factory user whatever name was entered.
        QTest::keyClicks(edName->lineEdit(), "nobody");
        QTest::keyClicks(child<QLineEdit>(reg, "edPass"), kFactoryAccessCode);
        QTest::mouseClick(child<QPushButton>(reg, "btnSure"), Qt::LeftButton);
        QCOMPARE(reg.result(), int(QDialog::Accepted));
        QCOMPARE(session.CurrentUser, kFactoryUserName);
    }

    void usedUpPressesEndTheProgram() {
        LoginSession session;
        TFrmReg reg(session, files());
        open(reg);
        auto* btnSure = child<QPushButton>(reg, "btnSure");
        // Each empty confirm uses one attempt: with a limit of 3, presses 1 and 2 leave the window
        // open and silent, and press 3 shows the message, rejects and requests the end.
        for (int i = 1; i < LoginChecker::kAttemptLimit; ++i)
            btnSure->click();
        QVERIFY(reg.isVisible());
        QVERIFY(m_messages.isEmpty());
        btnSure->click();
        QCOMPARE(m_messages, QStringList(QStringLiteral("对不起，没有找到您的密码。系统即将退出")));
        QVERIFY(!reg.isVisible());
        QVERIFY(reg.endRequested());
        QCOMPARE(reg.result(), int(QDialog::Rejected));
    }
};

// QTEST_MAIN supplies the QApplication the widgets need; the moc include is required because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTFrmReg)
#include "test_tfrmreg.moc"
