// Spoken text and level display costs.
//
// speech_first_audio_ms  a 20,000-character text entry on a `wav:` device on the wall clock:
//                        from the entry's start (loading its text included) to the first
//                        synthesised sample taken into the air-check, median of 7 (goal <= 250)
// level_update_us        one update of the level analysis over 60 ms of a 44.1 kHz stereo
//                        device, mean of 20,000 (goal <= 100)
#include "common/clock.h"
#include "common/textcodec.h"
#include "playout/speechplayout.h"
#include "playout/tanalysis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kavro;

namespace {

double firstAudioMs(const QTemporaryDir& dir) {
    QString text;
    const QString sentence = QStringLiteral("今天白天晴转多云，气温十八到二十五度。");
    while (text.size() < 20000)
        text += sentence;
    text.truncate(20000);
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(toGbk(text));
    f.close();

    WallClock clock;
    const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly(
        {QStringLiteral("wav:") + dir.filePath(QStringLiteral("air.wav"))});
    std::array<TChannel, kChannelCount> channels;
    channels[0].mixer = std::make_unique<TcbDSMixer>(devices, clock);
    channels[0].schedule.setRowCount(2);
    TSpeechSynth synth;
    if (!synth.available()) {
        std::fprintf(stderr, "speech: %s\n", qPrintable(synth.error()));
        return -1;
    }
    SpeechPlayout speech(clock, synth, channels);
    channels[0].mixer->Open();
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        if (!speech.Prepare(1, 1, path) || !speech.Start(1, 1))
            return -1;
        while (speech.SamplesPlayed(1) == 0 && t.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        speech.Stop(1);
    }
    speech.StopAll();
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

double levelUpdateUs() {
    TLevelTap tap;
    std::vector<float> block(2 * 441);
    for (int b = 0; b < 20; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = float(std::sin(double(b * 441 + int(i)) * 0.05)) * 0.5f;
        tap.write(block.data(), 441, 2);
    }
    TAnalysis a;
    const int n = 20000;
    QElapsedTimer t;
    t.start();
    double sink = 0;
    for (int i = 0; i < n; ++i) {
        a.Update(tap, 44100);
        sink += a.Level(0);
    }
    const double us = double(t.nsecsElapsed()) / 1e3 / n;
    if (sink < 0)
        std::puts("");
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("speech_first_audio_ms: %.1f\n", firstAudioMs(dir));
    std::printf("level_update_us: %.2f\n", levelUpdateUs());
    return 0;
}
