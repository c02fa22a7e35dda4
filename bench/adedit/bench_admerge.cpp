// How long merging a channel's ads takes (every load of a checked channel's schedule runs it,
// and a reload of all eight channels must fit in one tick of the main cycle):
//
// merge_2000_rows_ms  merge 192 slots of three ads each (one timed slot an hour, the others
//                     untimed) into a 2,000-row schedule, both arrangements included
//                     (processor time of the fastest of seven runs; goal: 100 ms)
#include "adedit/admerge.h"
#include "common/scheduletypes.h"
#include "editor/schedulefixtures.h"  // tests/editor

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace kavro;
using namespace kavro::test;

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

AdTables threeAdsInEverySlot() {
    AdTables t;
    QString allSlots;
    for (int slot = 1; slot <= kAdSlotCount; ++slot) {
        allSlots += QString::number(slot) + u',';
        t.slotTable.setCell(kSlotColTime, slot, DefaultSlotTime(slot));
        if (slot % 4 == 1)
            t.slotTable.setCell(kSlotColTimed, slot, kAdMark);
    }
    t.adList.setRowCount(4);
    const char* const files[] = {"a.mp3", "b.mp3", "c.mp3"};
    for (int i = 0; i < 3; ++i) {
        t.adList.setCell(kAdColFile, i + 1, QString::fromLatin1(files[i]));
        t.adList.setCell(kAdColDuration, i + 1, QStringLiteral("00:00:15"));
        t.adList.setCell(kAdColEndDate, i + 1, QStringLiteral("2099-12-31"));
        t.adList.setCell(kAdColSlots, i + 1, allSlots);
        t.adList.setCell(kAdColLevel, i + 1, QString(QLatin1Char('A' + i)));
        t.adList.setCell(kAdColWeekdays, i + 1, kAdAllWeekdays);
    }
    t.rebuildWorkingList();
    return t;
}

}  // namespace

int main() {
    Station station;
    const FileExists exists = station.exists();
    const GridTable schedule = generatedSchedule(100, 100, 20, 2000);
    const AdTables ads = threeAdsInEverySlot();
    const AdLineUpFilter filter = AdLineUpFilter::ForDay(QDate(2026, 3, 10));
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        GridTable g = schedule;
        const double before = threadCpuMs();
        const AdMergeResult r = MergeAds(g, ads, filter, exists);
        const double ms = threadCpuMs() - before;
        if (r.adEntries != 3 * kAdSlotCount || g.rowCount() != schedule.rowCount() + r.adEntries) {
            std::fprintf(stderr, "bench_admerge: the ads were not all merged\n");
            return 1;
        }
        best = std::min(best, ms);
    }
    std::printf("merge_2000_rows_ms: %.1f\n", best);
    return 0;
}
