// The statistics program's figures: a query over a year of play history (365 day files of
// 4,500 records each, generated into a temporary station first, outside the timing) with the
// page cache warm, the same with a file-name filter, the query against a plain line-splitting
// scan of the same files in the same run, and a 2,000-row schedule printed to PDF. Each figure
// is the best of five runs; the year query and the plain scan take turns, so that both meet the
// same neighbours on a shared machine. The query's CPU time (all its threads) is printed beside
// its wall time, and the memory a year's result holds.

#include "common/atomicfile.h"
#include "common/gridtable.h"
#include "common/textcodec.h"
#include "stats/historyquery.h"
#include "stats/printpages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace kavro;

namespace {

constexpr int kDays = 365;
constexpr int kRecordsPerDay = 4500;
const QDate kFirstDay(2026, 1, 1);

void generateYear(const QString& station) {
    QDir(station).mkpath(QStringLiteral("Played"));
    const QList<QByteArray> actions = {
        toGbk(QStringLiteral("开始播出")), toGbk(QStringLiteral("播出完毕")),
        toGbk(QStringLiteral("报时")), toGbk(QStringLiteral("开始空闲播出"))};
    const QList<QByteArray> items = {toGbk(QStringLiteral("D:\\节目\\新闻\\早间新闻联播-")),
                                     toGbk(QStringLiteral("D:\\音乐\\流行歌曲\\经典老歌第")),
                                     toGbk(QStringLiteral("广告\\广告-收音机-")),
                                     toGbk(QStringLiteral("报时文件\\08点整-"))};
    for (int d = 0; d < kDays; ++d) {
        const QDate day = kFirstDay.addDays(d);
        const QByteArray date = day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        QByteArray bytes;
        bytes.reserve(kRecordsPerDay * 100);
        char buf[64];
        for (int r = 0; r < kRecordsPerDay; ++r) {
            const int second = r * 86399 / kRecordsPerDay;
            std::snprintf(buf, sizeof buf, "%4d^^%d^^", r + 1, r % 8 + 1);
            bytes += buf;
            bytes += items[r % items.size()];
            std::snprintf(buf, sizeof buf, "%d.mp3^^", (r * 7919) % 10000);
            bytes += buf;
            bytes += date;
            std::snprintf(buf, sizeof buf, "^^%02d:%02d:%02d^^", second / 3600, second / 60 % 60,
                          second % 60);
            bytes += buf;
            bytes += actions[r % actions.size()];
            bytes += "^^\r\n";
        }
        writeFileAtomically(QDir(station).filePath(QStringLiteral("Played/") + date + ".His"),
                            bytes);
    }
}

// The best of five runs: on a shared machine the slower runs measure the neighbours.
double bestSeconds(const std::function<void()>& run) {
    std::vector<double> s;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        s.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(s.begin(), s.end());
    return s[0];
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best wall and CPU seconds of five runs of a and of b, the two taking turns.
struct Timing {
    double wall = 1e9;
    double cpu = 1e9;
    void run(const std::function<void()>& f) {
        QElapsedTimer t;
        const double cpu0 = processCpuSeconds();
        t.start();
        f();
        wall = std::min(wall, t.nsecsElapsed() / 1e9);
        cpu = std::min(cpu, processCpuSeconds() - cpu0);
    }
};
void bestInTurns(Timing& a, const std::function<void()>& runA, Timing& b,
                 const std::function<void()>& runB) {
    for (int i = 0; i < 5; ++i) {
        a.run(runA);
        b.run(runB);
    }
}

// Resident memory of the process in MB, from /proc/self/statm: all of it, and the part not
// backed by files (the mapped day files are the page cache's own pages).
struct Resident {
    double all = 0;
    double heap = 0;
};
Resident resident() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 3)
        return {};
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
    return {fields[1].toDouble() * page, (fields[1].toDouble() - fields[2].toDouble()) * page};
}

