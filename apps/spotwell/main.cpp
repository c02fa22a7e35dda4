// Spotwell, the advertisement editor. It runs only when the schedule editor starts it (argument
// "LoadFromCorvane") and only once per computer (byte 4 of the shared program block).
// Exit status: 0 after the window closed, 1 for a wrong start, 2 when another Spotwell runs,
// 3 when the shared program block cannot be opened.
#include "adedit/adeditor.h"
#include "adedit/windows/tfrmadedit.h"
#include "common/clock.h"
#include "common/stationpaths.h"
#include "editor/panels/audition.h"
#include "editor/panels/auditionadpreview.h"
#include "editor/windows/editorstart.h"
#include "playout/sharedblock.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

using namespace kavro;

namespace {

// Said on stderr always; in a box too when there is a screen to show it on.
void Tell(const QString& text) {
    std::fprintf(stderr, "Spotwell: %s\n", text.toLocal8Bit().constData());
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QMessageBox::information(nullptr, QStringLiteral("广告编辑程序"), text);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Spotwell"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("广告编辑程序"));

    const QString refusal = CheckSpotwellArguments(QCoreApplication::arguments());
    if (!refusal.isEmpty()) {
        Tell(refusal);
        return 1;
    }

    SharedProgramBlock block;
    QString error;
    if (!block.open(SharedProgramBlock::DefaultName(), &error)) {
        Tell(QStringLiteral("无法打开共享内存：") + error);
        return 3;
    }
    if (!block.claimFlag(SharedProgramBlock::kSpotwellRunning)) {
        std::fprintf(stderr, "Spotwell: 广告编辑程序已在本机运行 (already running)\n");
        return 2;
    }

    const QString station = StationFolderForApp(QString());
    const TAudioDeviceList devices = EditorDevices(station, &error);
    if (!error.isEmpty())
        std::fprintf(stderr, "Spotwell: %s\n", error.toLocal8Bit().constData());
    WallClock clock;
    AuditionPlayer player(devices, clock, station);
    player.setDeviceIndex(devices.Count() > 1 ? 1 : 0);
    AuditionAdPreview preview(player);

    AdEditorServices services;
    services.stationDir = station;
    services.settingsPath = DefaultSettingsPath(station, QCoreApplication::applicationFilePath());
    services.durations = EngineAdLengthMs;
    services.preview = &preview;
    int rc = 0;
    {
        TFrmAdEdit window(std::move(services));
        window.show();
        rc = app.exec();
    }
    player.stop();
    block.close();
    return rc;
}
