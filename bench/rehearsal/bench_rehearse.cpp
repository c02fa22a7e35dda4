// Benchmarks of the rehearsal of a programme day, on the demo station (two channels, null
// devices), created here by the demo script:
//
// rehearse_day_s          real seconds to rehearse the demo station's whole day
// rehearse_deterministic  1 when a rehearsal of the same day with every core kept busy by
//                         spinning threads gives an as-run log (and history) byte-identical to
//                         the one on the idle machine, else 0
#include "playout/kavroruntime.h"
#include "playout/rehearsal/rehearsal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kavro;

namespace {

const QDate kDay(2026, 5, 6);

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool createDemoStation(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRO_HOME"), home);
    env.insert(QStringLiteral("DEMO_ONLY_CREATE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {QStringLiteral(KAVRO_SOURCE_DIR "/scripts/demo.sh"),
                                     QCoreApplication::applicationDirPath()});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

RehearsalResult rehearse(const QString& home, const QString& out) {
    RehearsalOptions o;
    o.day = kDay;
    o.out = out;
    Rehearsal r(home, o, QCoreApplication::applicationDirPath());
    return r.run();
}

}  // namespace

int main(int argc, char** argv) {
    SetUpLongRunHeap(argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("station"));
    if (!createDemoStation(home)) {
        std::printf("rehearse_day_s: the demo station could not be created\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    const RehearsalResult idle = rehearse(home, dir.filePath(QStringLiteral("idle")));
    if (!idle.error.isEmpty()) {
        std::printf("rehearse_day_s: %s\n", qPrintable(idle.error));
        return 1;
    }
    std::printf("rehearse_day_s: %.1f\n", t.elapsed() / 1000.0);
    std::fflush(stdout);

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&stop] {
            volatile std::uint64_t x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    const RehearsalResult loaded = rehearse(home, dir.filePath(QStringLiteral("busy")));
    stop = true;
    for (auto& b : busy)
        b.join();
    const QString asRun = QStringLiteral("Played/2026-05-06.asrun.csv");
    const QString history = QStringLiteral("Played/2026-05-06.His");
    const QByteArray a = bytesOf(QDir(idle.outDir).filePath(asRun));
    const bool same = loaded.error.isEmpty() && !a.isEmpty() &&
                      a == bytesOf(QDir(loaded.outDir).filePath(asRun)) &&
                      bytesOf(QDir(idle.outDir).filePath(history)) ==
                          bytesOf(QDir(loaded.outDir).filePath(history));
    std::printf("rehearse_deterministic: %d\n", same ? 1 : 0);
    return 0;
}
