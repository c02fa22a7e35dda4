#pragma once
// The behaviour behind the login window: at each showing it reloads the user table and the
// station's login settings; each confirm press checks the factory access code and then the
// name and password against the table, counts the press, and on success fills the session.
// No widgets. Main thread only.

#include "common/gridtable.h"
#include "common/usertable.h"

#include <QString>
#include <QStringList>

namespace kavro {

// Where the login reads and writes: the user table and the shared settings file (Kavro.INI,
// which holds [Operation] LastUser and FactoryLogin).
struct LoginFiles {
    QString userTablePath;
    QString settingsPath;
};

// The statistics program's login keeps no rights string, allows 20-character passwords and
// remembers the user after every confirm press.
enum class LoginVariant { Standard, Tallyra };

inline const QString kLoginHeadline = QStringLiteral("登录系统");
inline const QString kLoginErrorText = QStringLiteral("错误,请重新输入");
inline const QString kLoginExitText = QStringLiteral("对不起，没有找到您的密码。系统即将退出");
inline const QString kLoginCloseRefusedText = QStringLiteral("对不起，必须正确输入口令才能退出！");

// [Operation] FactoryLogin in the station settings: on unless the value is set and not a yes.
bool ReadFactoryLoginEnabled(const QString& settingsPath);

class LoginChecker {
public:
    enum class Result {
        LoggedIn,     // the session holds the new user; the window closes
        Refused,      // headline shows the error; try again
        ExitProgram,  // the presses of this showing are used up: tell the operator and end
    };

    // Confirm presses allowed per showing of the login window.
    static constexpr int kAttemptLimit = 65535;

    LoginChecker(LoginSession& session, LoginFiles files,
                 LoginVariant variant = LoginVariant::Standard);

    // The window is being shown: reset the headline, the press counter and the logged-in flag,
    // reload the user table and the settings.
    void begin();

    // The names for the name list, in file order (a missing table gives one empty name), and
    // the one to preselect: LastUser when listed, else the last name; -1 for an empty list.
    QStringList names() const { return m_names; }
    int preselectedIndex() const { return m_preselected; }

    // One press of the confirm button with the name and password as entered.
    Result confirm(const QString& name, const QString& password);

    QString headline() const { return m_headline; }
    bool loggedIn() const { return m_loggedIn; }
    int attemptsLeft() const { return m_attemptsLeft; }
    bool factoryLoginEnabled() const { return m_factoryLogin; }
    LoginVariant variant() const { return m_variant; }
    int passwordMaxLength() const;

    // Trouble met at the last begin() or confirm() that the operator should hear of but that does
    // not stop a login: an unreadable user table, undecodable bytes in it, a failed LastUser
    // write. Empty when all went well.
    QString problem() const { return m_problem; }

private:
    void rememberUser();

    LoginSession& m_session;
    LoginFiles m_files;
    LoginVariant m_variant;
    GridTable m_table;
    QStringList m_names;
    int m_preselected = -1;
    QString m_headline = kLoginHeadline;
    QString m_problem;
    int m_attemptsLeft = kAttemptLimit;
    bool m_loggedIn = false;
    bool m_factoryLogin = true;
};

}  // namespace kavro
