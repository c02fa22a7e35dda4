// The editor window's play chart, schedule printing and link to the playout program. They only
// read the grid, so they live apart from the editing.

#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/stationpaths.h"
#include "editor/panels/tfrmtimeplan.h"
#include "editor/windows/tfrmedit.h"
#include "playout/kavronetwork.h"
#include "playout/kavrooptions.h"
#include "playout/kavrosettings.h"
#include "playout/playoutnotifier.h"
#include "playout/sharedblock.h"
#include "stats/windows/tfrmprinttab.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kavro {

namespace {
// The Server may be a computer name as well as an address; Kavro keeps no more than this.
constexpr int kServerMaxLength = 30;
}  // namespace

void TFrmEdit::buildLinks() {
    SharedProgramBlock* block = m_services.block;
    if (!block) {
        m_ownBlock = std::make_unique<SharedProgramBlock>();
        block = m_ownBlock.get();
    }
    m_notifier = new PlayoutNotifier(m_clock, *block, this);
    connect(m_notifier, &PlayoutNotifier::helpText, this, &TFrmEdit::setHelp);
    connect(m_notifier, &PlayoutNotifier::datagramText, this, &TFrmEdit::setHelp);
    edServer->setMaxLength(kServerMaxLength);
}

void TFrmEdit::closeLinks() {
    if (m_timePlan)
        m_timePlan->close();
    m_notifier->SendExitNotice();
}

// ---- play chart -----------------------------------------------------------------------------

void TFrmEdit::btnSHowTimePlanClick() {
    if (m_timePlan && m_timePlan->isVisible()) {
        m_timePlan->hide();
        return;
    }
    if (!m_timePlan)
        m_timePlan = new TFrmTimePlan(this);
    m_timePlan->show();
    redrawTimePlan();
}

void TFrmEdit::redrawTimePlan() {
    if (m_timePlan && m_timePlan->isVisible())
        m_timePlan->showChart(m_doc.grid());
}

// ---- printing -------------------------------------------------------------------------------

void TFrmEdit::btnPrintClick() {
    TFrmPrintTab print(m_services.settingsPath,
                       QDir(m_services.stationDir).filePath(QStringLiteral("Report")), true, this);
    print.setTable(m_doc.grid());
    print.setTitle(edTabFile->text());
    print.btnShowProcessClick();
    print.exec();
}

// ---- link to the playout program ------------------------------------------------------------

void TFrmEdit::btnLinkClick() {
    // The editor listens where this station's playout program would, so a rehearsal with
    // several programs on one computer keeps each on its own address.
    const NetConfig net = ReadNetConfig(KavroSettings(kavroIni()), KavroOptions{});
    if (!net.error.isEmpty()) {
        setHelp(net.error);
        return;
    }
    m_notifier->setKey(net.key);
    const QString server = edServer->text().trimmed();
    const bool linked = m_notifier->btnConnectClick(server, net.listen);
    btnUnLink->setEnabled(linked);
    if (!linked)
        return;
    try {
        WriteIniString(kavroIni(), QStringLiteral("Start"), QStringLiteral("Server"), server);
    } catch (const FileError& e) {
        setStatus(e.message());
    }
}

void TFrmEdit::btnUnLinkClick() {
    m_notifier->SendExitNotice();
    btnUnLink->setEnabled(false);
    setHelp(QStringLiteral("已断开与播出机的连接"));
}

void TFrmEdit::mnUpdateClick() {
    m_notifier->btnUpdateClick(channel());
}

void TFrmEdit::mnUpdateAllClick() {
    m_notifier->btnUpdateAllClick();
}

}  // namespace kavro
