// The presenter's page.
//
// live_add_200_files_s     adding 200 tagged 20-second MP3 files to the live list (duration
//                          and tags read from each), median of 3 (goal <= 2)
// overlay_start_spread_ms  the overlay sent to three channels on the wall clock: the largest
//                          difference between the instants the three players started, median of
//                          9 sends (goal <= 12, one device period)
#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "playout/livelist.h"
#include "playout/liveoverlay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kavro;

namespace {

// Sorts a copy and takes the element at size/2, so 3 runs give the second smallest and 9 runs the
// fifth; an empty vector gives -1, the same value the benchmarks use for failure.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double addSeconds(const QTemporaryDir& dir) {
    const QString first = dir.filePath(QStringLiteral("song000.mp3"));
    // Only this first file goes through the encoder; the other 199 are byte copies, so every file
    // carries the same tags and 20-second length.
    const QString err = test::makeTone(
        first, 440, 20.0, 0.5, 44100, 2,
        {"-c:a", "libmp3lame", "-b:a", "192k", "-id3v2_version", "3", "-metadata", "title=晨曲",
         "-metadata", "artist=歌手", "-metadata", "album=专辑", "-metadata", "date=2001"});
    // A failed encode, a failed copy or a count other than 200 from addFiles all return -1, which
    // main prints as the result.
    if (!err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return -1;
    }
    QStringList files{first};
    for (int i = 1; i < 200; ++i) {
        const QString p = dir.filePath(QString::asprintf("song%03d.mp3", i));
        if (!QFile::copy(first, p))
            return -1;
        files << p;
    }
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        // A new list for each run, so no run starts from entries added by the one before.
        LiveList list(LiveListKind::Live, dir.path());
        QElapsedTimer t;
        t.start();
        if (list.addFiles(files) != 200)
            return -1;
        runs.push_back(t.nsecsElapsed() / 1e9);
    }
    return median(runs);
}

// Three channels on null virtual devices share one wall clock, each mixer bound to device index
// n-1; each send records a steady-clock instant per started player, and the spread is the latest
// minus the earliest in milliseconds.
double overlaySpreadMs(const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("overlay.mp3"));
    if (!test::makeTone(file, 880, 5.0, 0.5, 44100, 2, {"-c:a", "libmp3lame"}).isEmpty())
        return -1;
    WallClock clock;
    const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"null", "null", "null"});
    std::array<TChannel, kChannelCount> channels;
    for (int n = 1; n <= 3; ++n) {
        TChannel& c = channels[n - 1];
        c.number = n;
        c.usable = true;
        c.mixer = std::make_unique<TcbDSMixer>(devices, clock);
        c.mixer->SetDeviceIndex(n - 1);
        for (auto& p : c.players)
            p = new TcbDSMixerChannel(*c.mixer);
        c.mixer->Open();
    }
    LiveOverlay overlay(channels, dir.path());
    std::vector<std::chrono::steady_clock::time_point> starts;
    overlay.onStarted = [&](int) { starts.push_back(std::chrono::steady_clock::now()); };
    overlay.onError = [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); };
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        // Cleared per send so the spread covers only this send's three starts.
        starts.clear();
        if (overlay.SendToChannels({1, 2, 3}, file, false, -600, 0) != 3)
            return -1;
        const auto [lo, hi] = std::minmax_element(starts.begin(), starts.end());
        runs.push_back(std::chrono::duration<double, std::milli>(*hi - *lo).count());
        // Stopped before the next send, so each send finds the three players idle.
        overlay.Stop({1, 2, 3});
    }
    return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Both benchmarks write into the same temporary directory, which is removed when main returns.
    std::printf("live_add_200_files_s: %.3f\n", addSeconds(dir));
    std::printf("overlay_start_spread_ms: %.3f\n", overlaySpreadMs(dir));
    return 0;
}
