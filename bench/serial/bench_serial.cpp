// Serial port timing on a pseudo-terminal:
//   serial_first_byte_p99_ms  WriteData to the first byte read on the far end (200 writes)
//   serial_gap_error_ms       largest distance of the pause between blocks from 50 ms (200 blocks)
//   device_entry_main_stall_ms  longest main-thread stall while three-command device entries are
//                               sent (wall clock, 20 entries)
//   main_idle_stall_ms          the same heartbeat with nothing sent, for comparison on a busy
//                               machine

#include "common/clock.h"
#include "serial/devicecontrol.h"
#include "serial/ptyfixture.h"
#include "serial/serialdevicetable.h"
#include "serial/tmycomport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kavro;
using kavro::test::Pty;

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Blocks until one byte can be read from the master; returns the time it arrived.
double readOne(Pty& pty, char* byte) {
    for (;;) {
        pollfd p{pty.master(), POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return -1;
        const double t = nowMs();
        if (::read(pty.master(), byte, 1) == 1)
            return t;
    }
}

double firstByteP99() {
    Pty pty;
    TMyComport port;
    port.CommPort = pty.slavePath();
    if (!port.OpenPort())
        return -1;
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i) {
        const double t0 = nowMs();
        port.WriteData(QByteArray(1, char(i)));
        char b = 0;
        const double t1 = readOne(pty, &b);
        if (t1 < 0)
            return -1;
        samples.push_back(t1 - t0);
        // Past the writer's pause, so each write meets an idle writer.
        QThread::msleep(TMyComport::kPostWriteGapMs + 5);
    }
    std::sort(samples.begin(), samples.end());
    return samples[size_t(std::ceil(0.99 * double(samples.size()))) - 1];
}

double gapError() {
    Pty pty;
    TMyComport port;
    port.CommPort = pty.slavePath();
    if (!port.OpenPort())
        return -1;
    constexpr int kBlocks = 200;
    for (int i = 0; i < kBlocks; ++i)
        port.WriteData(QByteArray(1, char(i)));
    double previous = -1;
    double worst = 0;
    for (int i = 0; i < kBlocks; ++i) {
        char b = 0;
        const double t = readOne(pty, &b);
        if (t < 0)
            return -1;
        if (previous >= 0)
            worst = std::max(worst, std::abs(t - previous - TMyComport::kPostWriteGapMs));
        previous = t;
    }
    return worst;
}

struct NullSink : DeviceControlSink {
    void AddOperationLog(const QString&) override {}
    void AddPlayHistory(int, const QString&, const QString&) override {}
};

// The same heartbeat with nothing else to do: what the machine alone costs.
double idleStall() {
    double last = nowMs();
    double worst = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double t = nowMs();
        worst = std::max(worst, t - last);
        last = t;
    });
    beat.start(1);
    QCoreApplication::processEvents();
    last = nowMs();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return worst;
}

double deviceEntryStall() {
    Pty pty;
    WallClock clock;
    TMyComport port;
    NullSink sink;
    DeviceControl control(clock, port, sink);
    SerialDeviceTable table;
    table.setCell(kSwtColOpen, 1, QStringLiteral("0102AB"));
    table.setCell(kSwtColCommand2, 1, QStringLiteral("0A0B"));
    table.setCell(kSwtColCommand3, 1, QStringLiteral("0C"));
    table.setCell(kSwtColSetting, 1, QStringLiteral("9600,N,8,1,") + pty.slavePath());
    control.setTable(table);

    // A 1 ms heartbeat on the main thread: the longest time between beats is the longest stall.
    double last = nowMs();
    double worst = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double t = nowMs();
        worst = std::max(worst, t - last);
        last = t;
    });
    int done = 0;
    QObject::connect(&control, &DeviceControl::commandFinished, [&] { ++done; });
    beat.start(1);
    QCoreApplication::processEvents();
    last = nowMs();
    for (int i = 0; i < 20; ++i) {
        control.StartDeviceEntry(0, QStringLiteral("1"), QStringLiteral("开启"), QString());
        QElapsedTimer guard;
        guard.start();
        while (done <= i && guard.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // Drain the far end so the line never fills.
            char buf[256];
            while (::read(pty.master(), buf, sizeof buf) > 0) {
            }
        }
    }
    beat.stop();
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("serial_first_byte_p99_ms: %.2f\n", firstByteP99());
    std::printf("serial_gap_error_ms: %.2f\n", gapError());
    std::printf("device_entry_main_stall_ms: %.2f\n", deviceEntryStall());
    std::printf("main_idle_stall_ms: %.2f\n", idleStall());
    return 0;
}
