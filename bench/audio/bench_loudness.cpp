// Loudness measuring speed on one core: decoding and measuring ten minutes of 44.1 kHz stereo
// (a 16-bit WAV and an MP3), as a multiple of real time.
//   loudness_measure_realtime_x: the slower of the two (goal: at least 200)

#include "audio/audiotestutil.h"
#include "audio/loudnessmeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace kavro;
using namespace kavro::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const double seconds = 600;
    double slowest = 1e9;
    for (const char* name : {"tone.wav", "tone.mp3"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        const QString err = makeTone(path, 997, seconds, 0.3);
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        MeasureLoudness(path);
        const double x = seconds / (double(t.nsecsElapsed()) / 1e9);
        std::fprintf(stderr, "%s: %.0f x real time\n", name, x);
        slowest = std::min(slowest, x);
    }
    std::printf("loudness_measure_realtime_x: %.0f\n", slowest);
    return 0;
}
