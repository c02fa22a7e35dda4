// The pre-air check of a full station: eight channels of 2,000-row schedules whose rows name a
// few hundred distinct short files (and some missing ones), every file opened.
//   check_day_8ch_s: seconds for the whole check (goal: at most 10)

#include "audio/audiotestutil.h"
#include "common/timetext.h"
#include "playout/preaircheck.h"
#include "playout/stationfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace kavro;
using namespace kavro::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StationFixture s;
    constexpr int kFiles = 300;
    constexpr int kMissing = 20;
    constexpr int kRows = 2000;
    const int rate = 22050;
    const QByteArray data(rate * 2, '\0');  // one second of mono 16-bit
    QDir().mkpath(s.file(QStringLiteral("音乐")));
    for (int i = 0; i < kFiles; ++i) {
        QFile f(s.file(QStringLiteral("音乐/%1.wav").arg(i)));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(wavHeader(rate, 1, std::uint32_t(data.size())));
        f.write(data);
    }
    QStringList devices, states;
    for (int n = 1; n <= 8; ++n) {
        devices << QStringLiteral("(%1)虚拟声卡%2").arg(n - 1, 2, 10, QLatin1Char('0')).arg(n - 1);
        states << QStringLiteral("使用");
    }
    s.setDevices(devices, states);
    for (int n = 1; n <= 8; ++n) {
        GridTable g(14, kRows + 1);
        for (int r = 1; r <= kRows; ++r) {
            // A timed entry every ten rows, each row one second: the day is planned end to end.
            const bool timed = (r - 1) % 10 == 0;
            const int file = (r * 7 + n * 13) % (kFiles + kMissing);
            g.setCell(1, r,
                      timed ? QStringLiteral("定时文件播出") : QStringLiteral("顺序文件播出"));
            g.setCell(2, r, QStringLiteral("音乐/%1.wav").arg(file));
            if (timed)
                g.setCell(3, r, SecondsToTime(6 * 3600 + (r - 1)));
            g.setCell(4, r, QStringLiteral("00:00:01"));
        }
        const QString p = s.file(QStringLiteral("Data/节目表.W%1").arg(n, 2, 10, QLatin1Char('0')));
        SaveGridToIni(p, QStringLiteral("节目内容"), g);
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("审核人员"),
                       QStringLiteral("审核员"));
    }
    QElapsedTimer t;
    t.start();
    const PreAirReport r = RunPreAirCheck(s.path(), QDate(2026, 5, 6));
    const double seconds = t.elapsed() / 1000.0;
    if (!r.stationRead || r.channels != 8 || r.entries != 8 * kRows) {
        std::fprintf(stderr, "the check did not cover the station\n");
        return 1;
    }
    std::printf("check_day_8ch_s: %.2f\n", seconds);
    return 0;
}
