// The engine's cost at a station's full load: 8 mixers at 44100 Hz with 3 players each, every
// player on its own 44.1 kHz stereo 128 kbit/s MP3, on null devices at 10x real-time pace for
// 60 simulated seconds. The process's CPU time is compared with what `ffmpeg -threads 1` needs to
// decode the same 24 files for the same length, measured in the same run.

#include "audio/dsmixer.h"
#include "common/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace kavro;

namespace {

// Eight mixers of three players make the 24 files the run decodes, and at ten times real-time pace
// the simulated minute takes about six seconds of wall time.
constexpr int kMixers = 8;
constexpr int kPlayers = 3;
constexpr double kSpeed = 10.0;
constexpr int kSimulatedSeconds = 60;
// What each player decodes in the run: the simulated minute plus the ring's four seconds.
constexpr int kDecodedSeconds = kSimulatedSeconds + 4;

// Adds user and system time, seconds and microseconds separately: 1 s user plus 0.5 s system and
// 200000 µs in all gives 1.7. `who` chooses this process or its waited-for children.
double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The VmRSS line gives kilobytes, which std::stod reads after the label, skipping the spaces and
// stopping before the unit, so 204800 kB gives 200.0 MB. The result is 0 when the line is never
// found.
double rssMb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// False when ffmpeg cannot start, is still running after ten minutes or exits with a nonzero code.
bool run(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-y", "-hide_banner", "-loglevel", "error", "-nostdin"} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Sorts a copy and picks index floor(p × size), clamped to the last element: with 1000 values p =
// 0.999 gives index 999, the largest. An empty list gives 0.
template <typename T>
double percentile(std::vector<T> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, std::size_t(p * double(v.size())))]);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < kMixers * kPlayers; ++i) {
        // Pink noise under a tone: a programme-like signal, so the encoder spends its bits.
        const QString f = dir.filePath(QStringLiteral("prog%1.mp3").arg(i));
        // Each file lasts 70 s, six more than anything decodes from it, so no player reaches its
        // end during the run.
        const QString src = QStringLiteral(
                                "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:seed=%1:"
                                "duration=%2")
                                .arg(i + 1)
                                .arg(kDecodedSeconds + 6);
        // A different seed and a tone of 220 + 37·i Hz give every file its own signal, from 220 Hz
        // for the first to 1071 Hz for the 24th.
        if (!run({"-f", "lavfi", "-i", src, "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                      .arg(220 + 37 * i)
                      .arg(kDecodedSeconds + 6),
                  "-filter_complex", "[0][1]amix=inputs=2,aformat=channel_layouts=stereo", "-c:a",
                  "libmp3lame", "-b:a", "128k", f})) {
            std::fprintf(stderr, "cannot make the test programme with ffmpeg\n");
            return 1;
        }
        files << f;
    }

    QStringList nulls;
    for (int i = 0; i < kMixers; ++i)
        nulls << QStringLiteral("null");
    const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly(nulls);
    SimulatedClock clock(QDateTime::currentDateTime(), kSpeed);

    // The baseline is read before any mixer is built, so opening, first decoding and later
    // teardown are all counted as the engine's cost.
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    std::vector<std::unique_ptr<TcbDSMixer>> mixers;
    std::vector<TcbDSMixerChannel*> players;
    for (int m = 0; m < kMixers; ++m) {
        auto mixer = std::make_unique<TcbDSMixer>(devices, clock);
        mixer->SetDeviceIndex(m);
        mixer->SetFrequency(44100);
        for (int p = 0; p < kPlayers; ++p) {
            auto* ch = new TcbDSMixerChannel(*mixer);
            ch->OpenFile(files[m * kPlayers + p]);
            ch->Play();
            players.push_back(ch);
        }
        mixers.push_back(std::move(mixer));
    }
    const qint64 end = clock.monotonicMs() + kSimulatedSeconds * 1000;
    double rss = 0;
    // The clock moves at most one simulated second per wait, so queued events run and the peak
    // memory is sampled about sixty times.
    while (clock.monotonicMs() < end) {
        clock.waitUntilMonotonic(std::min(end, clock.monotonicMs() + 1000));
        app.processEvents();
        rss = std::max(rss, rssMb());
    }
    std::vector<std::uint32_t> steps;
    std::vector<double> callbackShares;
    std::uint64_t underruns = 0;
    // Each callback time is divided by its device's period, giving the share of the period spent
    // inside the callback.
    for (auto& mixer : mixers) {
        underruns += mixer->Underruns();
        const TOutputDevice* dev = mixer->Device();
        if (dev)
            for (std::uint32_t us : dev->CallbackTimes().snapshot())
                callbackShares.push_back(double(us) / dev->PeriodUs());
    }
    for (TcbDSMixerChannel* ch : players) {
        const auto s = ch->StepTimes().snapshot();
        steps.insert(steps.end(), s.begin(), s.end());
    }
    mixers.clear();
    const double engineCpu = cpuSeconds(RUSAGE_SELF) - cpu0;

    // The children's baseline excludes the ffmpeg runs that built the fixtures, which also count
    // as children.
    const double child0 = cpuSeconds(RUSAGE_CHILDREN);
    for (const QString& f : files)
        run({"-threads", "1", "-i", f, "-t", QString::number(kDecodedSeconds), "-f", "null", "-"});
    const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - child0;

    std::printf("engine_cpu_s: %.2f\n", engineCpu);
    std::printf("ffmpeg_cpu_s: %.2f\n", ffmpegCpu);
    std::printf("engine_cpu_ratio: %.2f\n", ffmpegCpu > 0 ? engineCpu / ffmpegCpu : 0.0);
    std::printf("refill_p999_ms: %.2f\n", percentile(steps, 0.999) / 1000.0);
    std::printf("underruns: %llu\n", static_cast<unsigned long long>(underruns));
    std::printf("callback_p99_share: %.4f\n", percentile(callbackShares, 0.99));
    std::printf("engine_rss_mb: %.1f\n", rss);
    return 0;
}
