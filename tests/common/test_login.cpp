// The login checks against real user tables and settings files in a temporary station folder.

#include "common/inifile.h"
#include "common/loginchecker.h"
#include "common/loginprompt.h"
#include "common/textcodec.h"
#include "common/userfixtures.h"
#include "common/usertable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

using test::userLine;
using test::writeBytes;

// Two user names used across rows; confirm compares the typed name with the table exactly, so
// these must come back from the table unchanged.
const QString kZhang = QStringLiteral("张三");
const QString kLi = QStringLiteral("李四");

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both paths live in the temporary folder: the user table where UserTablePath puts it, and
    // Kavro.INI beside it. Each call builds a fresh copy, so a test that changes one copy leaves
    // later calls alone.
    LoginFiles files() const {
        return {UserTablePath(m_dir.path()), m_dir.filePath(QStringLiteral("Kavro.INI"))};
    }

private slots:
    // Removes and recreates the folder before every slot and row, so no table or settings file
    // from an earlier run is seen.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // The key byte and the scrambling are fixed: tables written by earlier installations must
    // stay readable. "123" XOR 0x3B is 0A 09 08.
    void scramblingIsStable() {
        QCOMPARE(ScrambleUserCell(QStringLiteral("123")), QStringLiteral("0A0908"));
        QCOMPARE(UnscrambleUserCell(QStringLiteral("0A0908")), QStringLiteral("123"));
        // Any text, the admin role name included, must come back unchanged from a scramble
        // followed by an unscramble.
        QCOMPARE(UnscrambleUserCell(ScrambleUserCell(kRoleAdmin)), kRoleAdmin);
    }

    // Each row writes the table and settings bytes, presses confirm once with name and password,
    // and gives the outcome and the four session values expected. An empty settings column writes
    // no settings file, and the factory code then works.
    void confirm_data() {
        QTest::addColumn<QByteArray>("table");  // User.dat bytes; empty: no file
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("rights");

        // Each userLine is one table row of name, password, role and rights. Zhang is an editor
        // with rights 11000000, and Li is the administrator.
        const QByteArray two = userLine(kZhang, "123", kRoleEditor, "11000000") +
                               userLine(kLi, "4567", kRoleAdmin, "00000000");
        QTest::newRow("right password") << two << QByteArray() << kZhang << "123" << true << kZhang
                                        << kRoleEditor << false << "11000000";
        QTest::newRow("administrator") << two << QByteArray() << kLi << "4567" << true << kLi
                                       << kRoleAdmin << true << "00000000";
        QTest::newRow("wrong password") << two << QByteArray() << kZhang << "124" << false
                                        << QString() << QString() << false << QString();
        QTest::newRow("password of another user")
            << two << QByteArray() << kZhang << "4567" << false << QString() << QString() << false
            << QString();
        // A trailing blank in the typed name is not trimmed away, so the name matches no row.
        QTest::newRow("name compared without trimming")
            << two << QByteArray() << kZhang + " "
            << "123" << false << QString() << QString() << false << QString();
        // The factory access code logs in with any name, even one absent from the table. The
        // session becomes the factory user with the admin role and eight zero rights.
        QTest::newRow("factory code with any name")
            << two << QByteArray() << "nobody" << kFactoryAccessCode << true << kFactoryUserName
            << kRoleAdmin << true << "00000000";
        QTest::newRow("factory code with a missing table")
            << QByteArray() << QByteArray() << QString() << kFactoryAccessCode << true
            << kFactoryUserName << kRoleAdmin << true << "00000000";
        // FactoryLogin=NO in [Operation] turns the factory code off. The next row shows the switch
        // is read regardless of the letter case of section and key, and accepts a lower-case yes.
        QTest::newRow("factory code switched off")
            << two << QByteArray("[Operation]\r\nFactoryLogin=NO\r\n") << kZhang
            << kFactoryAccessCode << false << QString() << QString() << false << QString();
        QTest::newRow("factory switch read as a yes text")
            << two << QByteArray("[OPERATION]\r\nfactorylogin=yes\r\n") << kZhang
            << kFactoryAccessCode << true << kFactoryUserName << kRoleAdmin << true << "00000000";
        // Turning the factory code off stops only the factory login. A table user whose own
        // password equals the code still logs in through the table.
        QTest::newRow("switched-off factory code still opens a user who has it as password")
            << userLine(kZhang, kFactoryAccessCode, kRoleOperator, "")
            << QByteArray("[Operation]\r\nFactoryLogin=NO\r\n") << kZhang << kFactoryAccessCode
            << true << kZhang << kRoleOperator << false << "00000000";
        // A missing table gives one empty row, which an empty name and empty password match. The
        // result is a user with no name or role, no admin flag, and rights padded to eight zeros.
        QTest::newRow("empty table row logs in as nobody")
            << QByteArray() << QByteArray() << QString() << QString() << true << QString()
            << QString() << false << "00000000";
        // Rights shorter than eight digits are padded with zeros on the right, so 101 becomes
        // 10100000. The next row shows longer rights are kept as stored.
        QTest::newRow("short rights padded with zeros")
            << userLine(kZhang, "1", kRoleEditor, "101") << QByteArray() << kZhang << "1" << true
            << kZhang << kRoleEditor << false << "10100000";
        QTest::newRow("long rights kept whole")
            << userLine(kZhang, "1", kRoleEditor, "1010101011") << QByteArray() << kZhang << "1"
            << true << kZhang << kRoleEditor << false << "1010101011";
        // A role text that matches no known role is kept as the role but gives no admin flag, and
        // the stored rights still apply.
        QTest::newRow("role matching none gives no rights of a role")
            << userLine(kZhang, "1", QStringLiteral("值班长"), "11111111") << QByteArray() << kZhang
            << "1" << true << kZhang << QStringLiteral("值班长") << false << "11111111";
        // This row is written by hand, with ^^ between cells. The password cell 0A090 has odd
        // length, so its last character is dropped, and 0A09 unscrambles to 12.
        QTest::newRow("odd-length password cell drops the last character")
            << toGbk(kZhang + "^^0A090^^^^^^\r\n") << QByteArray() << kZhang << "12" << true
            << kZhang << QString() << false << "00000000";
        // ZZ is not a hex pair and reads as byte zero, which XOR 0x3B gives ';'. The password is
        // therefore 1;.
        QTest::newRow("non-hex pair reads as zero")
            << toGbk(kZhang + "^^0AZZ^^^^^^\r\n") << QByteArray() << kZhang << "1;" << true
            << kZhang << QString() << false << "00000000";
        // A row that ends after the password cell still logs in, with an empty role and rights
        // padded to eight zeros.
        QTest::newRow("row with fewer cells")
            << toGbk(kZhang + "^^0A0908^^\r\n") << QByteArray() << kZhang << "123" << true << kZhang
            << QString() << false << "00000000";
        // With two rows of the same name and password, the first row's role is used. The next row
        // shows a same-name row with another password is still reached by its own password.
        QTest::newRow("first matching row wins")
            << userLine(kZhang, "1", kRoleAuditor, "") + userLine(kZhang, "1", kRoleAdmin, "")
            << QByteArray() << kZhang << "1" << true << kZhang << kRoleAuditor << false
            << "00000000";
        QTest::newRow("same name, second password")
            << userLine(kZhang, "1", kRoleAuditor, "") + userLine(kZhang, "2", kRoleAdmin, "")
            << QByteArray() << kZhang << "2" << true << kZhang << kRoleAdmin << true << "00000000";
    }
    // begin must run before confirm. The session is filled only by a successful press, as the
    // refused rows expect empty values.
    void confirm() {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, settings);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, loggedIn);
        if (!table.isEmpty())
            writeBytes(files().userTablePath, table);
        if (!settings.isEmpty())
            writeBytes(files().settingsPath, settings);

        // LoginChecker writes into the session it is given, so the results are read straight from
        // it.
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        const auto result = checker.confirm(name, password);
        QCOMPARE(result == LoginChecker::Result::LoggedIn, loggedIn);
        QCOMPARE(checker.loggedIn(), loggedIn);
        // The headline shows the login heading after a success and the error text after a refusal.
        QCOMPARE(checker.headline(), loggedIn ? kLoginHeadline : kLoginErrorText);
        QTEST(session.CurrentUser, "user");
        QTEST(session.CurrentRole, "role");
        QTEST(session.IsSystemAdmin, "admin");
        QTEST(session.EditRights, "rights");
    }

    // LastUser in [Operation] picks the preselected name while it is still in the table. Otherwise
    // the last name of the list is chosen, here index 1.
    void namesAndPreselection_data() {
        QTest::addColumn<QString>("lastUser");
        QTest::addColumn<int>("preselected");
        QTest::newRow("LastUser listed") << kZhang << 0;
        QTest::newRow("LastUser deleted since selects the last name") << "王五" << 1;
        QTest::newRow("no LastUser selects the last name") << QString() << 1;
    }
    void namesAndPreselection() {
        QFETCH(QString, lastUser);
        writeBytes(files().userTablePath, userLine(kZhang, "1", kRoleOperator, "") +
                                              userLine(kLi, "2", kRoleOperator, ""));
        if (!lastUser.isEmpty())
            WriteIniString(files().settingsPath, "Operation", "LastUser", lastUser);
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        // Names are listed in table order.
        QCOMPARE(checker.names(), QStringList({kZhang, kLi}));
        QTEST(checker.preselectedIndex(), "preselected");
    }

    // A missing table is not reported as a problem. The list holds one empty name, so the prompt
    // still has a row to select.
    void missingTableListsOneEmptyName() {
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        QCOMPARE(checker.names(), QStringList({QString()}));
        QCOMPARE(checker.preselectedIndex(), 0);
        QVERIFY(checker.problem().isEmpty());
    }

    // LastUser is written only after a successful login through a table row. A refused press and
    // the factory login both leave Zhang as written.
    void lastUserWrittenOnlyByTableLogins() {
        writeBytes(files().userTablePath, userLine(kZhang, "1", kRoleOperator, "") +
                                              userLine(kLi, "2", kRoleOperator, ""));
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        checker.confirm(kZhang, "1");
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kZhang);

        checker.begin();
        checker.confirm(kLi, "9");
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kZhang);
        checker.confirm(kLi, kFactoryAccessCode);
        QCOMPARE(session.CurrentUser, kFactoryUserName);
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kZhang);
    }

    // A re-login replaces all four values of the session.
    void reloginReplacesTheWholeSession() {
        // Li has rights 01, which pad to 01000000. mayEditChannel then allows channel 2 but not 1,
        // and channel 9 lies past the eight digits.
        writeBytes(files().userTablePath, userLine(kZhang, "1", kRoleOperator, "") +
                                              userLine(kLi, "2", kRoleEditor, "01"));
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        QCOMPARE(checker.confirm(kLi, kFactoryAccessCode), LoginChecker::Result::LoggedIn);
        QVERIFY(session.IsSystemAdmin);
        // begin logs the checker out, and the next login must clear the admin flag left by the
        // factory login.
        checker.begin();
        QVERIFY(!checker.loggedIn());
        QCOMPARE(checker.confirm(kLi, "2"), LoginChecker::Result::LoggedIn);
        QCOMPARE(session.CurrentUser, kLi);
        QCOMPARE(session.CurrentRole, kRoleEditor);
        QVERIFY(!session.IsSystemAdmin);
        QCOMPARE(session.EditRights, QStringLiteral("01000000"));
        QVERIFY(session.mayEditChannel(2));
        QVERIFY(!session.mayEditChannel(1));
        QVERIFY(!session.mayEditChannel(9));
    }

    // Each showing reloads the table: a user added by another program logs in next time.
    void eachShowingReloadsTheTable() {
        // begin reads the table again each time; the same checker refuses, then accepts once the
        // row exists.
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        QCOMPARE(checker.confirm(kZhang, "1"), LoginChecker::Result::Refused);
        writeBytes(files().userTablePath, userLine(kZhang, "1", kRoleOperator, ""));
        checker.begin();
        QCOMPARE(checker.headline(), kLoginHeadline);
        QCOMPARE(checker.confirm(kZhang, "1"), LoginChecker::Result::LoggedIn);
    }

    // kAttemptLimit - 1 refused presses leave one attempt. The last refused press returns
    // ExitProgram instead of Refused.
    void attemptLimitEndsTheProgram() {
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        for (int i = 1; i < LoginChecker::kAttemptLimit; ++i) {
            if (checker.confirm("x", "9") != LoginChecker::Result::Refused)
                QFAIL(qPrintable(QString("press %1 ended early").arg(i)));
        }
        QCOMPARE(checker.attemptsLeft(), 1);
        QCOMPARE(checker.confirm("x", "9"), LoginChecker::Result::ExitProgram);

        // A new showing starts a new count, and a right last press still logs in.
        checker.begin();
        // begin resets the count to kAttemptLimit.
        QCOMPARE(checker.attemptsLeft(), LoginChecker::kAttemptLimit);
        for (int i = 1; i < LoginChecker::kAttemptLimit; ++i)
            checker.confirm("x", "9");
        QCOMPARE(checker.confirm("x", kFactoryAccessCode), LoginChecker::Result::LoggedIn);
    }

    // Damaged tables of several kinds. Reading them must still give at least one name and let the
    // factory code in. The last row passes its length because it holds a zero byte.
    void damagedFilesNeverStopTheFactoryCode_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::newRow("bytes that are not GBK") << QByteArray("\xFF\xFE\x81^^zz^^\x80^^\r\n");
        QTest::newRow("separators only") << QByteArray("^^^^^^^^^^^^^^^^^^^^\r\n^\r\n");
        QTest::newRow("no separators") << QByteArray("just text\r\n\r\n\r\n");
        QTest::newRow("binary noise") << QByteArray("\x00\x01\x02\r\r\n\n\x1A", 9);
    }
    void damagedFilesNeverStopTheFactoryCode() {
        QFETCH(QByteArray, table);
        writeBytes(files().userTablePath, table);
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        QVERIFY(!checker.names().isEmpty());
        QCOMPARE(checker.confirm(checker.names().last(), kFactoryAccessCode),
                 LoginChecker::Result::LoggedIn);
    }

    // The undecodable leading byte becomes U+FFFD before the name. The row still logs in with
    // password 1, which is 0A unscrambled, and problem() reports the bad bytes.
    void undecodableNameStillLogsInAndIsReported() {
        writeBytes(files().userTablePath,
                   QByteArray("\xFF") + toGbk(QStringLiteral("王^^0A^^^^^^\r\n")));
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        QVERIFY(!checker.problem().isEmpty());
        QCOMPARE(checker.confirm(checker.names().first(), "1"), LoginChecker::Result::LoggedIn);
        QCOMPARE(session.CurrentUser, QStringLiteral("\uFFFD王"));
    }

    void unreadableTableStillAllowsTheFactoryCode() {
        // A folder at the table's path makes the table unreadable. The checker falls back to one
        // empty name, as with a missing table.
        QDir().mkpath(files().userTablePath);  // a folder where the file should be
        LoginSession session;
        LoginChecker checker(session, files());
        checker.begin();
        QCOMPARE(checker.names(), QStringList({QString()}));
        QCOMPARE(checker.confirm(QString(), kFactoryAccessCode), LoginChecker::Result::LoggedIn);
    }

    // The settings path runs through a file used as a folder, so writing LastUser fails. The login
    // still succeeds, and the failure is only reported through problem().
    void lastUserWriteFailureKeepsTheLogin() {
        writeBytes(files().userTablePath, userLine(kZhang, "1", kRoleOperator, ""));
        LoginFiles f = files();
        f.settingsPath = m_dir.filePath("no-such-folder/sub/Kavro.INI");
        writeBytes(m_dir.filePath("no-such-folder"), "a file, not a folder");
        LoginSession session;
        LoginChecker checker(session, f);
        checker.begin();
        QCOMPARE(checker.confirm(kZhang, "1"), LoginChecker::Result::LoggedIn);
        QCOMPARE(session.CurrentUser, kZhang);
        QVERIFY(!checker.problem().isEmpty());
    }

    // The Tallyra variant accepts 20-character passwords and writes LastUser after logins, the
    // factory login included. It gives no edit rights: the table's rights 1 never reach the
    // session.
    void tallyraVariant() {
        writeBytes(files().userTablePath,
                   userLine(kZhang, "12345678901234567890", kRoleAdmin, "1"));
        WriteIniString(files().settingsPath, "Operation", "LastUser", kLi);
        LoginSession session;
        LoginChecker checker(session, files(), LoginVariant::Tallyra);
        QCOMPARE(checker.passwordMaxLength(), 20);
        checker.begin();
        // A failed press before any login must not erase the remembered user.
        checker.confirm(kZhang, "1");
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kLi);
        QCOMPARE(checker.confirm(kZhang, "12345678901234567890"), LoginChecker::Result::LoggedIn);
        QVERIFY(session.IsSystemAdmin);
        QVERIFY(session.EditRights.isEmpty());
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kZhang);
        // Every press writes the user of that moment, the factory login included.
        checker.begin();
        checker.confirm(kZhang, kFactoryAccessCode);
        QCOMPARE(ReadIniString(files().settingsPath, "Operation", "LastUser"), kFactoryUserName);
        QVERIFY(session.EditRights.isEmpty());
    }

    // UserTablePath finds a file that exists under another letter case, such as DATA/USER.DAT.
    // With no file in any case, it gives Data/User.dat.
    void userTablePathFindsAnotherLetterCase() {
        writeBytes(m_dir.filePath("DATA/USER.DAT"), userLine(kZhang, "1", kRoleOperator, ""));
        QCOMPARE(UserTablePath(m_dir.path()), m_dir.filePath("DATA/USER.DAT"));
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        QCOMPARE(UserTablePath(m_dir.path()), m_dir.filePath("Data/User.dat"));
    }

    // A login is due only when nobody is logged in, the password check is on, no login window is
    // showing and the program is not headless. Each row after the first turns one of these off.
    void loginPromptRules_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<bool>("needPassWord");
        QTest::addColumn<bool>("due");
        QTest::newRow("nobody logged in") << QString() << false << false << true << true;
        QTest::newRow("password check off") << QString() << false << false << false << false;
        QTest::newRow("login window already showing")
            << QString() << false << true << true << false;
        QTest::newRow("user logged in") << kZhang << false << false << true << false;
        QTest::newRow("headless never asks") << QString() << true << false << true << false;
    }
    void loginPromptRules() {
        QFETCH(QString, user);
        QFETCH(bool, headless);
        QFETCH(bool, showing);
        QFETCH(bool, needPassWord);
        LoginSession session;
        session.CurrentUser = user;
        LoginPromptRules rules(session, headless);
        QTEST(rules.isLoginDue(showing, needPassWord), "due");
    }

    // An empty-name login counts as nobody: the next housekeeping tick asks again, and only an
    // administrator gets the password switch and the user management.
    void emptyNameLoginIsAskedAgain() {
        LoginSession session;
        LoginChecker checker(session, files());
        LoginPromptRules rules(session, false);
        checker.begin();
        QCOMPARE(checker.confirm(QString(), QString()), LoginChecker::Result::LoggedIn);
        QVERIFY(rules.isLoginDue(false, true));
        QVERIFY(!rules.workerAllowed());
        checker.begin();
        // The factory login makes the session an administrator, so the prompt is no longer due and
        // the worker is allowed.
        checker.confirm(QString(), kFactoryAccessCode);
        QVERIFY(!rules.isLoginDue(false, true));
        QVERIFY(rules.workerAllowed());
        QVERIFY(rules.needPassWordEditable());
        // userLabel shows the current user's name, here the factory user.
        QCOMPARE(rules.userLabel(), kFactoryUserName);
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "test_login.moc"
