#include "playout/kavroruntime.h"

#include "audio/audioerrors.h"
#include "common/stationpaths.h"
#include "playout/kavrosettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kavro {

void SetUpLongRunHeap(char** argv) {
    // Every thread keeps a few freed blocks of each size in a cache of its own, which neither
    // the heap nor malloc_trim can hand back. The playout has some forty threads (a worker
    // per player, one per device, the main thread), and over hours their caches fill with blocks
    // scattered over the heap and pin its pages: a day on air grew by over a megabyte of
    // resident memory with the objects in use nearly constant, and by a quarter of that without
    // the caches. The workers allocate little and the audio callback not at all, so going without
    // them costs nothing that matters.
    const std::string caches = "glibc.malloc.tcache_count";
    const char* given = std::getenv("GLIBC_TUNABLES");
    const std::string tunables = given ? given : "";
    if (tunables.find(caches) != std::string::npos)
        return;
    const std::string wanted = (tunables.empty() ? "" : tunables + ":") + caches + "=0";
    if (::setenv("GLIBC_TUNABLES", wanted.c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "Kavro: cannot restart with the heap set up for a long run: %s\n",
                 std::strerror(errno));
}

QString TooFewDevicesMessage() {
    return QStringLiteral(
        "没有可用的声卡设备：播出系统至少需要两个输出设备（系统默认设备和一块声卡）。\n"
        "No usable sound output devices: the playout program needs at least two (the system "
        "default and one card).\n"
        "To run without sound cards, start it with --virtual-devices 9 (add --aircheck DIR to "
        "record what goes to air), or put\n"
        "  [Audio]\n  VirtualDevices=9\n  AirCheckDir=aircheck\n"
        "into Kavro.INI in the station folder.");
}

TAudioDeviceList VirtualStationDevices(int count, const QString& airCheckDir) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << (airCheckDir.isEmpty()
                      ? QStringLiteral("null")
                      : QStringLiteral("wav:") +
                            QDir(airCheckDir).filePath(QString::asprintf("device-%02d.wav", i)));
    TAudioDeviceList list = TAudioDeviceList::VirtualOnly(texts);
    for (int i = 0; i < count; ++i)
        list.SetName(i, QStringLiteral("虚拟声卡") + QString::number(i));
    return list;
}

KavroRuntime PrepareKavroRuntime(const KavroOptions& o, const QString& binDir) {
    KavroRuntime rt;
    const QString home =
        StationFolder(o.home, QString::fromLocal8Bit(qgetenv("KAVRO_HOME")), binDir);
    if (!QFileInfo(home).isDir()) {
        if (!QDir().mkpath(home)) {
            rt.error =
                QStringLiteral("站点文件夹无法创建 (cannot create the station folder): ") + home;
            return rt;
        }
        rt.notices << QStringLiteral("站点文件夹不存在，已创建 (station folder created): ") + home;
    }
    rt.paths.stationDir = home;
    rt.paths.binDir = binDir;

    if (o.clock || o.speed != 1.0) {
        const QDateTime start = o.clock ? *o.clock : QDateTime::currentDateTime();
        rt.clock = std::make_unique<SimulatedClock>(start, o.speed);
    } else {
        rt.clock = std::make_unique<WallClock>();
    }

    // Virtual devices: the command line wins over Kavro.INI.
    KavroSettings settings(StationFile(home, QStringLiteral("Kavro.INI")));
    int virtualCount = o.virtualDevices >= 0 ? o.virtualDevices : settings.VirtualDevices();
    QString airCheck = !o.airCheckDir.isEmpty() ? o.airCheckDir : settings.AirCheckDir();
    if (!airCheck.isEmpty()) {
        airCheck = QDir(home).absoluteFilePath(airCheck);
        if (!QDir().mkpath(airCheck)) {
            rt.error = QStringLiteral("录音文件夹无法创建 (cannot create the air-check folder): ") +
                       airCheck;
            return rt;
        }
    }
    try {
        rt.devices = virtualCount > 0 ? VirtualStationDevices(virtualCount, airCheck)
                                      : TAudioDeviceList::WithSystemDevices();
    } catch (const EAbort& e) {
        rt.error = QStringLiteral("声卡设备列表无法建立 (cannot list the output devices): ") +
                   QString::fromUtf8(e.what());
        return rt;
    }
    // With virtual outputs the capture list is the virtual inputs alone, numbered from 0.
    QStringList inputs = TAudioInputList::SplitList(
        o.virtualInputs.isNull() ? settings.VirtualInputs() : o.virtualInputs);
    for (QString& i : inputs)
        if (i.startsWith(QLatin1String("wavin:"), Qt::CaseInsensitive))
            i = QStringLiteral("wavin:") + QDir(home).absoluteFilePath(i.mid(6));
    try {
        rt.inputs = virtualCount > 0 ? TAudioInputList::VirtualOnly(inputs)
                                     : TAudioInputList::WithSystemDevices(inputs);
    } catch (const EAbort& e) {
        rt.error = QStringLiteral("转播输入列表无法建立 (cannot list the relay inputs): ") +
                   QString::fromUtf8(e.what());
    }
    return rt;
}

void ArmRunFor(PlayoutEngine& engine, int seconds) {
    if (seconds < 0)
        return;
    auto* t = new ClockTimer(engine.clock(), &engine);
    t->setSingleShot(true);
    t->setInterval(seconds * 1000);
    QObject::connect(t, &ClockTimer::timeout, &engine, [&engine] {
        engine.Shutdown();
        QCoreApplication::exit(0);
    });
    t->start();
}

}  // namespace kavro
