// How long "重算" takes on a large channel: the editor measures every ad file again with the
// engine's reader while the operator waits.
//
// adedit_recalc_500_s  recalculating the durations of 500 registered 30-second MP3 ads (wall
//                      time of the fastest of three runs; goal: 5 s)
#include "adedit/adeditor.h"
#include "audio/audiotestutil.h"  // tests/audio

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavro;

int main() {
    QTemporaryDir station;
    QDir(station.path()).mkpath(QStringLiteral("广告"));
    const QString first = station.filePath(QStringLiteral("广告/ad000.mp3"));
    const QString error =
        test::makeTone(first, 440, 30.0, 0.5, 44100, 2, {"-c:a", "libmp3lame", "-b:a", "128k"});
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_adrecalc: %s\n", qPrintable(error));
        return 1;
    }
    AdEditor editor(station.path(), EngineAdLengthMs);
    editor.loadChannel(1);
    AdTables& t = editor.tables();
    t.adList.setRowCount(501);
    for (int i = 0; i < 500; ++i) {
        const QString name = QStringLiteral("广告/ad%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        if (i > 0)
            QFile::copy(first, station.filePath(name));
        t.adList.setCell(kAdColFile, i + 1, name);
    }
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const AdDurationReport report = editor.recalculate();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        if (report.measured.size() != 500) {
            std::fprintf(stderr, "bench_adrecalc: %d of 500 measured\n",
                         int(report.measured.size()));
            return 1;
        }
    }
    std::printf("adedit_recalc_500_s: %.3f\n", best);
    return 0;
}
