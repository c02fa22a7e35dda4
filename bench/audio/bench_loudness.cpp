// Loudness measuring speed on one core: decoding and measuring ten minutes of 44.1 kHz stereo
// (a 16-bit WAV and an MP3), as a multiple of real time. Timed by the measuring thread's CPU
// time, so that other work on the machine does not count against it.
//   loudness_measure_realtime_x: the slower of the two, measured for the default target as the
//     playout's cache measures (goal: at least 200)
//   loudness_measure_true_peak_realtime_x: the same with the true peak always measured
//     (information: what a file whose peak limits its gain costs)

#include "audio/audiotestutil.h"
#include "audio/loudnessmeter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

using namespace kavro;
using namespace kavro::test;

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const double seconds = 600;
    double slowest = 1e9, slowestExact = 1e9;
    for (const char* name : {"tone.wav", "tone.mp3"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        const QString err = makeTone(path, 997, seconds, 0.3);
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        for (const std::optional<double> target :
             {std::optional<double>(-23.0), std::optional<double>()}) {
            const double start = threadSeconds();
            MeasureLoudness(path, nullptr, target);
            const double x = seconds / (threadSeconds() - start);
            std::fprintf(stderr, "%s%s: %.0f x real time\n", name, target ? "" : " (true peak)", x);
            double& worst = target ? slowest : slowestExact;
            worst = std::min(worst, x);
        }
    }
    std::printf("loudness_measure_realtime_x: %.0f\n", slowest);
    std::printf("loudness_measure_true_peak_realtime_x: %.0f\n", slowestExact);
    return 0;
}
