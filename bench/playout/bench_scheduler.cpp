// How close to its second a timed entry starts, and whether a long run keeps every start:
//
// start_offset_max_ms     stepped clock, wav devices, 200 timed entries: the largest distance,
//                         read in the air-check recording, between an entry's second and the first
//                         sample of its file (goal: 1 ms; the file starts on the frame of its
//                         second)
// start_lateness_p50_ms   wall clock, null devices, 100 timed entries 2 s apart: median of (the
//                         moment the programme player's Play ran − the entry's second)
// start_lateness_ratio    the same median for a free-running 333 ms tick emulated in the same run,
//                         divided by ours
// soak_24h_*              eight channels, an entry a minute each, 24 simulated hours on a stepped
//                         clock as fast as the machine goes: missed timed entries, resident
//                         memory growth from hour 1 to hour 24, simulated-to-real speed
#include "playout/kavroruntime.h"
#include "playout/scenariofixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace kavro;
using namespace kavro::test;

namespace {

// Resident memory after handing freed heap pages back to the system, so that what is measured
// is memory in use, not what the allocator keeps cached from earlier peaks.
double rssMb() {
    malloc_trim(0);
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 wallUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void startOffset() {
    constexpr int kEntries = 200;
    Scenario s(at("2026-05-06 06:59:58.000"), true);
    s.bind(1);
    const QString tone = s.tone("t.wav", 1000, 0.5);
    QList<Entry> rows;
    for (int i = 0; i < kEntries; ++i) {
        const int sec = 7 * 3600 + 2 * i;
        rows << Entry(kTypeTimedFile, tone, SecondsToTime(sec), "00:00:01", "关闭");
    }
    s.schedule(1, rows);
    if (!s.start()) {
        std::printf("start_offset_max_ms: failed to start\n");
        return;
    }
    s.run(qint64(2 + 2 * kEntries) * 1000);
    s.engine->Shutdown();
    const Wav w = s.air(1);
    double worst = 0, sum = 0;
    int found = 0;
    for (int i = 0; i < kEntries; ++i) {
        const QDateTime second = at("2026-05-06 07:00:00.000").addSecs(2 * i);
        const std::int64_t due = s.frameAt(second);
        const std::int64_t first = firstLoud(w, 0, 8, s.frameAt(second.addMSecs(-900)));
        if (first < 0 || first > due + 44100)
            continue;
        const double ms = double(first - due) * 1000.0 / 44100.0;
        worst = std::max(worst, std::abs(ms));
        sum += ms;
        ++found;
    }
    std::printf("start_offset_max_ms: %.2f\n", worst);
    std::printf("start_offset_mean_ms: %.2f\n", found ? sum / found : 0.0);
    std::printf("start_offset_entries_heard: %d of %d\n", found, kEntries);
}

void startLateness() {
    const int kEntries = qEnvironmentVariableIntValue("BENCH_ENTRIES") > 0
                             ? qEnvironmentVariableIntValue("BENCH_ENTRIES")
                             : 100;
    StationFixture st;
    QDir(st.path()).mkpath("音乐");
    makeTone(st.file("音乐/t.wav"), 1000, 0.5, 0.5);
    st.set("SHUTDOWN", "spFadeIn", "0");
    st.set("SHUTDOWN", "spFadeOut", "0");
    st.set("START", "chkPlayFree", "NO");
    st.setDevices({"(01)"});
    WallClock clock;
    // The first entry a few seconds after start-up, then every 2 s.
    const qint64 firstMs = (clock.nowMs() / 1000 + 4) * 1000;
    const int firstSecond = SecondsOfDay(QDateTime::fromMSecsSinceEpoch(firstMs));
    GridTable g(14, kEntries + 1);
    for (int i = 1; i <= kEntries; ++i) {
        g.setCell(kColType, i, kTypeTimedFile);
        g.setCell(kColFile, i, "音乐/t.wav");
        g.setCell(kColStartTime, i, SecondsToTime(firstSecond + 2 * (i - 1)));
        g.setCell(kColLength, i, "00:00:01");
        g.setCell(kColFiller, i, "关闭");
    }
    SaveGridToIni(st.file("Data/节目表.W01"), "节目内容", g);
    const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"null", "null"});
    PlayoutEngine engine(clock, devices, {st.path(), st.path()});
    std::vector<double> ours, freeRunning;
    engine.playout().hooks().recordHistory = [&](int, const QString&, const QString& action) {
        if (action != QStringLiteral("开始播出"))
            return;
        const qint64 us = wallUs();
        ours.push_back(double(us - (us / 1000000) * 1000000) / 1000.0);
    };
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        QObject::connect(&engine.log(), &OperationLog::lineAdded, [](const QString& l) {
            const qint64 us = wallUs();
            std::fprintf(stderr, "%.3f %s\n", double(us % 1000000) / 1000.0,
                         l.toLocal8Bit().constData());
        });
    if (engine.Startup() != StartupResult::Started) {
        std::printf("start_lateness_p50_ms: failed to start\n");
        return;
    }
    // The tick as it would run without alignment: every 333 ms from an arbitrary phase; the
    // lateness of the first shot in each of the entries' seconds.
    QTimer freeTick;
    freeTick.setTimerType(Qt::PreciseTimer);
    qint64 lastSecond = -1;
    QObject::connect(&freeTick, &QTimer::timeout, [&] {
        const qint64 us = wallUs();
        const qint64 sec = us / 1000000;
        if (sec == lastSecond)
            return;
        lastSecond = sec;
        const qint64 rel = sec * 1000 - firstMs;
        if (rel >= 0 && rel % 2000 == 0 && rel / 2000 < kEntries)
            freeRunning.push_back(double(us - sec * 1000000) / 1000.0);
    });
    QTimer::singleShot(137, [&] { freeTick.start(333); });
    QEventLoop loop;
    QTimer::singleShot(int(firstMs - clock.nowMs()) + 2000 * kEntries + 500, &loop,
                       &QEventLoop::quit);
    loop.exec();
    engine.Shutdown();
    const double p50 = median(ours), freeP50 = median(freeRunning);
    std::printf("start_lateness_p50_ms: %.2f\n", p50);
    std::printf("start_lateness_free_tick_p50_ms: %.2f\n", freeP50);
    std::printf("start_lateness_ratio: %.1f\n", p50 > 0 ? freeP50 / p50 : 0.0);
    std::printf("start_lateness_entries: %zu of %d\n", ours.size(), kEntries);
}

