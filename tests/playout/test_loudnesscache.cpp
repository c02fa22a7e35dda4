// The loudness cache: a file is measured in the background once, the result survives a restart
// through the station folder's cache file, and a file changed since is measured again rather
// than played at the gain of its old contents.

#include "audio/audiotestutil.h"
#include "playout/loudnesscache.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestLoudnessCache : public QObject {
    Q_OBJECT

private slots:
    void measuresOnceAndKeepsItAcrossRestarts() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.wav");
        QCOMPARE(makeTone(path, 1000, 2.0, 0.251), QString());
        {
            LoudnessCache cache(dir.path());
            cache.setNormalise(true);
            QSignalSpy measured(&cache, &LoudnessCache::measured);
            // Not measured yet: plays unchanged, and is measured for next time.
            QCOMPARE(cache.GainCb(path), 0);
            QVERIFY(measured.wait(30000));
            QCOMPARE(cache.GainCb(path), -1100);
        }
        LoudnessCache again(dir.path());
        again.setNormalise(true);
        again.Load();
        QCOMPARE(again.GainCb(path), -1100);
    }

    void changedFileIsMeasuredAgain() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.wav");
        QCOMPARE(makeTone(path, 1000, 2.0, 0.251), QString());
        LoudnessCache cache(dir.path());
        cache.setNormalise(true);
        QSignalSpy measured(&cache, &LoudnessCache::measured);
        cache.Request(path);
        QVERIFY(measured.wait(30000));
        QVERIFY(cache.Lookup(path));
        QCOMPARE(makeTone(path, 1000, 3.0, 0.0316), QString());
        QVERIFY(!cache.Lookup(path));
        QCOMPARE(cache.GainCb(path), 0);
        QVERIFY(measured.wait(30000));
        QCOMPARE(cache.GainCb(path), 700);
    }

    // Measured for -23 LUFS, the tone's true peak did not matter and was not measured; raised to
    // -5 LUFS, the bound stored for it would hold the tone 2 dB under the target for good.
    void raisedTargetHasTheTruePeakMeasured() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.wav");
        QCOMPARE(makeTone(path, 1000, 2.0, 0.251), QString());
        {
            LoudnessCache cache(dir.path());
            QSignalSpy measured(&cache, &LoudnessCache::measured);
            cache.Request(path);
            QVERIFY(measured.wait(30000));
            QVERIFY(cache.Lookup(path)->truePeakIsBound);
        }
        LoudnessCache again(dir.path());
        again.setNormalise(true);
        again.setTargetLufs(-5.0);
        again.Load();
        QSignalSpy measured(&again, &LoudnessCache::measured);
        // Meanwhile the bound (6 dB over the sample peak) keeps it clear of the ceiling.
        const int meanwhile = again.GainCb(path);
        QVERIFY2(meanwhile > 450 && meanwhile < 550, qPrintable(QString::number(meanwhile)));
        QVERIFY(measured.wait(30000));
        QCOMPARE(again.GainCb(path), 700);
        QVERIFY(!again.Lookup(path)->truePeakIsBound);
    }

    void normaliseOffGivesNoGain() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.wav");
        QCOMPARE(makeTone(path, 1000, 2.0, 0.251), QString());
        LoudnessCache cache(dir.path());
        QSignalSpy measured(&cache, &LoudnessCache::measured);
        cache.Request(path);
        QVERIFY(measured.wait(30000));
        QCOMPARE(cache.GainCb(path), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessCache)
#include "test_loudnesscache.moc"