// The plainest scan of the same files: read each whole, split lines, count those whose channel
// cell (the second) is "1".
long long referenceScan(const QStringList& paths) {
    long long count = 0;
    for (const QString& path : paths) {
        const QByteArray bytes = readWholeFile(path);
        std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
        while (!rest.empty()) {
            const size_t lf = rest.find('\n');
            const std::string_view line = rest.substr(0, lf);
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
            const size_t a = line.find("^^");
            if (a == std::string_view::npos)
                continue;
            const size_t b = line.find("^^", a + 2);
            if (b != std::string_view::npos && line.substr(a + 2, b - a - 2) == "1")
                ++count;
        }
    }
    return count;
}

GridTable scheduleTable(int rows) {
    GridTable t(14, rows + 1);
    t.setRow(0, {"序号", "节目类型", "播出或操作", "定时开播", "节目长度", "声道", "音量", "开/闭",
                 "预播时间", "备注说明", "结束时间", "播后控制", "广告", "垫乐"});
    for (int r = 1; r <= rows; ++r)
        t.setRow(r, {QStringLiteral("%1").arg(r, 4), QStringLiteral("顺序文件播出"),
                     QStringLiteral("D:\\音乐\\流行歌曲\\经典老歌第%1首.mp3").arg(r), QString(),
                     QStringLiteral("00:03:30"), QStringLiteral("立体声"), QStringLiteral("5000"),
                     QString(), QStringLiteral("07:%1:00").arg(r % 60, 2, 10, QLatin1Char('0')),
                     QStringLiteral("演示音乐"), QString(), QString(), QString(), QString()});
    for (int c = 0; c < 14; ++c)
        t.setColWidth(c, c == 2 ? 240 : 64);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir station;
    generateYear(station.path());

    StatsQuery query;
    query.from = kFirstDay;
    query.to = kFirstDay.addDays(kDays - 1);
    QStringList paths;
    for (const QString& p : HistoryDayFiles(station.path()))
        paths.append(p);

    int rows = RunHistoryQuery(station.path(), query).rowCount();  // warms the page cache
    long long channelOne = 0;
    Timing year, reference;
    bestInTurns(
        year, [&] { rows = RunHistoryQuery(station.path(), query).rowCount(); }, reference,
        [&] { channelOne = referenceScan(paths); });
    StatsQuery contains = query;
    contains.file = QStringLiteral("新闻");
    int found = 0;
    const double containsYear =
        bestSeconds([&] { found = RunHistoryQuery(station.path(), contains).rowCount(); });
    const Resident before = resident();
    Resident held;
    {
        const HistoryResult result = RunHistoryQuery(station.path(), query);
        held = resident();
    }

    const GridTable schedule = scheduleTable(2000);
    PrintLayout layout;
    ResetColumns(layout, schedule.colCount());
    layout.title = QStringLiteral("节目表.W01");
    layout.font = QFont(QStringLiteral("Noto Sans CJK SC"), 9);
    const QString pdf = QDir(station.path()).filePath(QStringLiteral("schedule.pdf"));
    const double print =
        bestSeconds([&] { WriteListPdf(pdf, schedule, layout, QDateTime::currentDateTime()); });

    std::printf("stats_year_records: %d\n", rows);
    std::printf("stats_year_contains_records: %d\n", found);
    std::printf("stats_year_reference_channel1_records: %lld\n", channelOne);
    std::printf("stats_year_query_s: %.3f\n", year.wall);
    std::printf("stats_year_query_cpu_s: %.3f\n", year.cpu);
    std::printf("stats_year_result_mb: %.0f\n", held.all - before.all);
    std::printf("stats_year_result_heap_mb: %.0f\n", held.heap - before.heap);
    std::printf("stats_year_contains_query_s: %.3f\n", containsYear);
    std::printf("stats_year_reference_scan_s: %.3f\n", reference.wall);
    std::printf("stats_year_reference_scan_cpu_s: %.3f\n", reference.cpu);
    std::printf("stats_year_vs_reference_ratio: %.2f\n", year.wall / reference.wall);
    std::printf("print_pdf_2000_rows_s: %.3f\n", print);
    return 0;
}
