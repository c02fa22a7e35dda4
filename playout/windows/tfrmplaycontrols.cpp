// TFrmPlay's operator controls (lbName, chkNeedPassWord, btnReg, btnWorker) and its ad viewer.
#include "adedit/windows/tfrmggjm.h"
#include "playout/windows/kavrologin.h"
#include "playout/windows/tfrmplay.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace kavro {

void TFrmPlay::buildLoginControls(QBoxLayout* panel) {
    QWidget* owner = gpTop;
    lbName = new QLabel(owner);
    lbName->setObjectName(QStringLiteral("lbName"));
    chkNeedPassWord = new QCheckBox(QStringLiteral("开机需密码检验"), owner);
    chkNeedPassWord->setObjectName(QStringLiteral("chkNeedPassWord"));
    btnReg = new QPushButton(QStringLiteral("重新登录"), owner);
    btnReg->setObjectName(QStringLiteral("btnReg"));
    btnReg->setToolTip(QStringLiteral("重新登录[锁定播出界面]"));
    btnWorker = new QPushButton(QStringLiteral("人员管理"), owner);
    btnWorker->setObjectName(QStringLiteral("btnWorker"));
    btnWorker->setToolTip(QStringLiteral("系统管理员可以修改密码"));
    btnShowGG = new QPushButton(QStringLiteral("查看广告信息"), owner);
    btnShowGG->setObjectName(QStringLiteral("btnShowGG"));
    btnShowGG->setToolTip(QStringLiteral("查看广告信息"));
    btnShowPara = new QPushButton(QStringLiteral("系统参数设置"), owner);
    btnShowPara->setObjectName(QStringLiteral("btnShowPara"));
    btnShowPara->setAccessibleName(btnShowPara->text());
    for (QWidget* w : std::initializer_list<QWidget*>{btnShowGG, btnShowPara, lbName,
                                                      chkNeedPassWord, btnReg, btnWorker})
        panel->addWidget(w);
}

void TFrmPlay::connectLoginAndAdViewer() {
    m_login = new KavroLogin(
        m_engine, m_session,
        KavroLoginControls{this, lbName, chkNeedPassWord, btnReg, btnWorker, m_tray}, this);
    connect(m_login, &KavroLogin::endRequested, this, [this] {
        FormClose();
        emit endRequested();
    });
    connect(btnShowGG, &QPushButton::clicked, this, &TFrmPlay::btnShowGGClick);
    connect(btnShowPara, &QPushButton::clicked, this, &TFrmPlay::btnShowParaClick);
    // The viewer saves its place when the operator closes it; one still open at the program's
    // end keeps its place too.
    connect(&m_engine, &PlayoutEngine::aboutToShutDown, this, [this] {
        if (m_adViewer && m_adViewer->isVisible())
            m_adViewer->SaveWindowPlace();
    });
}

void TFrmPlay::createAdViewer() {
    if (m_adViewer)
        return;
    // A window of its own (Qt::Window) that closes with the main window; its place is kept in
    // Kavro.INI beside the main window's.
    m_adViewer = new TFrmGGJM(m_engine.paths().stationDir, selectedChannel(),
                              m_engine.settings().path(), this);
}

void TFrmPlay::btnShowGGClick() {
    createAdViewer();
    // Loaded at every opening: the ad editor may have changed the files since.
    m_adViewer->LoadChannel(selectedChannel());
    m_adViewer->show();
    m_adViewer->raise();
    m_adViewer->activateWindow();
}

}  // namespace kavro
