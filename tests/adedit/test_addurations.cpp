// Measuring ad durations again ("重算") through an injected decoder: stored paths with "\" and
// another letter case are found, lengths are truncated to whole seconds, missing files are marked
// lost and files that do not decode keep their duration.

#include "adedit/addurations.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// A 16-bit mono PCM WAV file of `ms` milliseconds of silence at 8 kHz.
void WriteWav(const QString& path, int ms) {
    const quint32 dataBytes = quint32(8 * ms) * 2;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    f.write(QByteArray(int(dataBytes), '\0'));
}

// Length from the WAV header: the audio engine's reader is wired in by the programs; this
// stands in with the same contract (milliseconds, negative when not decodable).
qint64 WavLengthMs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(44);
    if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return -1;
    QDataStream in(head.mid(28, 4));
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 byteRate = 0;
    in >> byteRate;
    QDataStream in2(head.mid(40, 4));
    in2.setByteOrder(QDataStream::LittleEndian);
    quint32 dataBytes = 0;
    in2 >> dataBytes;
    return byteRate ? qint64(dataBytes) * 1000 / byteRate : -1;
}

}  // namespace

class TestAdDurations : public QObject {
    Q_OBJECT
private slots:
    void recalculate() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("广告")));
        WriteWav(dir.filePath(QStringLiteral("广告/Spot.wav")), 2999);
        WriteWav(dir.filePath(QStringLiteral("long.wav")), 3723500);
        QFile junk(dir.filePath(QStringLiteral("junk.mp3")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not audio");
        junk.close();

        AdTables t;
        const QStringList files{QStringLiteral("广告\\spot.WAV"), dir.filePath("long.wav"),
                                QStringLiteral("gone.mp3"), QStringLiteral("junk.mp3")};
        for (const QString& file : files) {
            const int row = t.appendAd(QDate(2026, 1, 1));
            t.adList.setCell(kAdColFile, row, file);
            t.adList.setCell(kAdColDuration, row, QStringLiteral("00:09:09"));
            t.adList.setCell(kAdColAdvertiser, row, QStringLiteral("某公司"));
            t.adList.setCell(kAdColSlots, row, QStringLiteral("7,"));
        }
        const AdDurationReport report = RecalculateDurations(t, dir.path(), WavLengthMs);

        QCOMPARE(report.measured, (QList<int>{1, 2}));
        QCOMPARE(report.lost, QList<int>{3});
        QCOMPARE(report.undecodable, QList<int>{4});
        QCOMPARE(t.adList.cell(kAdColDuration, 1), QStringLiteral("00:00:02"));
        QCOMPARE(t.adList.cell(kAdColDuration, 2), QStringLiteral("01:02:03"));
        QCOMPARE(t.adList.cell(kAdColAdvertiser, 1), QStringLiteral("某公司"));
        QCOMPARE(t.adList.cell(kAdColAdvertiser, 3), kAdFileLost);
        QCOMPARE(t.adList.cell(kAdColDuration, 3), QStringLiteral("00:09:09"));
        QCOMPARE(t.adList.cell(kAdColDuration, 4), QStringLiteral("00:09:09"));
        // The working list follows the new durations.
        QCOMPARE(t.lineUp(7).totalText(), QStringLiteral("01:20:23"));
    }
};

QTEST_GUILESS_MAIN(TestAdDurations)
#include "test_addurations.moc"
