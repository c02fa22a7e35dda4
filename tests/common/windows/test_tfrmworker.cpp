// The user management window driven offscreen: selecting, adding, changing, deleting, the
// password field's key rules, the browse/edit states and the grid's colours.

#include "common/loginchecker.h"
#include "common/textcodec.h"
#include "common/usergriddrawing.h"
#include "common/windows/tfrmworker.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Zhang and Li are the two users init() writes to the table.
const QString kZhang = QStringLiteral("张三");
const QString kLi = QStringLiteral("李四");
const QString kWang = QStringLiteral("王五");

// Same line layout as the table file, so deleteAsksFirst can compare the rewritten file byte for
// byte against it.
QByteArray userLine(const QString& name, const QString& password, const QString& role,
                    const QString& rights) {
    return toGbk(name + "^^" + ScrambleUserCell(password) + "^^" + ScrambleUserCell(role) + "^^" +
                 rights + "^^\r\n");
}

// An unreadable file gives an empty array, so a missing table and an empty table compare equal
// here.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A session logged in as Li with the administrator role and IsSystemAdmin set;
// disabledForNonAdministrators shows the window locking its editing group without these.
LoginSession admin() {
    LoginSession s;
    s.CurrentUser = kLi;
    s.CurrentRole = kRoleAdmin;
    s.IsSystemAdmin = true;
    return s;
}

}  // namespace

