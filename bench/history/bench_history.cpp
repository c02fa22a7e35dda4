// What a play-history record costs the playout thread: RecordHistory with its flush to the disk
// (the default) against the same record without the flush, measured in the same run on the same
// folder. Each figure is the median over 2000 records of a day's file.

#include "playout/playhistory.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavro;

namespace {

constexpr int kRecords = 2000;

struct Figures {
    double medianUs;
    double p99Us;
};

Figures measure(bool sync, const QString& dir) {
    WallClock clock;
    PlayHistory h(clock, dir);
    h.setSyncToDisk(sync);
    h.load();
    std::vector<double> us;
    us.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        QElapsedTimer t;
        t.start();
        h.RecordHistory(i % 8 + 1, QStringLiteral("D:/音乐/早间新闻-%1.mp3").arg(i), kActionStart);
        us.push_back(t.nsecsElapsed() / 1e3);
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

}  // namespace

int main() {
    QTemporaryDir synced, unsynced;
    QDir(synced.path()).mkpath(QStringLiteral("Played"));
    QDir(unsynced.path()).mkpath(QStringLiteral("Played"));
    const Figures a = measure(false, unsynced.path());
    const Figures b = measure(true, synced.path());
    std::printf("history_record_unsynced_median_us: %.1f\n", a.medianUs);
    std::printf("history_record_unsynced_p99_us: %.1f\n", a.p99Us);
    std::printf("history_record_synced_median_us: %.1f\n", b.medianUs);
    std::printf("history_record_synced_p99_us: %.1f\n", b.p99Us);
    return 0;
}
