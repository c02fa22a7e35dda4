// The user management rules, on real User.dat files in a temporary station folder, and the
// login reading back what the management wrote.

#include "common/loginchecker.h"
#include "common/textcodec.h"
#include "common/userfixtures.h"
#include "common/usermanager.h"
#include "common/usertable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Returns the whole file, or empty bytes when it cannot be opened, so a missing file compares
// equal to an empty one.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using test::userLine;
using test::writeBytes;

// Adds one user through the same steps the window takes.
bool addUser(UserManager& m, const QString& name, const QString& password, int roleIndex,
             const QList<int>& channels = {}) {
    // add() starts a new row in editing state, and the setters fill it in. save() either writes
    // the file or fails, and the helper returns its result.
    m.add();
    m.setName(name);
    m.setPassword(password);
    m.setRoleIndex(roleIndex);
    // Channels are numbered from 0 and map to the eight rights positions, so {1, 7} becomes
    // "01000001" for an editor.
    for (int c : channels)
        m.setChannel(c, true);
    return m.save();
}

const QString kZhang = QStringLiteral("张三");
const QString kLi = QStringLiteral("李四");
const QString kWang = QStringLiteral("王五");

// The factory administrator's session, under which the manager is enabled and shows passwords.
LoginSession adminSession() {
    LoginSession s;
    s.CurrentUser = kFactoryUserName;
    s.CurrentRole = kRoleAdmin;
    s.IsSystemAdmin = true;
    return s;
}

}  // namespace

class TestUserManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LoginSession m_admin = adminSession();
    // The table file's location inside the temporary station folder, as UserTablePath derives it
    // from that folder.
    QString path() const { return UserTablePath(m_dir.path()); }
    // Data row 1 is kZhang, an editor with password "1" and rights "10000000". Data row 2 is kLi,
    // an operator with "22" and "00000000".
    void writeTwoUsers() {
        writeBytes(path(), userLine(kZhang, "1", kRoleEditor, "10000000") +
                               userLine(kLi, "22", kRoleOperator, "00000000"));
    }

