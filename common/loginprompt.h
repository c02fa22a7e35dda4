#pragma once
// What the playout program asks of the login rules: whether its housekeeping tick must show the
// login window now, and what the screen may offer the logged-in user afterwards.
//
// The playout main window is expected to use it like this:
//  - housekeeping tick (every second): when isLoginDue(loginWindowShowing, chkNeedPassWord),
//    queue the login for the event loop (never run a modal window inside the tick, which would
//    go on with the time it read before the window opened); when it runs, hide the tray icon,
//    show TFrmReg modally, show the tray icon again unless "隐藏自我图标" is on, then set lbName
//    to userLabel() and enable chkNeedPassWord when needPassWordEditable();
//  - btnReg ("重新登录[锁定播出界面]"): hide TFrmReg if showing, disable the main window and its
//    btnSHutDown, show TFrmReg modally, update lbName and chkNeedPassWord the same way, enable
//    the main window again (not gated by isLoginDue: the operator asked for it);
//  - btnWorker ("系统管理员可以修改密码"): open TFrmWorker modally only when workerAllowed().
// chkNeedPassWord ("开机需密码检验") is kept in section SHUTDOWN of Kavro.INI.
// Main thread only.

#include "common/usertable.h"

namespace kavro {

class LoginPromptRules {
public:
    // headless: the program runs without a screen (`Kavro --headless`) and never asks a login.
    LoginPromptRules(const LoginSession& session, bool headless)
        : m_session(session), m_headless(headless) {}

    // Due when nobody is logged in (an empty user name counts as nobody), the login window is
    // not already on screen and the station asks for a password at start.
    bool isLoginDue(bool loginWindowShowing, bool needPassWord) const {
        return !m_headless && needPassWord && !loginWindowShowing && !m_session.isLoggedIn();
    }
    // Only an administrator may switch the start-up password check.
    bool needPassWordEditable() const { return m_session.IsSystemAdmin; }
    // Only an administrator opens the user management window.
    bool workerAllowed() const { return m_session.IsSystemAdmin; }
    // The text of lbName.
    QString userLabel() const { return m_session.CurrentUser; }

private:
    const LoginSession& m_session;
    bool m_headless;
};

}  // namespace kavro
