#pragma once
// The playout window's operator login: the login window the housekeeping tick shows while nobody
// is logged in and the station asks for a password at start, the re-login of btnReg that locks
// the playout screen, the user management of btnWorker, the operator's name in lbName and the
// start-up password box chkNeedPassWord (only an administrator may switch it).
//
// It installs the housekeeping tick's login hooks and removes them when destroyed. The tick only
// asks: the login window is shown afterwards from the event loop, so no tick waits on the
// operator and none goes on with a time read before the window opened. The channels keep playing
// while the login window shows: its modal loop keeps the timers (and the ticks) running.
//
// Main thread only.

#include "common/usertable.h"

#include <QObject>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QWidget;

namespace kavro {

class PlayoutEngine;
class TFrmReg;
class TFrmWorker;

// The main window's controls the login drives. tray may be null (no system tray).
struct KavroLoginControls {
    QWidget* window = nullptr;
    QLabel* lbName = nullptr;
    QCheckBox* chkNeedPassWord = nullptr;
    QPushButton* btnReg = nullptr;
    QPushButton* btnWorker = nullptr;
    QSystemTrayIcon* tray = nullptr;
};

class KavroLogin : public QObject {
    Q_OBJECT
public:
    KavroLogin(PlayoutEngine& engine, LoginSession& session, const KavroLoginControls& controls,
               QObject* parent = nullptr);
    ~KavroLogin() override;

    // Start-up ("正在创建登录模块..."): creates the login window and shows the password setting.
    void createLoginWindow();
    TFrmReg* loginWindow() const { return m_reg.get(); }
    bool loginWindowShowing() const;
    const LoginSession& session() const { return m_session; }

    // The housekeeping tick's login: when due (nobody logged in, the login window not on screen,
    // chkNeedPassWord on) the window is shown once the tick has returned to the event loop.
    // Returns at once.
    void promptLogin();
    // btnReg: log in again with the playout screen locked.
    void btnRegClick();
    // btnWorker: the user management window, for an administrator only.
    void btnWorkerClick();

    // How the modal windows are run: exec() unless replaced (tests drive them without a loop).
    std::function<int(TFrmReg&)> runLogin;
    std::function<void(TFrmWorker&)> runWorker;

signals:
    // The login window asked to end the program (its confirm presses are used up, or "结束").
    void endRequested();

private:
    // The login the tick asked for, shown from the event loop when it is still due.
    void showDueLogin();
    // Shows the login window modally; false when the program must end.
    bool showLogin();
    void showUser();
    void chkNeedPassWordClick(bool on);

    PlayoutEngine& m_engine;
    LoginSession& m_session;
    KavroLoginControls m_controls;
    std::unique_ptr<TFrmReg> m_reg;
    bool m_loginQueued = false;  // a tick asked; the event loop has not shown it yet
    bool m_loginOpen = false;    // the login runs (also when runLogin shows no window)
};

}  // namespace kavro