void soak24h() {
    // Started on the programme-day boundary, so the whole day lies ahead.
    Scenario s(at("2026-05-06 06:00:00.000"), false);
    s.set("LoadSet", "LoadTime", "06:00:00");
    s.bind(8);
    const QString tone = s.tone("t.wav", 440, 20.0);
    for (int n = 1; n <= 8; ++n) {
        QList<Entry> rows;
        for (int m = 0; m < 24 * 60; ++m)
            rows << Entry(kTypeTimedFile, tone, SecondsToTime(6 * 3600 + m * 60 + n), "00:00:20",
                          "关闭");
        s.schedule(n, rows);
    }
    // Counted, not kept: the benchmark must not grow by what it measures. (The day's history
    // view, which holds every record of the day by design, is left out for the same reason.)
    std::array<int, 8> onTime{};
    s.keepLog = false;
    if (!s.start()) {
        std::printf("soak_24h: failed to start\n");
        return;
    }
    // The schedule grids keep stored rows packed until a cell is read; playing the day reads
    // every row once. Reading them all now (as a window showing the schedules does) keeps that
    // one-off unpacking out of the growth measured below.
    for (int n = 1; n <= 8; ++n) {
        const GridTable& g = s.engine->channel(n).schedule;
        for (int r = 0; r < g.rowCount(); ++r)
            (void)g.rowCells(r);
    }
    s.engine->playout().hooks().recordHistory = [&](int ci, const QString&, const QString& a) {
        if (a != QStringLiteral("开始播出"))
            return;
        const QTime t = s.clock.now().time();
        if (t.second() == ci + 1 && t.msec() < 5)
            ++onTime[ci];
    };
    QElapsedTimer real;
    real.start();
    double rssHour1 = 0, rssHour6 = 0;
    // BENCH_SOAK_HOURS shortens the run while looking for what grows; BENCH_TRACE prints every
    // hour's resident memory beside the allocator's own account (bytes in use, free, held).
    const int hours = qEnvironmentVariableIntValue("BENCH_SOAK_HOURS") > 0
                          ? qEnvironmentVariableIntValue("BENCH_SOAK_HOURS")
                          : 24;
    const bool trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    for (int hour = 1; hour <= hours; ++hour) {
        s.run(3600 * 1000, 500);
        if (hour == 1)
            rssHour1 = rssMb();
        if (hour == 6)
            rssHour6 = rssMb();
        if (trace) {
            const double rss = rssMb();
            const struct mallinfo2 mi = mallinfo2();
            std::fprintf(stderr,
                         "hour %d: rss %.3f MB after %.0f s; heap in use %.3f MB, free %.3f MB, "
                         "arena %.3f MB, mmapped %.3f MB\n",
                         hour, rss, real.elapsed() / 1000.0, mi.uordblks / 1048576.0,
                         mi.fordblks / 1048576.0, mi.arena / 1048576.0, mi.hblkhd / 1048576.0);
        }
    }
    const double rssHour24 = rssMb();
    const double seconds = real.elapsed() / 1000.0;
    int missed = 0;
    for (int n : onTime)
        missed += hours * 60 - n;
    std::printf("soak_24h_missed_timed_entries: %d\n", missed);
    std::printf("soak_24h_rss_growth_mb: %.2f\n", rssHour24 - rssHour1);
    // What still grows once the first hours of playing have settled the heap.
    std::printf("soak_24h_rss_growth_hour6_mb: %.2f\n", rssHour24 - rssHour6);
    std::printf("soak_24h_speed: %.0f\n", hours * 3600 / std::max(seconds, 0.001));
}

}  // namespace

int main(int argc, char** argv) {
    // As the playout program does, so that the soak measures the heap the station runs with.
    SetUpLongRunHeap(argv);
    QCoreApplication app(argc, argv);
    const QStringList only = app.arguments().mid(1);
    if (only.isEmpty() || only.contains("offset"))
        startOffset();
    if (only.isEmpty() || only.contains("lateness"))
        startLateness();
    if (only.isEmpty() || only.contains("soak"))
        soak24h();
    return 0;
}
