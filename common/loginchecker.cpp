/*
 * Runs the login window's checks against a user table and the station's shared settings file.
 * begin() reloads the table, collects the names and the name to preselect, and reads FactoryLogin
 * and LastUser. confirm() then takes one press at a time, fills the borrowed LoginSession on
 * success and writes LastUser back through rememberUser(). Trouble that should not block a login
 * is kept in m_problem instead of being thrown.
 */
#include "common/loginchecker.h"

#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/texthelpers.h"

#include <utility>

namespace kavro {

namespace {
const QString kOperationSection = QStringLiteral("Operation");
const QString kLastUserKey = QStringLiteral("LastUser");
const QString kFactoryLoginKey = QStringLiteral("FactoryLogin");
}  // namespace

bool ReadFactoryLoginEnabled(const QString& settingsPath) {
    const QString value =
        ReadIniString(settingsPath, kOperationSection, kFactoryLoginKey).trimmed();
    // Unset or empty means on; any other value turns it off unless IsYes accepts it.
    return value.isEmpty() || IsYes(value);
}

LoginChecker::LoginChecker(LoginSession& session, LoginFiles files, LoginVariant variant)
    : m_session(session), m_files(std::move(files)), m_variant(variant) {
    m_table.setColCount(kUserColumnCount);
}

int LoginChecker::passwordMaxLength() const {
    return m_variant == LoginVariant::Tallyra ? kTallyraPasswordMaxLength : kPasswordMaxLength;
}

void LoginChecker::begin() {
    m_headline = kLoginHeadline;
    m_attemptsLeft = kAttemptLimit;
    m_loggedIn = false;
    m_problem.clear();

    const UserTableLoad load = LoadUserTable(m_table, m_files.userTablePath);
    if (!load.error.isEmpty()) {
        m_problem = QStringLiteral("用户表无法读取：") + load.error;
    } else if (load.invalidBytes > 0) {
        m_problem = QStringLiteral("用户表中有 %1 处无法识别的字符").arg(load.invalidBytes);
    }

    m_names.clear();
    // Row 0 is skipped, so names start at table row 1 and keep file order.
    for (int r = 1; r < m_table.rowCount(); ++r)
        m_names.append(m_table.cell(kUserColName, r));

    m_factoryLogin = ReadFactoryLoginEnabled(m_files.settingsPath);
    const QString lastUser = ReadIniString(m_files.settingsPath, kOperationSection, kLastUserKey);
    // indexOf gives -1 when LastUser is not listed; then the last name is taken, and with no names
    // the result stays -1 (0 - 1).
    m_preselected = static_cast<int>(m_names.indexOf(lastUser));
    if (m_preselected < 0)
        m_preselected = static_cast<int>(m_names.size()) - 1;
}

LoginChecker::Result LoginChecker::confirm(const QString& name, const QString& password) {
    // The press is counted before checking, so a successful press also uses one; a failing press
    // that brings the count to 0 ends the program.
    --m_attemptsLeft;
    Result result = Result::Refused;

    // The factory code is checked first and with any name, so it wins over a table user who has
    // the same password.
    if (m_factoryLogin && password == kFactoryAccessCode) {
        m_session.CurrentUser = kFactoryUserName;
        m_session.CurrentRole = kRoleAdmin;
        m_session.IsSystemAdmin = true;
        m_session.EditRights = m_variant == LoginVariant::Tallyra ? QString() : NoEditRights();
        m_loggedIn = true;
        result = Result::LoggedIn;
    } else {
        for (int r = 1; r < m_table.rowCount(); ++r) {
            if (name != m_table.cell(kUserColName, r))
                continue;
            // A mismatch moves on to the next row, so rows that share a name are each tried; the
            // first whose password matches sets the role and rights.
            if (password != UnscrambleUserCell(m_table.cell(kUserColPassword, r)))
                continue;
            m_session.CurrentUser = name;
            m_session.CurrentRole = UnscrambleUserCell(m_table.cell(kUserColRole, r));
            m_session.IsSystemAdmin = m_session.CurrentRole == kRoleAdmin;
            m_session.EditRights = m_variant == LoginVariant::Tallyra
                                       ? QString()
                                       : EditRightsFromStored(m_table.cell(kUserColRights, r));
            m_loggedIn = true;
            result = Result::LoggedIn;
            // The statistics program remembers the user after every press instead.
            if (m_variant == LoginVariant::Standard)
                rememberUser();
            break;
        }
    }

    // This runs after failed presses as well, and then rewrites whatever user the session already
    // holds; it does nothing while that user is empty.
    if (m_variant == LoginVariant::Tallyra)
        rememberUser();

    if (result == Result::LoggedIn)
        return result;
    m_headline = kLoginErrorText;
    return m_attemptsLeft <= 0 ? Result::ExitProgram : Result::Refused;
}

void LoginChecker::rememberUser() {
    // An empty name would only erase the user the other programs remember (the statistics
    // program writes after failed presses too, before anyone has logged in).
    if (m_session.CurrentUser.isEmpty())
        return;
    try {
        WriteIniString(m_files.settingsPath, kOperationSection, kLastUserKey,
                       m_session.CurrentUser);
    } catch (const FileError& e) {
        // The login stands; only the preselection of the next showing is lost.
        m_problem = QStringLiteral("无法保存上次登录人员：") + e.message();
    }
}

}  // namespace kavro
