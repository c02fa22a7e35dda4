// Takes the README's picture of the editor window: opens the window on a station (virtual
// devices, no login, a block name of its own), selects a few rows and saves what it shows.
// Renders offscreen, so it needs no display:
//   corvane-screenshot STATION OUT.png
#include "common/inifile.h"
#include "editor/windows/tfrmedit.h"
#include "playout/kavroruntime.h"
#include "playout/sharedblock.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavro;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: corvane-screenshot STATION OUT.png\n");
        return 64;
    }
    const QString station = QString::fromLocal8Bit(argv[1]);
    EditorServices services;
    services.stationDir = station;
    services.binDir = QCoreApplication::applicationDirPath();
    // A settings file of its own, with column widths that show the cells whole: the station's
    // window place stays as it is.
    QTemporaryDir settings;
    services.settingsPath = settings.filePath(QStringLiteral("Corvane.INI"));
    const int widths[] = {44, 96, 200, 70, 70, 56, 48, 44, 70, 110, 70, 64, 40, 40};
    for (int c = 0; c < 14; ++c)
        WriteIniString(services.settingsPath, QStringLiteral("每列宽度"),
                       QStringLiteral("ColWidth-%1").arg(c), QString::number(widths[c]));
    services.devices = VirtualStationDevices(9, QString());
    services.prompts.showMessage = [](const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    TFrmEdit window(std::move(services));
    if (!window.FormCreate())
        return 1;
    window.move(0, 0);
    window.resize(1400, 860);
    window.show();
    window.SelectRows({2, 3});
    QApplication::processEvents();
    const bool ok = window.grab().save(QString::fromLocal8Bit(argv[2]));
    window.document().setDirty(false);
    return ok ? 0 : 1;
}
