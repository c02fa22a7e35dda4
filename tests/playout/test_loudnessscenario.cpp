// Loudness normalisation heard on the air: with Normalise on, measured files reach the target
// within 1 LU (a 1 kHz stereo sine reads its peak level in LUFS, so the air-check's sine
// amplitude gives its loudness), a file whose true peak would pass -1 dBTP is held there, and
// with Normalise off the air is exactly what it was without normalising.

#include "playout/scenariofixture.h"

#include <QTest>

#include <cmath>

using namespace kavro;
using namespace kavro::test;

namespace {

double dbAt(Scenario& s, const char* time) {
    return 20 * std::log10(s.levelAt(s.air(1), at(time)));
}

// Two 1 kHz tones of 3 s at the given peak amplitudes, one after the other from 08:00:00.
void twoTones(Scenario& s, double first, double second) {
    s.bind(1);
    QString a = QStringLiteral("音乐/a.wav"), b = QStringLiteral("音乐/b.wav");
    QVERIFY(makeTone(s.st.file(a), 1000, 3.0, first).isEmpty());
    QVERIFY(makeTone(s.st.file(b), 1000, 3.0, second).isEmpty());
    s.schedule(1, {{kTypeTimedFile, a, "08:00:00", "00:00:03", "关闭"},
                   {kTypeSeqFile, b, {}, "00:00:03", "关闭", "08:00:03"}});
}

void waitMeasured(Scenario& s) {
    LoudnessCache& cache = s.playout().loudness();
    QTRY_VERIFY_WITH_TIMEOUT(cache.Lookup(s.st.file(QStringLiteral("音乐/a.wav"))) &&
                                 cache.Lookup(s.st.file(QStringLiteral("音乐/b.wav"))),
                             30000);
}

}  // namespace

class TestLoudnessScenario : public QObject {
    Q_OBJECT

private slots:
    void measuredFilesPlayAtTheTarget_data() {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<int>("target");
        QTest::addColumn<double>("heardFirst");
        QTest::addColumn<double>("heardSecond");
        QTest::addColumn<double>("tolerance");
        // -30 and -12 LUFS both brought to -23.
        QTest::newRow("quiet raised, loud lowered")
            << 0.0316 << 0.251 << -23 << -23.0 << -23.0 << 1.0;
        // -6 and -12 LUFS raised to 0 would put the peaks at 0 dBTP: held at -1 (closer than
        // 1 LU, to tell the limit from none).
        QTest::newRow("raise held by the true peak") << 0.5 << 0.251 << 0 << -1.0 << -1.0 << 0.4;
    }
    void measuredFilesPlayAtTheTarget() {
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(int, target);
        QFETCH(double, heardFirst);
        QFETCH(double, heardSecond);
        QFETCH(double, tolerance);
        Scenario s(at("2026-05-06 07:59:58.000"));
        twoTones(s, first, second);
        s.set("Audio", "Normalise", "YES");
        s.set("Audio", "LoudnessTarget", QString::number(target));
        QVERIFY(s.start());
        waitMeasured(s);
        s.runUntil(QTime(8, 0, 6));
        const double a = dbAt(s, "2026-05-06 08:00:01.500");
        const double b = dbAt(s, "2026-05-06 08:00:04.500");
        QVERIFY2(std::abs(a - heardFirst) <= tolerance, qPrintable(QString::number(a)));
        QVERIFY2(std::abs(b - heardSecond) <= tolerance, qPrintable(QString::number(b)));
    }

    void offLeavesTheAirUnchanged() {
        QByteArray airs[2];
        for (int run = 0; run < 2; ++run) {
            Scenario s(at("2026-05-06 07:59:58.000"));
            twoTones(s, 0.0316, 0.251);
            s.set("Audio", "Normalise", "NO");
            // Run 1 plays as the engine did before normalising existed.
            if (run == 1)
                s.beforeStartup = [](PlayoutEngine& e) {
                    e.playout().hooks().loudnessGain = nullptr;
                };
            QVERIFY(s.start());
            if (run == 0) {
                // Measured already, so that only the setting keeps the gain off the air.
                LoudnessCache& cache = s.playout().loudness();
                cache.Request(s.st.file(QStringLiteral("音乐/a.wav")));
                cache.Request(s.st.file(QStringLiteral("音乐/b.wav")));
                waitMeasured(s);
            }
            s.runUntil(QTime(8, 0, 6));
            s.engine->Shutdown();
            QFile f(s.airCheckPath(1));
            QVERIFY(f.open(QIODevice::ReadOnly));
            airs[run] = f.readAll();
        }
        QVERIFY(airs[0].size() > 44100 * 4 * 6);
        QVERIFY(airs[0] == airs[1]);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessScenario)
#include "test_loudnessscenario.moc"
