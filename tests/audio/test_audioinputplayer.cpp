// The line-in relay player on a `wav:` device and virtual inputs, driven by a stepped clock:
// what it relays is judged in the recording, as it would be heard.

#include "audio/audioinputplayer.h"
#include "audio/audiotestutil.h"
#include "common/clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {

// One mixer on one `wav:` device and a list of virtual inputs, advanced in 10 ms steps; after
// each step the inputs and the device have done what is due at that instant.
struct Rig {
    // A fixed start instant; time moves only when run advances the clock.
    SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(6, 0))};
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("air.wav"));
    // The only device, which records what it plays into out.
    TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"wav:" + out});
    TAudioInputList inputs;
    // Both are built in the constructor body after inputs, and the mixer is opened before the
    // first catch-up.
    std::unique_ptr<TCaptureHub> hub;
    std::unique_ptr<TcbDSMixer> mixer;

    explicit Rig(const QStringList& virtualInputs)
        : inputs(TAudioInputList::VirtualOnly(virtualInputs)) {
        hub = std::make_unique<TCaptureHub>(inputs, clock);
        mixer = std::make_unique<TcbDSMixer>(devices, clock);
        mixer->Open();
        catchUp();
    }
    void catchUp() const {
        // Yields until the hub reports that it has caught up, aborting the test run after 2000000
        // spins.
        for (int spins = 0; !hub->CaughtUp(); ++spins) {
            if (spins > 2000000)
                qFatal("a virtual input did not deliver its period");
            std::this_thread::yield();
        }
        // Then waits for the device to take its period, with 120000 passed as the limit.
        if (!mixer->WaitCaughtUp(120000))
            qFatal("the device did not take its period");
    }
    void run(int ms) {
        // run(1000) takes 100 steps, each followed by a full catch-up.
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            catchUp();
        }
    }
    Wav air() {
        // The mixer is closed first, so the recording is read only after the mixer has stopped
        // writing to it.
        mixer->Close();
        return readWav(out);
    }
};

// 10^(-6/20).
constexpr double kMinus6dB = 0.50118723;  // -6 dBFS

}  // namespace

