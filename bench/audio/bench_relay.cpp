// The relay's figures: latency and level through a virtual input and a `wav:` output, a whole
// simulated day of a capture card running 100 ppm fast, and a web radio's first audio and its
// recovery after the server drops the connection, from a local stream server.

#include "audio/audioinputplayer.h"
#include "audio/streamsource.h"
#include "common/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

using namespace kavro;

namespace {

std::vector<std::int16_t> readWav16(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    std::vector<std::int16_t> s(std::size_t(std::max<qsizetype>(0, all.size() - 44) / 2));
    if (!s.empty())
        std::memcpy(s.data(), all.constData() + 44, s.size() * 2);
    return s;
}

void waitCaught(TCaptureHub& hub, TcbDSMixer& mixer) {
    while (!hub.CaughtUp())
        std::this_thread::yield();
    mixer.WaitCaughtUp(120000);
}

// Latency and level: a WAV of one second of silence then a -6 dBFS 1 kHz tone is the input; the
// relay plays at Volume 5000 (-6 dB).
void latencyAndLevel(const QString& dir) {
    const QString in = dir + QStringLiteral("/in.wav");
    const QString out = dir + QStringLiteral("/air.wav");
    // One expression per channel: an up-mix by ffmpeg would change the level.
    const QString tone = QStringLiteral("if(gte(t\\,1)\\,0.50118723*sin(2*PI*1000*t)\\,0)");
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                       "aevalsrc=" + tone + "|" + tone + ":c=stereo:s=44100:d=3", in});
    SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)));
    const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"wav:" + out});
    const TAudioInputList inputs = TAudioInputList::VirtualOnly({"wavin:" + in});
    TCaptureHub hub(inputs, clock);
    auto mixer = std::make_unique<TcbDSMixer>(devices, clock);
    {
        TAudioInputPlayer p(hub, *mixer);
        if (!p.Start()) {
            std::printf("relay_latency_ms: failed (%s)\n", qPrintable(p.LastError()));
            return;
        }
        p.SetVolume(5000);
        for (int t = 0; t < 2500; t += 10) {
            clock.advance(10);
            waitCaught(hub, *mixer);
        }
        p.Stop();
    }
    mixer.reset();
    const auto s = readWav16(out);
    std::size_t onset = 0;
    for (std::size_t i = 0; i < s.size(); i += 2)
        if (std::abs(int(s[i])) > 300) {
            onset = i / 2;
            break;
        }
    // The tone starts one second into the input, which is one second of clock after the start.
    std::printf("relay_latency_ms: %.1f\n", (double(onset) / 44100.0 - 1.0) * 1000.0);
    double sum = 0;
    const std::size_t from = 44100 * 2 * 3 / 2, to = 44100 * 2 * 2;  // 1.5 s .. 2 s
    for (std::size_t i = from; i < to && i < s.size(); i += 2)
        sum += double(s[i]) * s[i] / (32768.0 * 32768.0);
    const double amplitude = std::sqrt(2.0 * sum / double((to - from) / 2));
    const double expected = 0.50118723 * 0.5;
    std::printf("relay_level_error_db: %.3f\n", std::abs(20.0 * std::log10(amplitude / expected)));
}

// A card's input that the benchmark drives itself, 100 ppm fast.
class DrivenInput final : public TCaptureSource {
public:
    DrivenInput() : TCaptureSource(QStringLiteral("driven"), TCaptureFormat{8000, 2, 16}) {}
    void Start() override {}
    void Stop() override {}
    int PeriodMs() const override { return 100; }
    void push(const float* s, int frames) { deliver(s, frames); }
};

// A day of relaying with the input 100 ppm fast against the device, in 10 s steps of a stepped
// clock: underruns, and how far the ring delay strayed from its target.
void drift() {
    SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)));
    const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"null"});
    const TAudioInputList inputs;
    TCaptureHub hub(inputs, clock);
    TcbDSMixer mixer(devices, clock);
    // A day of 44.1 kHz audio is billions of frames; the steering does not depend on the rate,
    // so the day runs at 8 kHz on both ends.
    mixer.SetFrequency(8000);
    auto input = std::make_shared<DrivenInput>();
    TAudioInputPlayer p(hub, mixer);
    // Large steps keep a simulated day to seconds; the ring's target is sized for them.
    constexpr int kStepMs = 10000;
    constexpr int kTargetMs = 15000;
    if (!p.StartSource(input, kTargetMs)) {
        std::printf("relay_drift_underruns_24h: failed (%s)\n", qPrintable(p.LastError()));
        return;
    }
    const double rate = 8000.0 * (1.0 + 100e-6);
    std::vector<float> block(2 * 80000 * 2, 0.25f);
    double owed = 0;
    double worst = 0;
    const qint64 steps = qint64(24) * 3600 * 1000 / kStepMs;
    for (qint64 i = 0; i < steps; ++i) {
        owed += rate * kStepMs / 1000.0;
        const int frames = int(owed);
        owed -= frames;
        input->push(block.data(), frames);
        clock.advance(kStepMs);
        mixer.WaitCaughtUp(120000);
        if (i > 6)  // after the first minute
            worst = std::max(worst, std::abs(p.DelayMs() - kTargetMs));
    }
    std::printf("relay_drift_underruns_24h: %llu\n", (unsigned long long)p.Underruns());
    std::printf("relay_drift_delay_deviation_ms: %.1f\n", worst);
    p.Stop();
}

// First audio of a web radio, and its recovery after the server closes the connection.
void webRadio(const QString& dir) {
    const QString mp3 = dir + QStringLiteral("/radio.mp3");
    QProcess::execute(
        QStringLiteral("ffmpeg"),
        {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", "-b:a", "64k", mp3});
    QProcess server;
    server.start(QStringLiteral("python3"),
                 {QStringLiteral(KAVRO_STREAM_SERVER), mp3, QStringLiteral("64")});
    if (!server.waitForReadyRead(20000)) {
        std::printf("webradio_first_audio_s: failed (no stream server)\n");
        return;
    }
    const int port = server.readLine().trimmed().toInt();
    for (const char* path : {"stream.mp3", "close.mp3"}) {
        std::mutex m;
        std::condition_variable cv;
        QElapsedTimer t;
        double first = -1, lost = -1, back = -1;
        t.start();
        TStreamSource source(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path), 2000,
                             [&](TStreamSource::Event e, const QString&) {
                                 std::lock_guard g(m);
                                 const double s = t.nsecsElapsed() / 1e9;
                                 if (e == TStreamSource::Event::FirstAudio)
                                     first = s;
                                 else if (e == TStreamSource::Event::Lost)
                                     lost = s;
                                 else
                                     back = s;
                                 cv.notify_all();
                             });
        source.Start();
        std::unique_lock lock(m);
        if (std::strcmp(path, "stream.mp3") == 0) {
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return first >= 0; });
            std::printf("webradio_first_audio_s: %.3f\n", first);
        } else {
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return back >= 0; });
            std::printf("webradio_recovery_s: %.3f\n", back >= 0 && lost >= 0 ? back - lost : -1.0);
        }
        lock.unlock();
        source.Stop();
    }
    server.closeWriteChannel();
    server.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    latencyAndLevel(dir.path());
    webRadio(dir.path());
    drift();
    return 0;
}