private slots:
    // Qt calls init before every test function and every data row, so emptying the folder gives
    // each of them a station with no user table.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Row 0 of the table holds column titles, so the first user is data row 1, and the manager
    // opens on it in browse state. roleIndex 1 is the editor role, and the rights "10000000" show
    // as eight flags with only the first set.
    void opensOnTheFirstRow() {
        writeTwoUsers();
        UserManager m(m_admin, path());
        QCOMPARE(m.table().cell(0, 0), QStringLiteral("姓名"));
        QCOMPARE(m.table().cell(3, 0), QStringLiteral("允许编辑节目频道"));
        QCOMPARE(m.currentRow(), 1);
        QCOMPARE(m.fields().name, kZhang);
        QCOMPARE(m.fields().password, QStringLiteral("1"));
        QCOMPARE(m.passwordDisplay(), QStringLiteral("1"));
        QCOMPARE(m.fields().roleIndex, 1);
        QCOMPARE(m.fields().channels,
                 QList<bool>({true, false, false, false, false, false, false, false}));
        QVERIFY(!m.editing());
        m.selectRow(2);
        QCOMPARE(m.fields().name, kLi);
        QCOMPARE(m.passwordDisplay(), QStringLiteral("22"));
    }

    // An operator's session gets a disabled manager that never shows the stored password, either
    // in fields() or in passwordDisplay().
    void passwordsHiddenFromNonAdministrators() {
        writeTwoUsers();
        LoginSession operatorSession;
        operatorSession.CurrentUser = kLi;
        operatorSession.CurrentRole = kRoleOperator;
        UserManager m(operatorSession, path());
        QVERIFY(!m.enabled());
        QVERIFY(m.fields().password.isEmpty());
        QVERIFY(m.passwordDisplay().isEmpty());
    }

    // Which rights string each role stores, whatever the channel list shows.
    void storedRights_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("rights");
        // Only the editor role, index 1, stores the channel checks. Every other role writes eight
        // zeros although channels 1 and 7 were checked.
        QTest::newRow("operator stores no rights") << 0 << "00000000";
        QTest::newRow("editor stores the checks") << 1 << "01000001";
        QTest::newRow("auditor stores no rights") << 2 << "00000000";
        QTest::newRow("administrator stores no rights") << 3 << "00000000";
    }
    void storedRights() {
        QFETCH(int, role);
        UserManager m(m_admin, path());
        QVERIFY(addUser(m, kWang, "7", role, {1, 7}));
        QFETCH(QString, rights);
        QCOMPARE(readBytes(path()), userLine(kWang, "7", UserRoles()[role], rights));
    }

    void addingUsers() {
        UserManager m(m_admin, path());
        // The empty table's only row takes the first user.
        QVERIFY(addUser(m, kZhang, "1", 0));
        // The second add appends, so the file holds two lines and data row 2 is left selected in
        // browse state.
        QVERIFY(addUser(m, kLi, "2", 3));
        QCOMPARE(readBytes(path()), userLine(kZhang, "1", kRoleOperator, "00000000") +
                                        userLine(kLi, "2", kRoleAdmin, "00000000"));
        QCOMPARE(m.currentRow(), 2);
        QVERIFY(!m.editing());
    }

    // add() presets the editor role, so the channel list is enabled, and switching to role 0
    // disables it. The new row counts at once, giving three data rows with the new one selected.
    void addPresetsTheEditorRole() {
        writeTwoUsers();
        UserManager m(m_admin, path());
        m.add();
        QVERIFY(m.editing());
        QCOMPARE(m.fields().roleIndex, UserRoleIndex(kRoleEditor));
        QVERIFY(m.channelsEnabled());
        m.setRoleIndex(0);
        QVERIFY(!m.channelsEnabled());
        QCOMPARE(m.dataRowCount(), 3);
        QCOMPARE(m.currentRow(), 3);
    }

    void refusals_data() {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Names are trimmed before the checks, so " name " collides with the existing name and "
        // " counts as missing. Each refusal message comes back through passwordDisplay().
        QTest::newRow("adding a name that exists") << true << kLi << "5" << kNameTakenText;
        QTest::newRow("adding a name that exists after trimming") << true << " " + kLi + " "
                                                                  << "5" << kNameTakenText;
        QTest::newRow("adding without a name") << true << "  "
                                               << "5" << kNameMissingText;
        QTest::newRow("changing to an empty name") << false << ""
                                                   << "5" << kNameMissingText;
        // Passwords must be digits only and at most 8 long, so "12a" and "123456789" are both
        // refused.
        QTest::newRow("password with letters") << false << kWang << "12a" << kPasswordRuleText;
        QTest::newRow("password longer than 8")
            << false << kWang << "123456789" << kPasswordRuleText;
    }
    // After any refusal the manager leaves editing and the file keeps its exact bytes.
    void refusals() {
        QFETCH(bool, adding);
        QFETCH(QString, name);
        QFETCH(QString, password);
        writeTwoUsers();
        const QByteArray before = readBytes(path());
        UserManager m(m_admin, path());
        if (adding) {
            m.add();
        } else {
            // mend() edits the selected row, here data row 1, so the empty name and bad passwords
            // are checked against an existing user.
            m.mend();
        }
        m.setName(name);
        m.setPassword(password);
        QVERIFY(!m.save());
        QTEST(m.passwordDisplay(), "message");
        QVERIFY(!m.editing());
        QCOMPARE(readBytes(path()), before);
        QCOMPARE(m.dataRowCount(), 2);  // the added row was discarded
    }

    // The name-taken check is shown only for adding: changing row 2 to the first user's name is
    // saved, leaving two lines with the same name.
    void renamingToAnExistingNameIsAccepted() {
        writeTwoUsers();
        UserManager m(m_admin, path());
        m.selectRow(2);
        m.mend();
        m.setName(kZhang);
        QVERIFY(m.save());
        QCOMPARE(readBytes(path()), userLine(kZhang, "1", kRoleEditor, "10000000") +
                                        userLine(kZhang, "22", kRoleOperator, "00000000"));
    }

    // A role text outside the list gives roleIndex -1. Saving a change writes that role text back
    // unchanged but stores "00000000" in place of "11111111".
    void changingKeepsAnUnknownRole() {
        writeBytes(path(), userLine(kZhang, "1", QStringLiteral("值班长"), "11111111"));
        UserManager m(m_admin, path());
        QCOMPARE(m.fields().roleIndex, -1);
        m.mend();
        m.setPassword("99");
        QVERIFY(m.save());
        QCOMPARE(readBytes(path()), userLine(kZhang, "99", QStringLiteral("值班长"), "00000000"));
    }

    // A first user without a password must not be taken for the empty table and overwritten.
    void addingNeverOverwritesAUserWithoutPassword() {
        // The only user has an empty password, yet the new user is appended after it rather than
        // written over it.
        writeBytes(path(), userLine(kZhang, "", kRoleOperator, "00000000"));
        UserManager m(m_admin, path());
        QVERIFY(addUser(m, kLi, "2", 0));
        QCOMPARE(readBytes(path()), userLine(kZhang, "", kRoleOperator, "00000000") +
                                        userLine(kLi, "2", kRoleOperator, "00000000"));
    }

    void cancelDiscardsTheEdit() {
        writeTwoUsers();
        const QByteArray before = readBytes(path());
        UserManager m(m_admin, path());
        m.add();
        m.setName(kWang);
        m.cancel();
        QVERIFY(!m.editing());
        QCOMPARE(m.dataRowCount(), 2);
        QCOMPARE(readBytes(path()), before);
        QVERIFY(m.fields().name != kWang);
    }

    void deleting_data() {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("selectedAfter");
        // Deleting the only user leaves a line of empty fields ending in CRLF, not an empty file.
        // After deleting row r the selection stays at r, unless r was the last row, when it moves
        // up one.
        const QByteArray a = userLine(kZhang, "1", kRoleOperator, "00000000");
        const QByteArray b = userLine(kLi, "2", kRoleOperator, "00000000");
        const QByteArray c = userLine(kWang, "3", kRoleOperator, "00000000");
        QTest::newRow("only user leaves one empty line")
            << 1 << 1 << QByteArray("^^^^^^^^\r\n") << 1;
        QTest::newRow("first of three") << 3 << 1 << b + c << 1;
        QTest::newRow("middle of three") << 3 << 2 << a + c << 2;
        QTest::newRow("last of three selects the one above") << 3 << 3 << a + b << 2;
    }
    void deleting() {
        QFETCH(int, users);
        QFETCH(int, row);
        const QByteArray a = userLine(kZhang, "1", kRoleOperator, "00000000");
        const QByteArray rest = userLine(kLi, "2", kRoleOperator, "00000000") +
                                userLine(kWang, "3", kRoleOperator, "00000000");
        // One user writes only a, and three write a, b and c in that order, so rows 1 to 3 are a,
        // b and c.
        writeBytes(path(), users == 1 ? a : a + rest);
        UserManager m(m_admin, path());
        m.selectRow(row);
        QVERIFY(m.deleteSelected());
        QTEST(readBytes(path()), "file");
        QTEST(m.currentRow(), "selectedAfter");
    }

    void saveFailureKeepsTheEdit() {
        // A plain file named blocker stands where the table's folder would be, so writing
        // blocker/User.dat fails.
        writeBytes(m_dir.filePath("blocker"), "a file where the folder should be");
        UserManager m(m_admin, m_dir.filePath("blocker/User.dat"));
        m.add();
        m.setName(kWang);
        m.setPassword("5");
        // Unlike a refusal, a failed write keeps editing and the typed fields so saving can be
        // tried again, and passwordDisplay carries a fixed failure prefix.
        QVERIFY(!m.save());
        QVERIFY(m.editing());
        QVERIFY(m.passwordDisplay().startsWith(QStringLiteral("保存失败")));
        QCOMPARE(m.fields().name, kWang);
        QVERIFY(!m.deleteSelected());  // not while editing
    }

    // Outside editing setPassword is ignored, while during editing the typed password is shown to
    // the administrator.
    void passwordTypingIsShownToTheAdministrator() {
        UserManager m(m_admin, path());
        m.setPassword("5");  // browse state: ignored
        QVERIFY(m.passwordDisplay().isEmpty());
        m.mend();
        m.setPassword("56");
        QCOMPARE(m.passwordDisplay(), QStringLiteral("56"));
    }

    // What the management writes, the login reads: names, passwords, roles and rights.
    void managementThenLogin() {
        {
            // The block ends the manager before the login check starts, so the login sees only
            // what save() wrote to the file.
            UserManager m(m_admin, path());
            // Channels 0 and 2 give the editor rights "10100000", which the session shows after
            // login.
            QVERIFY(addUser(m, kZhang, "12345678", 1, {0, 2}));
            QVERIFY(addUser(m, kLi, "0", 3));
            QVERIFY(addUser(m, kWang, "", 2));
            // Row 1 is kZhang. Its password is changed, so the original "12345678" must be refused
            // below.
            m.selectRow(1);
            m.mend();
            m.setPassword("87654321");
            QVERIFY(m.save());
        }
        LoginSession session;
        // The second path names a settings file in the same folder, which is not created here.
        LoginChecker checker(session, {path(), m_dir.filePath("Kavro.INI")});
        checker.begin();
        QCOMPARE(checker.names(), QStringList({kZhang, kLi, kWang}));
        QCOMPARE(checker.confirm(kZhang, "12345678"), LoginChecker::Result::Refused);
        QCOMPARE(checker.confirm(kZhang, "87654321"), LoginChecker::Result::LoggedIn);
        QCOMPARE(session.CurrentRole, kRoleEditor);
        QCOMPARE(session.EditRights, QStringLiteral("10100000"));
        checker.begin();
        // After kZhang's login, the next begin() preselects index 0, kZhang's place in names().
        QCOMPARE(checker.preselectedIndex(), 0);
        QCOMPARE(checker.confirm(kLi, "0"), LoginChecker::Result::LoggedIn);
        // Role index 3 is the administrator role, so this login marks the session as system
        // administrator.
        QVERIFY(session.IsSystemAdmin);
        checker.begin();
        // The empty password stored by the manager is accepted with empty input, and the auditor
        // role has the rights "00000000".
        QCOMPARE(checker.confirm(kWang, ""), LoginChecker::Result::LoggedIn);
        QCOMPARE(session.CurrentRole, kRoleAuditor);
        QCOMPARE(session.EditRights, QStringLiteral("00000000"));
    }
};

QTEST_GUILESS_MAIN(TestUserManager)
#include "test_usermanager.moc"
