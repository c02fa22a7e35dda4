// settings_write_p99_ms: from a control of the settings window changing (a check box clicked) to
// its key being in Kavro.INI on disk, read back from the file. The file is a station's usual
// size (a device table and some hundred keys). 99th percentile of 500 changes.
#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "playout/poweroff.h"
#include "playout/windows/tfrmpara.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavro;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString ini = dir.filePath("Kavro.INI");
    GridTable devices(6, 9);
    for (int n = 1; n <= 8; ++n)
        devices.setCell(1, n, QString::asprintf("(%2.2d)虚拟声卡%d", n, n));
    SaveGridToIni(ini, "DeviceID", devices);
    UpdateIniFile(ini, [](IniFile& f) {
        for (int i = 0; i < 300; ++i)
            f.setValue("每列宽度", QString("ColWidth-%1").arg(i), QString::number(40 + i));
        return true;
    });

    KavroSettings settings(ini);
    GridTable table;
    LoadShutdownTimeTable(table, QString());
    FrmParaServices s;
    s.settings = &settings;
    s.stationDir = dir.path();
    s.program = "/opt/kavro/Kavro";
    s.autostartPath = dir.filePath("autostart/kavro.desktop");
    s.shutdownTable = &table;
    TFrmPara w(s);
    auto* box = w.findChild<QCheckBox*>("chkRcdToFile");

    constexpr int kRuns = 500;
    std::vector<double> ms;
    ms.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        box->click();
        const QString onDisk = ReadIniString(ini, "SHUTDOWN", "chkRcdToFile");
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (onDisk != (box->isChecked() ? "YES" : "NO")) {
            std::fprintf(stderr, "bench_settings: the key on disk is %s\n", qPrintable(onDisk));
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("settings_write_p99_ms: %.2f\n", ms[static_cast<size_t>(kRuns * 0.99)]);
    std::printf("settings_write_median_ms: %.2f\n", ms[kRuns / 2]);
    return 0;
}
