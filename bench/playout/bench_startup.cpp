// startup_ms: from the start of the Kavro process to its line "播出机启动完成!", with eight
// channels of 2000-row schedules on virtual devices. The deliberate WaitMs pauses of start-up
// (440 clock ms) are taken out by running the simulated clock at 1000x, which shrinks each of the
// ten to a millisecond or two of real time. The figure is the median of five starts.
#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Data");
    const QString ini = dir.filePath("Kavro.INI");
    GridTable devices(6, 9);
    for (int n = 1; n <= 8; ++n)
        devices.setCell(1, n,
                        QString::asprintf("(%2.2d)", n - 1) + "虚拟声卡" + QString::number(n));
    SaveGridToIni(ini, "DeviceID", devices);
    for (int n = 1; n <= 8; ++n) {
        GridTable g(14, 2001);
        for (int r = 1; r <= 2000; ++r) {
            g.setCell(0, r, QString("%1").arg(r, 4));
            g.setCell(1, r, r % 10 == 1 ? "定时文件播出" : "顺序文件播出");
            g.setCell(2, r, QString("音乐/第%1频道/节目%2.mp3").arg(n).arg(r));
            if (r % 10 == 1)
                g.setCell(3, r, QString::asprintf("%2.2d:%2.2d:00", 6 + r / 120, r / 2 % 60));
            g.setCell(4, r, "00:03:00");
            g.setCell(5, r, "立体声");
            g.setCell(6, r, "5000");
            g.setCell(9, r, "演示");
        }
        const QString p = dir.filePath(QString::asprintf("Data/节目表.W%2.2d", n));
        SaveGridToIni(p, "节目内容", g);
        WriteIniString(p, "编辑", "审核人员", "审核员");
    }

    const QString bin = QCoreApplication::applicationDirPath() + "/Kavro";
    qputenv("KAVRO_BLOCK", "kavro-bench-startup");
    std::vector<qint64> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess p;
        p.setProgram(bin);
        p.setArguments({"--home", dir.path(), "--headless", "--virtual-devices", "9", "--clock",
                        "2026-05-06 12:00:00", "--speed", "1000", "--run-for", "0"});
        QElapsedTimer t;
        t.start();
        p.start();
        QByteArray out;
        qint64 ms = -1;
        const QByteArray done = QString("播出机启动完成!").toUtf8();
        while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
            if (ms < 0 && out.contains(done))
                ms = t.elapsed();
        }
        if (ms < 0) {
            std::fprintf(stderr, "Kavro did not start: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("startup_ms: %lld\n", static_cast<long long>(runs[runs.size() / 2]));
    return 0;
}
