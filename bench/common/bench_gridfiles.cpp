// Loading and saving grid tables against reading and writing the same number of bytes raw with
// QFile, measured in the same run: a 5000-row schedule section (14 columns) in a settings file
// and a 100,000-line grid text file (a year of play history at a busy station).
// Every figure is the median of several runs. Saves replace the file atomically and flush it to
// the disk, so they are compared with a raw write that flushes too (and, for reference, one
// that does not). Loads leave rows undecoded until first read, so the time to load and then read
// every cell is printed as well.

#include "common/gridfiles.h"
#include "common/inifile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

using namespace kavro;

namespace {

// Nine runs is odd, so the median is a single middle value: index 9 / 2 = 4, the fifth fastest.
constexpr int kRuns = 9;

// Runs the work kRuns times on the wall clock, converts each time from nanoseconds to
// milliseconds, sorts them and returns the middle one, so one slow or fast outlier at either end
// does not move the figure.
double medianMs(const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Aborts if the file cannot be opened or reads back empty, so a missing file cannot pass as a fast
// read.
void rawRead(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        std::abort();
}

// flush only hands Qt's buffer to the operating system; with sync, fsync also waits for the disk,
// which matches saves that flush to the disk.
void rawWrite(const QString& path, const QByteArray& bytes, bool sync) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(bytes);
    f.flush();
    if (sync)
        ::fsync(f.handle());
}

// Cycles through the list by index modulo its size, e.g. index 7 of five entries gives entry 2;
// the list must not be empty.
QString pick(const QStringList& list, int i) {
    return list[i % list.size()];
}

// Builds a 14-column table with a header in row 0 and data in rows 1 to rows, mixing Chinese and
// Latin text, with some cells left empty, so the grid is varied rather than uniform.
GridTable scheduleGrid(int rows) {
    const QStringList types = {QStringLiteral("定时文件播出"), QStringLiteral("顺序文件播出"),
                               QStringLiteral("定时插播文件"), QStringLiteral("定时转播"),
                               QStringLiteral("定时启动设备")};
    const QStringList titles = {QStringLiteral("早间新闻"), QStringLiteral("天气预报"),
                                QStringLiteral("交通广播 Traffic"), QStringLiteral("音乐时间"),
                                QStringLiteral("Morning Show")};
    GridTable g(14, rows + 1);
    g.setRow(0, {QStringLiteral("序号"), QStringLiteral("节目类型"), QStringLiteral("开始时间"),
                 QStringLiteral("时长"), QStringLiteral("节目名称"), QStringLiteral("文件路径"),
                 QStringLiteral("音量"), QStringLiteral("声道"), QStringLiteral("淡入"),
                 QStringLiteral("淡出"), QStringLiteral("设备命令"), QStringLiteral("播后命令"),
                 QStringLiteral("备注"), QStringLiteral("状态")});
    for (int r = 1; r <= rows; ++r) {
        // Seconds since midnight: row 1 gives 18017, printed as 05:00:17. Hours are not wrapped,
        // so row 5000 gives 103000, printed as 28:36:40.
        const int start = 5 * 3600 + r * 17;
        g.setRow(
            r,
            {QString::number(r).rightJustified(4, u' '), pick(types, r),
             QString::asprintf("%02d:%02d:%02d", start / 3600, start / 60 % 60, start % 60),
             QString::asprintf("00:%02d:%02d", r % 60, r * 7 % 60), pick(titles, r),
             QStringLiteral("D:\\节目\\%1\\%2.mp3").arg(pick(titles, r)).arg(r, 5, 10, QChar('0')),
             QString::number(60 + r % 40), r % 3 ? QStringLiteral("立体声") : "L", "3", "3",
             r % 9 ? QString() : QStringLiteral("A1B2C3"), QString(),
             r % 5 ? QString() : QStringLiteral("整点报时前"), QString()});
    }
    return g;
}

// Nine columns; row 0 is left unset and only rows 1 to rows are filled.
GridTable historyGrid(int rows) {
    const QStringList titles = {QStringLiteral("早间新闻"), QStringLiteral("天气预报"),
                                QStringLiteral("广告 联播"), QStringLiteral("Song of the day"),
                                QStringLiteral("音乐时间")};
    GridTable g(9, rows + 1);
    for (int r = 1; r <= rows; ++r) {
        // Wraps within one day: row 3000 gives 93000 % 86400 = 6600, printed as 01:50:00.
        const int t = r * 31 % 86400;
        g.setRow(r,
                 {QStringLiteral("%1频道").arg(r % 8 + 1, 2, 10, QChar('0')),
                  QString::asprintf("2026-05-%02d", r % 28 + 1),
                  QString::asprintf("%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60),
                  QString::asprintf("00:%02d:%02d", r % 60, r * 7 % 60), pick(titles, r),
                  QStringLiteral("E:\\广告\\%1.wav").arg(r % 977), QStringLiteral("定时文件播出"),
                  r % 4 ? QStringLiteral("播完") : QStringLiteral("中断"), "admin"});
    }
    return g;
}

// Reads every cell of every row, which forces rows that a load left undecoded to be decoded, so
// the load-and-read figures include that cost.
void touchAll(const GridTable& g) {
    qsizetype total = 0;
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.colCount(); ++c)
            total += g.cell(c, r).size();
    if (total < 0)
        std::abort();
}

// Prints every figure, byte counts included, as a double with three decimals.
void line(const char* name, double value) {
    std::printf("%s: %.3f\n", name, value);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Kavro.INI");
    const QString raw = dir.filePath("raw.bin");
    const QString text = dir.filePath("history.His");

    // A settings file with other sections around the schedule.
    {
        // Twenty sections of twenty keys each, so the schedule section sits among 400 other values
        // that a save must keep and a load must skip.
        IniFile settings;
        for (int s = 0; s < 20; ++s)
            for (int k = 0; k < 20; ++k)
                settings.setValue(QStringLiteral("Section%1").arg(s),
                                  QStringLiteral("key%1").arg(k), QStringLiteral("值%1").arg(k));
        settings.save(ini);
    }
    const GridTable schedule = scheduleGrid(5000);
    // A first save before timing creates the section and fixes the file size, so the raw write can
    // move the same number of bytes, all 'x'.
    SaveGridToIni(ini, QStringLiteral("Schedule"), schedule);
    const qsizetype iniBytes = QFileInfo(ini).size();
    const QByteArray iniSame(iniBytes, 'x');

    // Each timed save rewrites the same schedule into a file that already holds it.
    const double iniSave =
        medianMs([&] { SaveGridToIni(ini, QStringLiteral("Schedule"), schedule); });
    const double iniRawWriteSync = medianMs([&] { rawWrite(raw, iniSame, true); });
    const double iniRawWrite = medianMs([&] { rawWrite(raw, iniSame, false); });
    // Each run loads into a new table, so no run starts from the rows of an earlier one.
    const double iniLoad = medianMs([&] {
        GridTable g(1, 2);
        LoadGridFromIni(ini, QStringLiteral("Schedule"), g);
    });
    // The same load as above, followed by touchAll, to show what the undecoded rows cost once they
    // are read.
    const double iniLoadAll = medianMs([&] {
        GridTable g(1, 2);
        LoadGridFromIni(ini, QStringLiteral("Schedule"), g);
        touchAll(g);
    });
    const double iniRawRead = medianMs([&] { rawRead(ini); });

    const GridTable history = historyGrid(100000);
    SaveGridToText(history, text);
    const qsizetype textBytes = QFileInfo(text).size();
    const QByteArray textSame(textBytes, 'x');
    const double textSave = medianMs([&] { SaveGridToText(history, text); });
    const double textRawWriteSync = medianMs([&] { rawWrite(raw, textSame, true); });
    const double textRawWrite = medianMs([&] { rawWrite(raw, textSame, false); });
    // Only the plain text loads add their result here; any nonzero total aborts before a figure is
    // printed.
    int invalid = 0;
    const double textLoad = medianMs([&] {
        GridTable g(9, 2);
        invalid += LoadGridFromText(g, text);
    });
    const double textLoadAll = medianMs([&] {
        GridTable g(9, 2);
        LoadGridFromText(g, text);
        touchAll(g);
    });
    const double textRawRead = medianMs([&] { rawRead(text); });
    if (invalid)
        std::abort();

    line("schedule_section_file_bytes", static_cast<double>(iniBytes));
    line("schedule_load_ms", iniLoad);
    line("schedule_raw_read_ms", iniRawRead);
    // Ratios divide by the raw read or write of the same number of bytes, so 1.0 means as fast as
    // QFile alone.
    line("schedule_load_ratio", iniLoad / iniRawRead);
    line("schedule_load_and_read_all_cells_ms", iniLoadAll);
    line("schedule_load_and_read_all_cells_ratio", iniLoadAll / iniRawRead);
    line("schedule_save_ms", iniSave);
    line("schedule_raw_write_fsync_ms", iniRawWriteSync);
    // The save is set against the raw write that also calls fsync, since saves flush to the disk
    // too; the ratio after it against the write without fsync is for reference.
    line("schedule_save_ratio", iniSave / iniRawWriteSync);
    line("schedule_raw_write_no_fsync_ms", iniRawWrite);
    line("schedule_save_ratio_vs_write_without_fsync", iniSave / iniRawWrite);
    line("history_text_file_bytes", static_cast<double>(textBytes));
    line("history_load_ms", textLoad);
    line("history_raw_read_ms", textRawRead);
    line("history_load_ratio", textLoad / textRawRead);
    line("history_load_and_read_all_cells_ms", textLoadAll);
    line("history_load_and_read_all_cells_ratio", textLoadAll / textRawRead);
    line("history_save_ms", textSave);
    line("history_raw_write_fsync_ms", textRawWriteSync);
    line("history_save_ratio", textSave / textRawWriteSync);
    line("history_raw_write_no_fsync_ms", textRawWrite);
    line("history_save_ratio_vs_write_without_fsync", textSave / textRawWrite);
    return 0;
}
