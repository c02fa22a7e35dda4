// Loudness measured on real decoded files, and the normalising gain with its true-peak limit.

#include "audio/audioerrors.h"
#include "audio/audiotestutil.h"
#include "audio/loudnessmeter.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace kavro;
using namespace kavro::test;

class TestLoudnessMeter : public QObject {
    Q_OBJECT

private slots:
    void measuresFiles_data() {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("tolerance");
        // A 1 kHz stereo sine reads its peak level in LUFS.
        QTest::newRow("stereo sine at -6 dBFS")
            << 0.5 << 2 << "a.wav" << QStringList() << -6.02 << 0.3;
        QTest::newRow("level follows amplitude")
            << 0.05 << 2 << "b.wav" << QStringList() << -26.02 << 0.3;
        // Weighed as one channel it would read 3 dB low and be played 3 dB too loud.
        QTest::newRow("mono weighed as dual mono")
            << 0.5 << 1 << "c.wav" << QStringList() << -6.02 << 0.3;
        QTest::newRow("8-bit samples centred on 128")
            << 0.5 << 2 << "d.wav" << QStringList({"-c:a", "pcm_u8"}) << -6.02 << 0.3;
        QTest::newRow("compressed file") << 0.5 << 2 << "e.mp3" << QStringList() << -6.02 << 0.6;
    }
    void measuresFiles() {
        QFETCH(double, amplitude);
        QFETCH(int, channels);
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(double, lufs);
        QFETCH(double, tolerance);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QCOMPARE(makeTone(path, 1000, 5.0, amplitude, 44100, channels, codec), QString());
        const TLoudness l = MeasureLoudness(path);
        QVERIFY2(std::abs(l.integratedLufs - lufs) < tolerance,
                 qPrintable(QString::number(l.integratedLufs)));
        const double peak = 20 * std::log10(amplitude);
        QVERIFY2(std::abs(l.truePeakDbtp - peak) < tolerance,
                 qPrintable(QString::number(l.truePeakDbtp)));
    }

    void silenceCannotBeMeasured() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.wav");
        QCOMPARE(makeTone(path, 1000, 2.0, 0.0), QString());
        const TLoudness l = MeasureLoudness(path);
        QVERIFY(!std::isfinite(l.integratedLufs));
        QCOMPARE(NormalisationGainCb(l, -23), 0);
    }

    void brokenFileThrows() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF\x10\0\0\0WAVEjunkjunk", 20);
        f.close();
        QVERIFY_THROWS_EXCEPTION(std::exception, MeasureLoudness(path));
    }

    void gain_data() {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("gain");
        QTest::newRow("loud file turned down") << -12.0 << -11.0 << -1100;
        QTest::newRow("quiet file turned up") << -30.0 << -27.0 << 700;
        QTest::newRow("raise limited by true peak") << -30.0 << -3.0 << 200;
        QTest::newRow("already over the ceiling turned down") << -23.0 << 0.5 << -150;
    }
    void gain() {
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(int, gain);
        QCOMPARE(NormalisationGainCb({lufs, peak}, -23.0, -1.0), gain);
    }

    // Measured for a target, a file's true peak is only measured where it limits the gain; the
    // gain must be the one the full measurement gives, whether the peak limits it or not.
    void gainForATargetIsTheExactGain_data() {
        QTest::addColumn<bool>("overshoot");
        QTest::addColumn<double>("overLimitDb");  // target − loudness − the exact limit
        QTest::newRow("far under the peak's limit") << false << -15.0;
        QTest::newRow("just under the limit") << false << -0.5;
        QTest::newRow("over the limit") << false << 3.0;
        // Between the limit the sample peak gives and the true one: a meter that took the
        // sample peak for the true peak would raise it into clipping.
        QTest::newRow("peak between the samples limits it") << true << 2.7;
    }
    void gainForATargetIsTheExactGain() {
        QFETCH(bool, overshoot);
        QFETCH(double, overLimitDb);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.wav");
        if (overshoot) {
            // A half-sample point whose neighbours all push the same way, over and over: the
            // true peak lies 5.4 dB over the samples.
            const int frames = 5 * 44100;
            QByteArray data = wavHeader(44100, 2, std::uint32_t(frames * 4));
            for (int i = 0; i < frames; ++i) {
                const int k = i % 48 - 24, d = k >= 0 ? k : -k - 1;
                const std::uint16_t v = std::uint16_t(std::int16_t(d % 2 ? -8000 : 8000));
                put16(data, v);
                put16(data, v);
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        } else {
            QCOMPARE(makeTone(path, 1000, 5.0, 0.3), QString());
        }
        const TLoudness exact = MeasureLoudness(path);
        QVERIFY(!exact.truePeakIsBound);
        const double target = exact.integratedLufs - 1.0 - exact.truePeakDbtp + overLimitDb;
        const TLoudness quick = MeasureLoudness(path, nullptr, target);
        QCOMPARE(quick.integratedLufs, exact.integratedLufs);
        QCOMPARE(NormalisationGainCb(quick, target), NormalisationGainCb(exact, target));
        if (quick.truePeakIsBound)
            QVERIFY(quick.truePeakDbtp >= exact.truePeakDbtp);
        else
            QCOMPARE(quick.truePeakDbtp, exact.truePeakDbtp);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "test_loudnessmeter.moc"
