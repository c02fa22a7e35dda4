// The as-run log: each entry's line tells when its first sample reached the device (checked
// against the air-check recording), how long it played and how it ended; skipped entries say
// why; the file is written as RFC 4180 text with its header, and a failing file is reported once.
#include "playout/asrunlog.h"
#include "playout/playhistory.h"
#include "playout/scenariofixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
// The fields of a CSV line without quoted commas (the tests' items have none).
QStringList fields(const QString& line) {
    return line.split(QLatin1Char(','));
}
QDateTime startedOf(const QStringList& f) {
    return QDateTime::fromString(f[5], QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
}  // namespace

class TestAsRun : public QObject {
    Q_OBJECT
private slots:
    // Channel 1 from 07:29:58:
    //   07:30:00 the time signal of the half hour (1500 Hz, 0.5 s): no schedule entry, no line
    //   07:30:02 a (440 Hz, 2 s) timed;  07:30:04 b (660 Hz, 1.5 s) sequential after it
    //   07:30:07 a timed entry whose file is missing
    //   07:30:08 d (1000 Hz, 4 s) timed; 07:30:09 c (880 Hz, 1 s) a timed insert into d, after
    //   which d comes back where it was stopped and plays its last 3 s
    void linesMatchTheAirCheck() {
        Scenario s(at("2026-05-06 07:29:58.000"));
        s.bind(1);
        s.set("SelObject", "chkChl", "10000000");
        QVERIFY(makeTone(s.st.file(QStringLiteral("报时文件/07点30.Wav")), 1500, 0.5).isEmpty());
        GridTable chimes(3, 49);
        for (int r = 1; r <= 48; ++r)
            chimes.setCell(1, r, QStringLiteral("√"));
        SaveGridToIni(s.st.ini(), QStringLiteral("BS"), chimes);
        const QString a = s.tone("a.wav", 440, 2.0), b = s.tone("b.wav", 660, 1.5),
                      c = s.tone("c.wav", 880, 1.0), d = s.tone("d.wav", 1000, 4.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:30:02", "00:00:02", "关闭"},
                       {kTypeSeqFile, b, {}, "00:00:02", "关闭", "07:30:04"},
                       {kTypeTimedFile, "音乐/gone.wav", "07:30:07", "00:00:01", "关闭"},
                       {kTypeTimedFile, d, "07:30:08", "00:00:04", "关闭"},
                       {kTypeTimedFileInsert, c, "07:30:09", "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 30, 16));
        QCOMPARE(s.records(1, kActionTimeSignal).size(), 1);
        s.engine->Shutdown();

        const QString path = AsRunPath(s.st.path(), QDate(2026, 5, 6));
        QCOMPARE(s.playout().asRun().path(), path);
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.value(0), kAsRunHeader);
        struct Want {
            QString row, type, item, scheduled, outcome;
            int playedMs;
            double hz;
            bool afterSilence;  // the entry starts after silence: its first sample is findable
        };
        const QList<Want> want{
            {"1", kTypeTimedFile, a, "2026-05-06T07:30:02", "played", 2000, 440, true},
            {"2", kTypeSeqFile, b, "", "played", 1500, 660, true},
            {"3", kTypeTimedFile, "音乐/gone.wav", "2026-05-06T07:30:07", "skipped: missing file",
             0, 0, false},
            {"4", kTypeTimedFile, d, "2026-05-06T07:30:08", "stopped", 1000, 1000, true},
            {"5", kTypeTimedFileInsert, c, "2026-05-06T07:30:09", "played", 1000, 880, false},
            {"4", kTypeTimedFile, d, "2026-05-06T07:30:08", "played", 3000, 1000, false},
        };
        QCOMPARE(lines.size(), want.size() + 1);
        const Wav w = s.air(1);
        std::int64_t previousEnd = 0;  // frame after the last one the previous entry played
        for (int i = 0; i < want.size(); ++i) {
            const Want& x = want[i];
            const QStringList f = fields(lines[i + 1]);
            const QString where = QStringLiteral("line %1: %2").arg(i + 2).arg(lines[i + 1]);
            QVERIFY2(f.size() == 9, qPrintable(where));
            QVERIFY2(f[0] == "1" && f[1] == x.row && f[2] == x.type && f[3] == x.item &&
                         f[4] == x.scheduled && f[8] == x.outcome,
                     qPrintable(where));
            QVERIFY2(qAbs(f[7].toInt() - x.playedMs) <= 20, qPrintable(where));
            if (x.hz == 0) {
                QVERIFY2(f[5].isEmpty() && f[6].isEmpty(), qPrintable(where));
                continue;
            }
            const QDateTime started = startedOf(f);
            QVERIFY2(started.isValid(), qPrintable(where));
            QCOMPARE(f[6].isEmpty(), x.scheduled.isEmpty());
            if (!x.scheduled.isEmpty())
                QCOMPARE(f[6].toLongLong(),
                         QDateTime::fromString(x.scheduled, Qt::ISODate).msecsTo(started));
            // What is heard from the moment written is the entry's own tone.
            QVERIFY2(qAbs(s.hzAt(w, started.addMSecs(2)) - x.hz) < 15, qPrintable(where));
            if (x.afterSilence) {
                // The first sample heard lies within a device period of the moment written.
                const std::int64_t from =
                    std::max(previousEnd + 1, s.frameAt(started.addMSecs(-30)));
                const std::int64_t first = firstLoud(w, 0, 8, from);
                QVERIFY2(qAbs(first - s.frameAt(started)) <= 441,
                         qPrintable(where + QStringLiteral(" heard at frame %1, written %2")
                                                .arg(first)
                                                .arg(s.frameAt(started))));
            }
            previousEnd = s.frameAt(started.addMSecs(f[7].toInt()));
        }
        // A timed entry after silence is heard from its second (within a millisecond: a sine
        // rising from zero at the quiet volume of a fade-in takes a few samples to be heard),
        // and its line says so.
        for (int i : {1, 4}) {
            const QStringList f = fields(lines[i]);
            QVERIFY2(f[6] == "0", qPrintable(lines[i]));
            const QDateTime second = QDateTime::fromString(f[4], Qt::ISODate);
            const std::int64_t first = firstLoud(w, 0, 8, s.frameAt(second.addMSecs(-300)));
            QVERIFY2(first - s.frameAt(second) >= 0 && first - s.frameAt(second) <= 44,
                     qPrintable(lines[i] + QStringLiteral(": heard %1 frames after its second")
                                               .arg(first - s.frameAt(second))));
        }
        // The history holds what the hooks recorded and nothing of the as-run lines.
        const QStringList his = fileLines(HistoryFilePath(s.st.path(), QDate(2026, 5, 6)));
        QCOMPARE(his.size(), s.history.size());
        QVERIFY(!his.join(QLatin1Char('\n')).contains(QStringLiteral("played")));
    }

    // A timed entry is set to start by itself on its second; when its start does not come (the
    // computer went on standby, a backup's role, after the file was prepared), nothing of it
    // goes to air beyond the period under way when the second came.
    void timedStartThatDoesNotComeStaysOffAir() {
        Scenario s(at("2026-05-06 07:29:58.000"));
        s.bind(1);
        s.schedule(1,
                   {{kTypeTimedFile, s.tone("a.wav", 440, 2.0), "07:30:00", "00:00:02", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 29, 59, 500));
        s.playout().scheduler().standby = true;
        s.runUntil(QTime(7, 30, 3));
        QVERIFY(s.records(1, kActionStart).isEmpty());
        const Wav w = s.air(1);
        const std::int64_t heard = firstLoud(w, 0, 8, s.frameAt(at("2026-05-06 07:30:00.000")));
        QVERIFY2(heard < 0 || heard < s.frameAt(at("2026-05-06 07:30:00.011")),
                 qPrintable(QStringLiteral("heard at frame %1").arg(heard)));
        QVERIFY(firstLoud(w, 0, 8, s.frameAt(at("2026-05-06 07:30:00.011"))) < 0);
    }

    // Files at another rate than the device's (22,050 Hz mono station idents) start on their
    // second as a file at the device's rate does, and the line says when they were heard.
    void timedStartAtAnotherRate_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("device rate") << 44100 << 2;
        QTest::newRow("22050 Hz mono") << 22050 << 1;
        QTest::newRow("48000 Hz stereo") << 48000 << 2;
    }
    void timedStartAtAnotherRate() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        Scenario s(at("2026-05-06 07:29:57.000"));
        s.bind(1);
        QVERIFY(makeTone(s.st.file(QStringLiteral("音乐/a.wav")), 440, 2.0, 0.5, rate, channels)
                    .isEmpty());
        s.schedule(1, {{kTypeTimedFile, "音乐/a.wav", "07:30:00", "00:00:02", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 30, 3));
        s.engine->Shutdown();
        const QStringList lines = fileLines(AsRunPath(s.st.path(), QDate(2026, 5, 6)));
        QCOMPARE(lines.size(), 2);
        const Wav w = s.air(1);
        const std::int64_t second = s.frameAt(at("2026-05-06 07:30:00.000"));
        const std::int64_t heard = firstLoud(w, 0, 8, second - 4410);
        QVERIFY2(
            heard - second >= 0 && heard - second <= 44,
            qPrintable(QStringLiteral("heard %1 frames after its second").arg(heard - second)));
        QVERIFY2(fields(lines[1])[6] == "0", qPrintable(lines[1]));
    }

    void csvFields_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain text stays as it is") << "音乐/a.wav"
                                                   << "音乐/a.wav";
        QTest::newRow("a comma is quoted") << "a,b.wav"
                                           << "\"a,b.wav\"";
        QTest::newRow("quotes are doubled") << "say \"hi\""
                                            << "\"say \"\"hi\"\"\"";
        QTest::newRow("a line break is quoted") << "one\ntwo"
                                                << "\"one\ntwo\"";
        QTest::newRow("a carriage return is quoted") << "one\rtwo"
                                                     << "\"one\rtwo\"";
    }
    void csvFields() {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value), field);
    }

    // A line that cannot be written is reported once while writing keeps failing; the report
    // comes again after a line went through. A new file begins with the header, once.
    void writeFailureReportedOnce() {
        QTemporaryDir dir;
        SteppedClock clock(at("2026-05-06 07:00:00.000"));
        AsRunLog asRun(clock, dir.path(), [] { return QDate(2026, 5, 6); });
        asRun.setSyncToDisk(false);
        QSignalSpy failed(&asRun, &AsRunLog::writeFailed);
        AsRunLine line;
        line.channel = 2;
        line.row = 7;
        line.type = kTypeSeqFile;
        line.item = "音乐/a,b.wav";
        QDir(dir.path()).mkpath(QFileInfo(asRun.path()).filePath());  // a folder in its place
        QVERIFY(!asRun.write(line));
        QVERIFY(!asRun.write(line));
        QCOMPARE(failed.size(), 1);
        QDir(asRun.path()).removeRecursively();
        asRun.skipped(line, kAsRunMissingFile);
        asRun.skipped(line, kAsRunMissingFile);
        QCOMPARE(
            fileLines(asRun.path()),
            QStringList(
                {kAsRunHeader,
                 QString("2,7,%1,\"音乐/a,b.wav\",,,,0,skipped: missing file").arg(kTypeSeqFile),
                 QString("2,7,%1,\"音乐/a,b.wav\",,,,0,skipped: missing file").arg(kTypeSeqFile)}));
        // As the as-run page reads it.
        const AsRunReader::Update read = AsRunReader(asRun.path()).poll();
        QCOMPARE(read.added.size(), 2);
        QCOMPARE(read.added[1].item, line.item);
        QCOMPARE(read.added[1].outcome, kAsRunMissingFile);
        QFile::remove(asRun.path());
        QDir(dir.path()).mkpath(QFileInfo(asRun.path()).filePath());
        QVERIFY(!asRun.write(line));
        QCOMPARE(failed.size(), 2);
    }
};

QTEST_MAIN(TestAsRun)
#include "test_asrun.moc"