class TestTFrmWorker : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LoginSession m_admin = admin();
    QString path() const { return UserTablePath(m_dir.path()); }

    template <typename T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static void click(QWidget& w, const char* button) {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }
    // Clicks the centre of column 0 through the viewport, so the selection goes through the grid's
    // own mouse handling as a user's click would.
    static void clickRow(QWidget& w, int viewRow) {
        auto* grid = child<QTableWidget>(w, "sgWorker");
        const QRect cell = grid->visualRect(grid->model()->index(viewRow, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Keeps the given order and drops disabled names, so one QCOMPARE against an ordered list
    // checks exactly which controls are on; a control inside a disabled parent also counts as off.
    static QStringList enabledOf(QWidget& w, const QStringList& names) {
        QStringList on;
        for (const QString& n : names) {
            if (child<QWidget>(w, qPrintable(n))->isEnabled())
                on << n;
        }
        return on;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path() + "/Data");
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Zhang's rights are only three characters, "101", so the channel list must show channels
        // 1 and 3 checked and treat the missing characters as unchecked.
        f.write(userLine(kZhang, "1234", kRoleEditor, "101") +
                userLine(kLi, "90", kRoleAdmin, "00000000"));
    }

    void showsTheTableAndTheFirstUser() {
        TFrmWorker w(m_admin, path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("系统使用人员登记"));
        QCOMPARE(child<QGroupBox>(w, "groupBox")->title(), QStringLiteral(" 操作人员登记修改 "));
        auto* grid = child<QTableWidget>(w, "sgWorker");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("允许编辑节目频道"));
        QCOMPARE(child<QLineEdit>(w, "edName")->text(), kZhang);
        // For an administrator the label shows the selected user's password in plain text.
        QCOMPARE(child<QLabel>(w, "lbPass")->text(), QStringLiteral("1234"));
        QCOMPARE(child<QComboBox>(w, "cbManager")->currentText(), kRoleEditor);
        auto* channels = child<QListWidget>(w, "chkPass");
        QCOMPARE(channels->count(), 8);
        QCOMPARE(channels->item(7)->text(), QStringLiteral("08频道"));
        QCOMPARE(channels->item(0)->checkState(), Qt::Checked);
        QCOMPARE(channels->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(channels->item(2)->checkState(), Qt::Checked);

        // Selecting another row reloads the name, role and channel boxes from that row.
        clickRow(w, 1);
        QCOMPARE(child<QLineEdit>(w, "edName")->text(), kLi);
        QCOMPARE(child<QComboBox>(w, "cbManager")->currentText(), kRoleAdmin);
        QCOMPARE(channels->item(0)->checkState(), Qt::Unchecked);
    }

    void browseAndEditStates() {
        TFrmWorker w(m_admin, path());
        w.show();
        // Browse mode enables the grid and the four action buttons; Mend swaps this for the
        // editing controls, and No swaps it back.
        const QStringList all = {"sgWorker", "btnMend",   "btnAdd", "btnDel", "edName",
                                 "edPass",   "cbManager", "btnYes", "btnNo",  "chkPass"};
        const QStringList browse = {"sgWorker", "btnMend", "btnAdd", "btnDel"};
        QCOMPARE(enabledOf(w, all), browse);
        click(w, "btnMend");
        QCOMPARE(enabledOf(w, all),
                 QStringList({"edName", "edPass", "cbManager", "btnYes", "btnNo", "chkPass"}));
        // The channel list follows the role.
        child<QComboBox>(w, "cbManager")->setCurrentText(kRoleAuditor);
        QVERIFY(!child<QListWidget>(w, "chkPass")->isEnabled());
        child<QComboBox>(w, "cbManager")->setCurrentText(kRoleEditor);
        QVERIFY(child<QListWidget>(w, "chkPass")->isEnabled());
        click(w, "btnNo");
        QCOMPARE(enabledOf(w, all), browse);
    }

    void passwordFieldTakesDigitsOnly() {
        TFrmWorker w(m_admin, path());
        w.show();
        click(w, "btnAdd");
        auto* edPass = child<QLineEdit>(w, "edPass");
        // Letters, spaces and dots are dropped and Backspace is ignored, so "1a2 3." leaves "123";
        // then "4567890" is cut to 8 digits, "12345678", which the label mirrors.
        QTest::keyClicks(edPass, "1a2 3.");
        QCOMPARE(edPass->text(), QStringLiteral("123"));
        QTest::keyClick(edPass, Qt::Key_Backspace);
        QCOMPARE(edPass->text(), QStringLiteral("123"));
        QTest::keyClicks(edPass, "4567890");
        QCOMPARE(edPass->text(), QStringLiteral("12345678"));
        QCOMPARE(child<QLabel>(w, "lbPass")->text(), QStringLiteral("12345678"));
        QCOMPARE(child<QLineEdit>(w, "edName")->maxLength(), 10);
    }

    // Add through the window, then log in with what it wrote.
    void addedUserLogsIn() {
        TFrmWorker w(m_admin, path());
        w.show();
        click(w, "btnAdd");
        // A new user starts with the editor role.
        QCOMPARE(child<QComboBox>(w, "cbManager")->currentText(), kRoleEditor);
        // The name is typed with spaces around it, yet logging in as "wang5" later succeeds.
        QTest::keyClicks(child<QLineEdit>(w, "edName"), " wang5 ");
        QTest::keyClicks(child<QLineEdit>(w, "edPass"), "777");
        child<QListWidget>(w, "chkPass")->item(1)->setCheckState(Qt::Checked);
        // Checking channels 2 and 8 (items 1 and 7) yields rights "01000001": item i sets
        // character i.
        child<QListWidget>(w, "chkPass")->item(7)->setCheckState(Qt::Checked);
        click(w, "btnYes");
        QCOMPARE(child<QTableWidget>(w, "sgWorker")->rowCount(), 3);
        // The saved user becomes the third row and the current one, and the window is back in
        // browse mode.
        QCOMPARE(child<QTableWidget>(w, "sgWorker")->currentRow(), 2);
        QVERIFY(child<QPushButton>(w, "btnAdd")->isEnabled());
        click(w, "btnExit");
        QVERIFY(!w.isVisible());

        LoginSession session;
        // The checker reads the file the window wrote; Kavro.INI need not exist yet for this
        // check.
        LoginChecker checker(session, {path(), m_dir.filePath("Kavro.INI")});
        checker.begin();
        QCOMPARE(checker.confirm("wang5", "777"), LoginChecker::Result::LoggedIn);
        QCOMPARE(session.EditRights, QStringLiteral("01000001"));
        QCOMPARE(session.CurrentRole, kRoleEditor);
    }

    void duplicateAddShowsTheReasonInTheDisplay() {
        const QByteArray before = readBytes(path());
        TFrmWorker w(m_admin, path());
        w.show();
        click(w, "btnAdd");
        // Typed the way an input method commits Chinese text.
        QInputMethodEvent commit;
        commit.setCommitString(kZhang);
        QApplication::sendEvent(child<QLineEdit>(w, "edName"), &commit);
        click(w, "btnYes");
        QCOMPARE(child<QLabel>(w, "lbPass")->text(), QStringLiteral("必须输入不同的操作人员姓名"));
        QCOMPARE(child<QTableWidget>(w, "sgWorker")->rowCount(), 2);
        // A rejected duplicate puts the reason in the password label, adds no row and leaves the
        // file unchanged byte for byte.
        QCOMPARE(readBytes(path()), before);
    }

    void deleteAsksFirst() {
        TFrmWorker w(m_admin, path());
        QStringList asked;
        bool answer = false;
        // Replaces the dialog with a lambda that records the question and returns the current
        // answer, so the same click path can be refused and then accepted.
        w.askConfirm = [&](const QString& title, const QString& text) {
            asked << title + "|" + text;
            return answer;
        };
        w.show();
        const QByteArray before = readBytes(path());
        click(w, "btnDel");
        QCOMPARE(asked, QStringList(QStringLiteral("确认删除|警告：删除后不能恢复！")));
        QCOMPARE(readBytes(path()), before);
        answer = true;
        click(w, "btnDel");
        // The deletion removes the current row, Zhang's; the table then holds only Li's line and
        // the form moves to Li.
        QCOMPARE(readBytes(path()), userLine(kLi, "90", kRoleAdmin, "00000000"));
        QCOMPARE(child<QLineEdit>(w, "edName")->text(), kLi);
        click(w, "btnDel");
        // Deleting the last user leaves one empty record in the file and one row in the grid.
        QCOMPARE(readBytes(path()), QByteArray("^^^^^^^^\r\n"));
        QCOMPARE(child<QTableWidget>(w, "sgWorker")->rowCount(), 1);
    }

    void disabledForNonAdministrators() {
        LoginSession editor;
        editor.CurrentUser = kZhang;
        editor.CurrentRole = kRoleEditor;
        TFrmWorker w(editor, path());
        w.show();
        // Without administrator rights the editing group is disabled and no password appears,
        // while Exit stays usable.
        QVERIFY(!child<QGroupBox>(w, "groupBox")->isEnabled());
        QVERIFY(child<QPushButton>(w, "btnExit")->isEnabled());
        QVERIFY(child<QLabel>(w, "lbPass")->text().isEmpty());
    }

    void rowColours_data() {
        QTest::addColumn<int>("gridRow");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("colour");
        const QColor base(210, 230, 255);
        QTest::newRow("selected row green") << 1 << true << QColor(0, 128, 0);
        // Each channel of the base colour is divided and truncated: 210/1.05 = 200, 230/1.05 ≈
        // 219.05 → 219, 255/1.05 ≈ 242.9 → 242; for even rows 210/1.15 ≈ 182.6 → 182, 230/1.15 =
        // 200, 255/1.15 ≈ 221.7 → 221.
        QTest::newRow("odd row / 1.05") << 1 << false << QColor(200, 219, 242);
        QTest::newRow("even row / 1.15") << 2 << false << QColor(182, 200, 221);
    }
    void rowColours() {
        QFETCH(int, gridRow);
        QFETCH(bool, selected);
        QTEST(UserGridRowColour(gridRow, selected, QColor(210, 230, 255)), "colour");
    }

    void gridPaintsTheRules() {
        TFrmWorker w(m_admin, path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Columns 1 and 2 are masked with seven stars whatever their length, while column 0 shows
        // the name as stored.
        QCOMPARE(UserGridCellText(1, "0A0908"), QStringLiteral("*******"));
        QCOMPARE(UserGridCellText(2, "ABCD"), QStringLiteral("*******"));
        QCOMPARE(UserGridCellText(0, kZhang), kZhang);
        auto* grid = child<QTableWidget>(w, "sgWorker");
        const QImage image = grid->viewport()->grab().toImage();
        // Bottom-left corner of each row's last cell: below the text, clear of grid lines.
        auto cornerOf = [&](int viewRow) {
            const QRect r = grid->visualRect(grid->model()->index(viewRow, 3));
            return image.pixelColor(r.left() + 1, r.bottom() - 2);
        };
        // View row 0 is the current row, so it is painted green; view row 1 is expected in the
        // colour for grid row 2 on the grid's base colour.
        QCOMPARE(cornerOf(0), QColor(0, 128, 0));
        QCOMPARE(cornerOf(1), UserGridRowColour(2, false, grid->palette().color(QPalette::Base)));
    }
};

// QTEST_MAIN supplies the QApplication; the moc include is needed for the Q_OBJECT class declared
// in this .cpp.
QTEST_MAIN(TestTFrmWorker)
#include "test_tfrmworker.moc"
