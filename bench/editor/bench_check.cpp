// How long the schedule check takes ("保存" runs it before every write):
//
// check_2000_rows_ms           check, sort and time a 2,000-row schedule of 100 segments, 100
//                              three-row insert blocks and 20 device starts in shuffled order
//                              (processor time of the fastest of seven runs, each on a fresh
//                              copy out of the caches; goal: 50 ms)
// check_10000_over_2000_ratio  the same for 10,000 rows (500 segments, 500 blocks, 100 device
//                              starts) divided by the 2,000-row time, measured in the same run
//                              (goal: 6; a re-timing of the whole schedule per merged block would
//                              make it about 25)
#include "editor/schedulecheck.h"
#include "editor/schedulefixtures.h"  // tests/editor

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kavro;
using namespace kavro::test;

namespace {

// A copy with cells of its own, as a freshly loaded schedule has (a plain copy would share
// the source's texts, warm in the cache from the run before).
GridTable freshCopy(const GridTable& source) {
    GridTable g(source.colCount(), source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        QStringList cells;
        for (const QString& c : source.rowCells(r))
            cells << QString(c.constData(), c.size());
        g.setRow(r, cells);
    }
    return g;
}

// Pushes the schedules out of the processor caches, so that every run starts cold as a check
// after an editing session does, whatever the schedule's size.
void evictCaches() {
    static std::vector<char> buffer(64 << 20);
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = static_cast<char>(buffer[i] + 1);
}

// Processor time of this thread: on a machine shared with other work, the time the check was
// descheduled is not the check's.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One check of a copy of the schedule, in milliseconds; -1 when it did not check.
double checkMs(const GridTable& source, const FileExists& exists) {
    GridTable g = freshCopy(source);
    evictCaches();
    const double before = threadCpuMs();
    const ScheduleCheckResult r = CheckSchedule(g, exists);
    const double ms = threadCpuMs() - before;
    return r.ok && g.rowCount() == source.rowCount() ? ms : -1;
}

}  // namespace

int main() {
    Station station;
    const FileExists exists = station.exists();
    const GridTable small = generatedSchedule(100, 100, 20, 2000);
    const GridTable large = generatedSchedule(500, 500, 100, 10000);
    // The two sizes take turns, so both meet the same load of a shared machine; the fastest
    // run of each is the one least disturbed by it.
    double bestSmall = 1e9, bestLarge = 1e9;
    for (int i = 0; i < 7; ++i) {
        const double s = checkMs(small, exists);
        const double l = checkMs(large, exists);
        if (s < 0 || l < 0) {
            std::fprintf(stderr, "bench_check: the generated schedule did not check\n");
            return 1;
        }
        bestSmall = std::min(bestSmall, s);
        bestLarge = std::min(bestLarge, l);
    }
    std::printf("check_2000_rows_ms: %.1f\n", bestSmall);
    std::printf("check_10000_over_2000_ratio: %.2f\n", bestLarge / bestSmall);
    return 0;
}
