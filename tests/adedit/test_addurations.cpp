// Measuring ad durations again ("重算") with the audio engine's file reader as the decoder: stored
// paths with "\" and another letter case are found, lengths are truncated to whole seconds,
// missing files are marked lost and files that do not decode keep their duration.

#include "adedit/addurations.h"
#include "audio/audiofilereader.h"
#include "audio/audiotestutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// The decoder the programs pass: the engine's reader, its 100-ns duration in milliseconds.
qint64 EngineLengthMs(const QString& path) {
    try {
        TcbAudioFileReader reader(path);
        return reader.Duration() / 10000;
    } catch (const EAudioReadError&) {
        return -1;
    }
}

}  // namespace

class TestAdDurations : public QObject {
    Q_OBJECT
private slots:
    void recalculate() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("广告")));
        QCOMPARE(test::makeTone(dir.filePath(QStringLiteral("广告/Spot.mp3")), 440, 2.9, 0.5, 44100,
                                2, {"-c:a", "libmp3lame", "-b:a", "64k"}),
                 QString());
        QCOMPARE(test::makeTone(dir.filePath(QStringLiteral("long.wav")), 440, 61.5, 0.5, 8000, 1),
                 QString());
        QFile junk(dir.filePath(QStringLiteral("junk.mp3")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not audio");
        junk.close();

        AdTables t;
        const QStringList files{QStringLiteral("广告\\spot.MP3"), dir.filePath("long.wav"),
                                QStringLiteral("gone.mp3"), QStringLiteral("junk.mp3")};
        for (const QString& file : files) {
            const int row = t.appendAd(QDate(2026, 1, 1));
            t.adList.setCell(kAdColFile, row, file);
            t.adList.setCell(kAdColDuration, row, QStringLiteral("00:09:09"));
            t.adList.setCell(kAdColAdvertiser, row, QStringLiteral("某公司"));
            t.adList.setCell(kAdColSlots, row, QStringLiteral("7,"));
        }
        const AdDurationReport report = RecalculateDurations(t, dir.path(), EngineLengthMs);

        QCOMPARE(report.measured, (QList<int>{1, 2}));
        QCOMPARE(report.lost, QList<int>{3});
        QCOMPARE(report.undecodable, QList<int>{4});
        QCOMPARE(t.adList.cell(kAdColDuration, 1), QStringLiteral("00:00:02"));
        QCOMPARE(t.adList.cell(kAdColDuration, 2), QStringLiteral("00:01:01"));
        QCOMPARE(t.adList.cell(kAdColAdvertiser, 1), QStringLiteral("某公司"));
        QCOMPARE(t.adList.cell(kAdColAdvertiser, 3), kAdFileLost);
        QCOMPARE(t.adList.cell(kAdColDuration, 3), QStringLiteral("00:09:09"));
        QCOMPARE(t.adList.cell(kAdColDuration, 4), QStringLiteral("00:09:09"));
        // The working list follows the new durations.
        QCOMPARE(t.lineUp(7).totalText(), QStringLiteral("00:19:21"));
    }
};

QTEST_GUILESS_MAIN(TestAdDurations)
#include "test_addurations.moc"