class TestAudioInputPlayer : public QObject {
    Q_OBJECT

private slots:
    void parameterString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("capture");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("renderer");
        QTest::addColumn<int>("stored");
        // The fields are capture, format, renderer and stored volume; a missing volume field gives
        // 7000, an empty or non-numeric one 3500, and non-numeric other fields become 0.
        QTest::newRow("four fields") << "2,1,0,2500" << 2 << 1 << 0 << 2500;
        QTest::newRow("three fields give 7000") << "2,1,0" << 2 << 1 << 0 << 7000;
        QTest::newRow("volume not a number gives 3500") << "2,1,0,x" << 2 << 1 << 0 << 3500;
        QTest::newRow("empty text") << "" << 0 << 0 << 0 << 7000;
        QTest::newRow("fields not numbers are 0") << "a,b,c,1000" << 0 << 0 << 0 << 1000;
        QTest::newRow("empty volume field gives 3500") << "1,0,0," << 1 << 0 << 0 << 3500;
    }
    void parameterString() {
        QFETCH(QString, text);
        const TRelayParameters p = TRelayParameters::Parse(text);
        QFETCH(int, capture);
        QFETCH(int, format);
        QFETCH(int, renderer);
        QFETCH(int, stored);
        QCOMPARE(p.capture, capture);
        QCOMPARE(p.format, format);
        QCOMPARE(p.renderer, renderer);
        QCOMPARE(p.storedVolume, stored);
        // In every row playerVolume is twice the stored value, e.g. 2500 gives 5000.
        QCOMPARE(p.playerVolume(), 2 * stored);
    }

    void virtualInputTexts() {
        // Names are accepted regardless of case; a tone needs a numeric frequency, and a level
        // with a plus sign is refused.
        QVERIFY(TAudioInputList::ParseVirtual("tone:1000:-6"));
        QVERIFY(TAudioInputList::ParseVirtual("SILENCE"));
        QVERIFY(TAudioInputList::ParseVirtual("wavin:/x.wav"));
        QVERIFY(!TAudioInputList::ParseVirtual("tone:loud"));
        QVERIFY(!TAudioInputList::ParseVirtual("tone:1000:+3"));
        QVERIFY(!TAudioInputList::ParseVirtual("line"));
        // SplitList trims spaces and drops empty items.
        QCOMPARE(TAudioInputList::SplitList("tone:1000:-6, silence,,wavin:/a.wav"),
                 QStringList({"tone:1000:-6", "silence", "wavin:/a.wav"}));
        const TAudioInputList list = TAudioInputList::VirtualOnly({"tone:440:-12", "silence"});
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Name(0), QStringLiteral("tone:440:-12"));
        // VirtualOnly throws EAbort for a name that is not a virtual input.
        QVERIFY_THROWS_EXCEPTION(EAbort, TAudioInputList::VirtualOnly({"mic"}));
    }

    // Level heard for a Volume written (the -6 dBFS tone times the linear volume).
    void volumeLevel_data() {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("applied");
        QTest::addColumn<double>("amplitude");
        // The volume is clamped to 0..10000 and scales the amplitude linearly: 5000 halves the -6
        // dBFS tone.
        QTest::newRow("half is -6 dB") << 5000 << 5000 << kMinus6dB * 0.5;
        QTest::newRow("full") << 10000 << 10000 << kMinus6dB;
        QTest::newRow("above the range plays full") << 14000 << 10000 << kMinus6dB;
        QTest::newRow("0 is silence") << 0 << 0 << 0.0;
        QTest::newRow("below the range is silence") << -300 << 0 << 0.0;
    }
    void volumeLevel() {
        QFETCH(int, volume);
        QFETCH(int, applied);
        QFETCH(double, amplitude);
        Rig rig({"tone:1000:-6"});
        TAudioInputPlayer p(*rig.hub, *rig.mixer);
        QVERIFY2(p.Start(), qPrintable(p.LastError()));
        p.SetVolume(volume);
        QCOMPARE(p.Volume(), applied);
        rig.run(1000);
        p.Stop();
        const Wav w = rig.air();
        // The amplitude is measured over samples 22050 to 44100, the second half of the first
        // second.
        const double a = sineAmplitude(w, 0, 22050, 44100);
        QVERIFY2(std::abs(a - amplitude) < 0.01, qPrintable(QString::number(a)));
        // The drift steering may pull the rate by up to 0.2 % while the ring settles.
        if (amplitude > 0) {
            const double hz = zeroCrossingHz(w, 0, 22050, 44100);
            QVERIFY2(std::abs(hz - 1000.0) <= 2.0, qPrintable(QString::number(hz)));
        }
    }

    void captureIndexNamingNoDeviceStaysStopped() {
        Rig rig({"tone:1000:-6"});
        // With one virtual input there is no capture index 1, so Start fails and leaves an error.
        TAudioInputPlayer p(*rig.hub, *rig.mixer, 1);
        QVERIFY(!p.DeviceValid());
        QVERIFY(p.Formats().isEmpty());
        QVERIFY(!p.Start());
        QCOMPARE(p.State(), csStopped);
        QVERIFY(!p.LastError().isEmpty());
        p.SetCaptureDevice(0);
        QVERIFY(p.Start());
        QCOMPARE(p.State(), csPlaying);
        QCOMPARE(p.Formats(), QStringList({"44100 Hz, 16 bit, 立体声"}));
    }

    void pauseResumeAndSharedDevice() {
        Rig rig({"tone:1000:-6"});
        TAudioInputPlayer a(*rig.hub, *rig.mixer), b(*rig.hub, *rig.mixer);
        // PauseResume on a stopped player leaves it stopped.
        a.PauseResume();
        QCOMPARE(a.State(), csStopped);
        QVERIFY(a.Start());
        QVERIFY(b.Start());
        // Both players share one capture, so stopping a only lowers the count once b stops as
        // well.
        QCOMPARE(rig.hub->RunningCount(), 1);  // one capture, two relays
        a.PauseResume();
        QCOMPARE(a.State(), csPaused);
        a.PauseResume();
        QCOMPARE(a.State(), csPlaying);
        a.Stop();
        QCOMPARE(rig.hub->RunningCount(), 1);
        b.Stop();
        QCOMPARE(rig.hub->RunningCount(), 0);
    }

    // A capture card and an output card drift apart; the steering keeps the delay near its
    // target without running dry or piling up.
    void driftIsSteered_data() {
        QTest::addColumn<double>("ppm");
        QTest::newRow("input fast: delay would grow") << 500.0;
        QTest::newRow("input slow: ring would run dry") << -500.0;
    }
    void driftIsSteered() {
        QFETCH(double, ppm);
        Rig rig({"tone:1000:-6"});
        // The input clock runs 500 ppm fast or slow; unsteered, the 200 s run would drift by 100
        // ms, far beyond the 15 ms allowed.
        rig.inputs.SetDriftPpm(0, ppm);
        TAudioInputPlayer p(*rig.hub, *rig.mixer);
        QVERIFY(p.Start());
        // 200000 ms is 20000 steps of 10 ms.
        rig.run(200000);
        const double delay = p.DelayMs();
        QVERIFY2(std::abs(delay - p.TargetDelayMs()) < 15,
                 qPrintable(QStringLiteral("delay %1 ms").arg(delay)));
        QCOMPARE(p.Underruns(), std::uint64_t(0));
        QCOMPARE(p.Overruns(), std::uint64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestAudioInputPlayer)
#include "test_audioinputplayer.moc"
