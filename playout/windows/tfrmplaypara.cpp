// TFrmPlay's settings window "系统参数设置" and what its options change on the main window:
// the opacity, the tray icon and the colour scheme.
#include "common/fileerror.h"
#include "common/windows/tfrmreg.h"
#include "playout/channelplayout.h"
#include "playout/serialdevices.h"
#include "playout/windows/kavrologin.h"
#include "playout/windows/tfrmpara.h"
#include "playout/windows/tfrmplay.h"
#include "serial/rs232page.h"

#include <QCoreApplication>
#include <QPalette>
#include <QSystemTrayIcon>

namespace kavro {

void TFrmPlay::createSettingsWindow() {
    // Created once: later calls return at once, so the connections below are made only one time.
    if (m_para)
        return;
    PlayoutEngine& e = m_engine;
    // The page is shared, and its raw pointer goes to the settings window through s.rs232 below,
    // so m_rs232 keeps it alive for as long as this main window exists.
    m_rs232 = std::make_shared<Rs232Page>(e.playout().serialDevices().control(),
                                          e.settings().path(), e.paths().stationDir);
    // A read failure is only logged; the settings window is still created with whatever the page
    // holds.
    try {
        m_rs232->Load();
    } catch (const FileError& err) {
        e.LogOperation(QStringLiteral("串口设置读取失败:") + err.message());
    }
    // The callbacks capture the engine by reference, so the engine must outlive the settings
    // window.
    FrmParaServices s;
    s.settings = &e.settings();
    s.stationDir = e.paths().stationDir;
    s.program = QCoreApplication::applicationFilePath();
    s.shutdownTable = &e.housekeeping().timeTable();
    s.setRunTimeTable = [&e](bool on) { e.housekeeping().setRunTimeTable(on); };
    s.log = [&e](const QString& line) { e.LogOperation(line); };
    s.setForceStopCB = [&e](bool on) { e.playout().settings().setForceStopCB(on); };
    // After the filler list is saved it is reloaded at once; a non-empty error text from the load
    // goes to the operation log.
    s.fillerListSaved = [&e] {
        const QString error = e.playout().filler().Load();
        if (!error.isEmpty())
            e.LogOperation(error);
    };
    s.rs232 = m_rs232.get();
    s.downloads = &e.downloads();
    // Seconds since midnight on the engine's clock, with the milliseconds dropped: 13:30:05.500
    // gives 48605.
    s.secondsOfDay = [&e] {
        return static_cast<int>(e.clock().now().time().msecsSinceStartOfDay() / 1000);
    };
    m_para = new TFrmPara(s, this);
    // Parented to the main window but shown as a top-level window of its own.
    m_para->setWindowFlag(Qt::Window);

    // Only two entries of the scheme are applied: plBackColor becomes the window colour and
    // plFontColor the text colour of the main window's palette.
    auto applyScheme = [this](const ColorScheme& scheme) {
        QPalette p = palette();
        p.setColor(QPalette::Window, scheme.colors.value(QStringLiteral("plBackColor")));
        p.setColor(QPalette::WindowText, scheme.colors.value(QStringLiteral("plFontColor")));
        setPalette(p);
    };
    connect(m_para, &TFrmPara::colorSchemeApplied, this, applyScheme);
    // Applied at once, so the stored scheme shows before the operator changes anything.
    applyScheme(m_para->colorScheme());
    // "透明窗口" makes the main window and the login window translucent (the settings window
    // follows it itself).
    auto applyOpacity = [this] {
        setWindowOpacity(m_para->opacity());
        // The login window may not exist yet at this point, hence the null check and the second
        // application at ApplyStartOptions.
        if (m_login->loginWindow())
            m_login->loginWindow()->setWindowOpacity(m_para->opacity());
    };
    connect(m_para, &TFrmPara::opacityChanged, this, applyOpacity);
    applyOpacity();
    // The login window is created later in the start-up.
    connect(&m_engine, &PlayoutEngine::startupStep, this, [applyOpacity](StartupStep step) {
        if (step == StartupStep::ApplyStartOptions)
            applyOpacity();
    });
    connect(m_para, &TFrmPara::trayIconHidden, this, [this](bool hidden) {
        // The tray icon may be null; then the option changes nothing.
        if (m_tray)
            m_tray->setVisible(!hidden);
    });
}

void TFrmPlay::btnShowParaClick() {
    createSettingsWindow();
    // Refreshed at every opening so the window shows the current values, not those of its last
    // opening.
    m_para->refresh();
    m_para->show();
    m_para->raise();
    m_para->activateWindow();
}

}  // namespace kavro
