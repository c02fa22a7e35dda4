#include "playout/windows/kavrologin.h"

#include "common/fileerror.h"
#include "common/loginprompt.h"
#include "common/windows/tfrmreg.h"
#include "common/windows/tfrmworker.h"
#include "playout/playoutengine.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSystemTrayIcon>

namespace kavro {

namespace {
const QString kShutdownSection = QStringLiteral("SHUTDOWN");
const QString kNeedPassWordKey = QStringLiteral("chkNeedPassWord");
}  // namespace

KavroLogin::KavroLogin(PlayoutEngine& engine, LoginSession& session,
                       const KavroLoginControls& controls, QObject* parent)
    : QObject(parent), m_engine(engine), m_session(session), m_controls(controls) {
    runLogin = [](TFrmReg& reg) { return reg.exec(); };
    runWorker = [](TFrmWorker& worker) { worker.exec(); };

    // Nobody is logged in at start: only an administrator's login opens the box.
    m_controls.chkNeedPassWord->setEnabled(false);
    connect(m_controls.chkNeedPassWord, &QCheckBox::clicked, this,
            &KavroLogin::chkNeedPassWordClick);
    connect(m_controls.btnReg, &QPushButton::clicked, this, &KavroLogin::btnRegClick);
    connect(m_controls.btnWorker, &QPushButton::clicked, this, &KavroLogin::btnWorkerClick);

    Housekeeping& k = m_engine.housekeeping();
    k.operatorLoggedIn = [this] { return m_session.isLoggedIn(); };
    k.promptLogin = [this] { promptLogin(); };
}

KavroLogin::~KavroLogin() {
    // The engine may outlive the window: its tick must not call into a destroyed login.
    Housekeeping& k = m_engine.housekeeping();
    k.operatorLoggedIn = nullptr;
    k.promptLogin = nullptr;
}

void KavroLogin::createLoginWindow() {
    if (!m_reg) {
        // No parent: btnReg disables the main window, which would disable its child dialogs too.
        m_reg = std::make_unique<TFrmReg>(
            m_session,
            LoginFiles{UserTablePath(m_engine.paths().stationDir), m_engine.settings().path()});
    }
    const QSignalBlocker block(m_controls.chkNeedPassWord);
    m_controls.chkNeedPassWord->setChecked(m_engine.housekeeping().chkNeedPassWord());
    showUser();
}

bool KavroLogin::loginWindowShowing() const {
    return m_loginOpen || (m_reg && m_reg->isVisible());
}

void KavroLogin::promptLogin() {
    if (m_loginQueued)
        return;
    const LoginPromptRules rules(m_session, false);
    if (!rules.isLoginDue(loginWindowShowing(), m_engine.housekeeping().chkNeedPassWord()))
        return;
    m_loginQueued = true;
    QMetaObject::invokeMethod(this, &KavroLogin::showDueLogin, Qt::QueuedConnection);
}

void KavroLogin::showDueLogin() {
    m_loginQueued = false;
    // Asked a moment ago: the program may have ended or someone logged in through btnReg since.
    const LoginPromptRules rules(m_session, false);
    Housekeeping& k = m_engine.housekeeping();
    if (!m_engine.isRunning() || !rules.isLoginDue(loginWindowShowing(), k.chkNeedPassWord()))
        return;
    if (m_controls.tray)
        m_controls.tray->hide();
    if (!showLogin()) {
        emit endRequested();
        return;
    }
    if (m_controls.tray && !k.chkHideIcon())
        m_controls.tray->show();
    showUser();
}

void KavroLogin::btnRegClick() {
    // The login window is modal: when it is already on screen, that showing is the lock.
    if (loginWindowShowing())
        return;
    createLoginWindow();
    // A re-login may not end the program: the screen is locked, not abandoned.
    m_reg->setShutDownEnabled(false);
    m_controls.window->setEnabled(false);
    const bool carryOn = showLogin();
    m_controls.window->setEnabled(true);
    if (!carryOn) {
        emit endRequested();
        return;
    }
    showUser();
}

void KavroLogin::btnWorkerClick() {
    if (!LoginPromptRules(m_session, false).workerAllowed())
        return;
    TFrmWorker worker(m_session, UserTablePath(m_engine.paths().stationDir), m_controls.window);
    runWorker(worker);
}

bool KavroLogin::showLogin() {
    createLoginWindow();
    m_loginOpen = true;
    const int result = runLogin(*m_reg);
    m_loginOpen = false;
    if (result == QDialog::Accepted) {
        m_engine.LogOperation(QStringLiteral("操作人员登录:") + m_session.CurrentUser);
        return true;
    }
    if (m_reg->endRequested()) {
        m_engine.LogOperation(QStringLiteral("登录窗口要求结束播出系统!"));
        return false;
    }
    // Closed from outside without a login: nothing changed, the next tick asks again.
    return true;
}

void KavroLogin::showUser() {
    const LoginPromptRules rules(m_session, false);
    m_controls.lbName->setText(rules.userLabel());
    m_controls.chkNeedPassWord->setEnabled(rules.needPassWordEditable());
}

void KavroLogin::chkNeedPassWordClick(bool on) {
    try {
        m_engine.settings().writeBool(kShutdownSection, kNeedPassWordKey, on);
    } catch (const FileError& e) {
        // The box shows what the file holds, so the next start behaves as the screen says.
        const QSignalBlocker block(m_controls.chkNeedPassWord);
        m_controls.chkNeedPassWord->setChecked(!on);
        m_engine.LogOperation(QStringLiteral("保存开机需密码检验失败:") + e.message());
        QMessageBox::warning(m_controls.window, m_controls.window->windowTitle(), e.message());
    }
}

}  // namespace kavro
