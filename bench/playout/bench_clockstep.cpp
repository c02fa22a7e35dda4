// Playout across a wall clock that is set while it runs (the network time service correcting
// it, an operator setting it): eight channels on virtual devices, a simulated clock at
// BENCH_SPEED (default 2) times real time whose wall time is set back 10 s and then forwards
// 10 minutes while every channel plays.
//
// clock_step_underruns               ring underruns of every player (goal 0)
// clock_step_missed_timed_entries    timed entries outside the 10 minutes jumped over that did
//                                    not start within their second (goal 0)
// clock_step_started_in_the_jump     entries whose second was jumped over and still started
//                                    (0: a jump of 120 s or more is taken at once)
// clock_step_missing_ends            entries that started and never reported their end (goal 0)
#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "common/gridfiles.h"
#include "common/timetext.h"
#include "playout/channelplayout.h"
#include "playout/playoutengine.h"
#include "playout/stationfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace kavro;
using namespace kavro::test;

namespace {

constexpr int kChannels = 8;
const QDateTime kStart(QDate(2026, 5, 6), QTime(6, 59, 58));

// Timed entries of every channel, 8 s long: before the step back, between the steps, in the
// 10 minutes jumped over, and after the jump. None lies in the 10 s that come again after the
// step back (an entry there would start a second time, as the second comes again).
const QList<QTime> kExpected{QTime(7, 0, 0),  QTime(7, 0, 10),  QTime(7, 0, 30),
                             QTime(7, 0, 40), QTime(7, 10, 50), QTime(7, 11, 0)};
const QList<QTime> kJumpedOver{QTime(7, 5, 0)};

// Run seconds (monotonic time since start) of the steps and of the end.
constexpr int kStepBackAt = 25;     // 07:00:23 -> 07:00:13
constexpr int kStepForwardAt = 55;  // 07:00:43 -> 07:10:43
constexpr int kEndAt = 82;          // 07:11:10

struct Start {
    int channel;
    QTime at;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double speed = qEnvironmentVariableIntValue("BENCH_SPEED") > 0
                             ? qEnvironmentVariableIntValue("BENCH_SPEED")
                             : 2.0;
    StationFixture st;
    QDir(st.path()).mkpath("音乐");
    const QString err = makeTone(st.file("音乐/t.wav"), 440, 8.0, 0.5);
    if (!err.isEmpty()) {
        std::printf("clock_step_underruns: cannot make the tone: %s\n", qPrintable(err));
        return 1;
    }
    st.set("SHUTDOWN", "spFadeIn", "0");
    st.set("SHUTDOWN", "spFadeOut", "0");
    st.set("START", "chkPlayFree", "NO");
    QStringList cells, devices;
    for (int n = 1; n <= kChannels; ++n) {
        cells << QString::asprintf("(%02d)", n % 8);
        devices << QStringLiteral("null");
    }
    st.setDevices(cells);
    QList<QTime> rows = kExpected + kJumpedOver;
    std::sort(rows.begin(), rows.end());
    GridTable g(14, int(rows.size()) + 1);
    for (int r = 1; r <= rows.size(); ++r) {
        g.setCell(kColType, r, kTypeTimedFile);
        g.setCell(kColFile, r, "音乐/t.wav");
        g.setCell(kColStartTime, r, SecondsToTime(rows[r - 1].msecsSinceStartOfDay() / 1000));
        g.setCell(kColLength, r, "00:00:08");
        g.setCell(kColVolume, r, "5000");
        g.setCell(kColFiller, r, "关闭");
    }
    for (int n = 1; n <= kChannels; ++n)
        SaveGridToIni(st.file(QString::asprintf("Data/节目表.W%02d", n)), "节目内容", g);

    SimulatedClock clock(kStart, speed);
    QElapsedTimer real;
    real.start();
    const TAudioDeviceList deviceList = TAudioDeviceList::VirtualOnly(devices);
    PlayoutEngine engine(clock, deviceList, {st.path(), st.path()});
    engine.history().setSyncToDisk(false);
    QList<Start> starts;
    std::array<int, kChannels> ends{};
    engine.playout().hooks().recordHistory = [&](int ci, const QString&, const QString& action) {
        if (action == QStringLiteral("开始播出"))
            starts << Start{ci + 1, clock.now().time()};
        else if (action == QStringLiteral("播出完毕"))
            ++ends[ci];
    };
    if (const StartupResult r = engine.Startup(); r != StartupResult::Started) {
        std::printf("clock_step_underruns: failed to start (%d)\n", int(r));
        return 1;
    }
    // Paced by a real timer of its own, so the run lasts as long whatever the clock under test
    // does.
    const auto runTo = [&](int runSeconds) {
        const qint64 untilRealMs = qint64(runSeconds * 1000 / speed);
        while (real.elapsed() < untilRealMs)
            app.processEvents(QEventLoop::AllEvents, 5);
    };
    runTo(kStepBackAt);
    clock.setTime(clock.now().addSecs(-10));
    runTo(kStepForwardAt);
    clock.setTime(clock.now().addSecs(600));
    runTo(kEndAt);

    std::uint64_t underruns = 0;
    for (int n = 1; n <= kChannels; ++n)
        if (TcbDSMixer* m = engine.channel(n).mixer.get())
            underruns += m->Underruns();
    engine.Shutdown();

    int missed = 0, inJump = 0, missingEnds = 0;
    for (int n = 1; n <= kChannels; ++n) {
        for (const QTime& due : kExpected) {
            const bool started = std::any_of(starts.begin(), starts.end(), [&](const Start& s) {
                return s.channel == n && s.at >= due && s.at < due.addSecs(1);
            });
            missed += started ? 0 : 1;
        }
        const int startedHere = int(std::count_if(starts.begin(), starts.end(),
                                                  [&](const Start& s) { return s.channel == n; }));
        missingEnds += std::max(0, startedHere - ends[n - 1]);
    }
    for (const Start& s : starts)
        for (const QTime& t : kJumpedOver)
            inJump += s.at >= t && s.at < t.addSecs(1) ? 1 : 0;
    std::printf("clock_step_underruns: %llu\n", static_cast<unsigned long long>(underruns));
    std::printf("clock_step_missed_timed_entries: %d\n", missed);
    std::printf("clock_step_started_in_the_jump: %d\n", inJump);
    std::printf("clock_step_missing_ends: %d\n", missingEnds);
    return 0;
}
