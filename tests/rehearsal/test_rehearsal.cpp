// The rehearsal of a programme day: a small day (timed and sequential entries, an insert, a time
// signal, a missing file) rehearsed on the lock-step clock, whose records come out the same every
// time, whose station folder is left as it was, and whose summary counts what the as-run log and
// the air say.
#include "audio/peakscan.h"
#include "audio/silencemeter.h"
#include "playout/rehearsal/asrunsummary.h"
#include "playout/rehearsal/rehearsal.h"
#include "playout/scenariofixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace kavro;
using namespace kavro::test;

namespace {

// Every entry below the folder (links as links) with the hash of its bytes.
QStringList treeListing(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        QString line = QDir(root).relativeFilePath(p);
        if (fi.isSymLink()) {
            line += QStringLiteral(" -> ") + fi.symLinkTarget();
        } else if (fi.isFile()) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            line += QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        out << line;
    }
    out.sort();
    return out;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A programme day that starts at 06:29:00 with everything in its first two minutes: a timed
// entry, a sequential one after it, a timed insert, a timed entry whose file is missing, and the
// 06:30 time signal five seconds early; then, after a quiet half hour, a timed entry at 07:00.
// The rest of the day is empty.
class SmallDay {
public:
    SmallDay() : s(at("2026-05-06 06:29:00.000"), false) {
        s.set("LoadSet", "LoadTime", "06:29:00");
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 3.0);
        const QString b = s.tone("b.wav", 660, 3.0);
        const QString c = s.tone("c.wav", 880, 2.0);
        s.schedule(1, {Entry(kTypeTimedFile, a, "06:29:05", "00:00:03", "关闭"),
                       Entry(kTypeSeqFile, b, {}, "00:00:03", "关闭", "06:29:08"),
                       Entry(kTypeTimedFileInsert, c, "06:29:20", "00:00:02", "关闭"),
                       Entry(kTypeTimedFile, "音乐/gone.wav", "06:29:40", "00:00:03", "关闭"),
                       Entry(kTypeTimedFile, c, "07:00:00", "00:00:02", "关闭")});
        makeTone(s.st.file(QStringLiteral("报时文件/06点30.Wav")), 1000, 0.5, 0.5);
        s.set("SelObject", "chkChl", "10000000");
        GridTable bs(3, 49);
        for (int i = 1; i <= 48; ++i)
            bs.setCell(0, i, SecondsToTime((i - 1) * 1800));
        bs.setCell(1, 14, QStringLiteral("√"));  // 06:30
        bs.setCell(2, 14, QStringLiteral("5"));
        SaveGridToIni(s.st.ini(), QStringLiteral("BS"), bs);
    }
    QString home() const { return s.st.path(); }

    RehearsalResult rehearse(const QString& out, const QList<int>& channels = {}) const {
        RehearsalOptions o;
        o.day = QDate(2026, 5, 6);
        o.out = out;
        o.channels = channels;
        Rehearsal r(home(), o, QString());
        return r.run();
    }

    Scenario s;
};

}  // namespace

class TestRehearsal : public QObject {
    Q_OBJECT
private slots:
    void smallDayGivesTheSameRecordsEveryTimeAndLeavesTheStationAlone();
    void onlyTheChosenChannelsPlay();
    void manyEndsGiveTheSameRecordsWithEveryCoreBusy();
    void silencesAreMeasuredFromTheAir_data();
    void silencesAreMeasuredFromTheAir();
    void loudFramesAreFoundAsFrameByFrame_data();
    void loudFramesAreFoundAsFrameByFrame();
    void commandLine_data();
    void commandLine();
    void newFolderNeverReusesOne();
};

void TestRehearsal::smallDayGivesTheSameRecordsEveryTimeAndLeavesTheStationAlone() {
    SmallDay day;
    const QStringList before = treeListing(day.home());
    QTemporaryDir outs;
    const RehearsalResult one = day.rehearse(outs.filePath(QStringLiteral("one")));
    QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
    const RehearsalResult two = day.rehearse(outs.filePath(QStringLiteral("two")));
    QVERIFY2(two.error.isEmpty(), qPrintable(two.error));
    QCOMPARE(treeListing(day.home()), before);
    // The station's shared program block (this test's own name) was never created.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/dev/shm/") + day.s.st.blockName()));
    QVERIFY(!QFileInfo::exists(QDir(one.outDir).filePath(QStringLiteral(".station"))));

    // Channel 1's air, measured: silent until the timed entry, between the sequential entry and
    // the insert, from the insert (the missing file plays nothing) to the time signal, from its
    // end to the entry at 07:00 (the quiet stretch skipped on the way), and from there to the end
    // of the programme day.
    const QList<QPair<QString, qint64>> expected = {{"06:29:00.000", 5000},
                                                    {"06:29:11.000", 9000},
                                                    {"06:29:22.000", 33000},
                                                    {"06:29:55.500", 1804500},
                                                    {"07:00:02.000", 86400000 - 1862000}};
    QCOMPARE(one.silences.size(), 1);
    const auto& air = one.silences[0].silences;
    QCOMPARE(int(air.size()), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const qint64 at =
            QDateTime(QDate(2026, 5, 6), QTime::fromString(expected[i].first, "HH:mm:ss.zzz"))
                .toMSecsSinceEpoch();
        // A start lands within a device period of its second.
        QVERIFY2(qAbs(air[std::size_t(i)].startMs - at) <= 20 &&
                     qAbs(air[std::size_t(i)].lengthMs - expected[i].second) <= 20,
                 qPrintable(QStringLiteral("silence %1: %2 ms long from %3")
                                .arg(i)
                                .arg(air[std::size_t(i)].lengthMs)
                                .arg(QDateTime::fromMSecsSinceEpoch(air[std::size_t(i)].startMs)
                                         .toString("HH:mm:ss.zzz"))));
    }

    for (const QString& rel :
         {QStringLiteral("Played/2026-05-06.His"), QStringLiteral("Played/2026-05-06.asrun.csv")}) {
        const QByteArray a = bytesOf(QDir(one.outDir).filePath(rel));
        QVERIFY2(!a.isEmpty() && a != "<missing>", qPrintable(rel));
        QCOMPARE(a, bytesOf(QDir(two.outDir).filePath(rel)));
        // The records name the station's files, not the rehearsal's working copy.
        QVERIFY2(!a.contains(".station"), qPrintable(rel));
    }

    // Four entries started (the insert among them), the missing file was skipped.
    QCOMPARE(one.totals.entries, 5);
    QCOMPARE(one.totals.skipped, 1);
    QCOMPARE(one.totals.byOutcome.value(QStringLiteral("skipped: missing file")), 1);
    QVERIFY(one.totals.latest.has_value());
    QVERIFY(one.summary.contains(QStringLiteral("skipped: missing file: 1")));
}

void TestRehearsal::onlyTheChosenChannelsPlay() {
    SmallDay day;
    day.s.bind(2);
    day.s.schedule(
        2, {Entry(kTypeTimedFile, QStringLiteral("音乐/b.wav"), "06:29:30", "00:00:03", "关闭")});
    QTemporaryDir out;
    const RehearsalResult r = day.rehearse(out.filePath(QStringLiteral("two")), {2});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.silences.size(), 1);
    QCOMPARE(r.silences[0].channel, 2);
    QVERIFY(!r.silences[0].silences.empty());
    QVERIFY2(qAbs(r.silences[0].silences[0].lengthMs - 30000) <= 20,
             qPrintable(QString::number(r.silences[0].silences[0].lengthMs)));
    const AsRunReader::Update log = AsRunReader(r.asRunPath).poll();
    QCOMPARE(log.added.size(), 1);
    QCOMPARE(log.added[0].channel, 2);
}

// Every end of an entry is found by a worker step; a run that moved the clock on before that
// step had posted the end would record the next entry a step late on a busy machine. Short
// entries at another rate than the device's make the ends many and the stop slow.
void TestRehearsal::manyEndsGiveTheSameRecordsWithEveryCoreBusy() {
    SmallDay day;
    const QString rel = QStringLiteral("音乐/short22k.wav");
    QVERIFY(makeTone(day.s.st.file(rel), 1000, 0.25, 0.5, 22050, 1).isEmpty());
    QList<Entry> entries{Entry(kTypeTimedFile, rel, "06:29:05", "00:00:01", "关闭")};
    for (int i = 0; i < 150; ++i)
        entries << Entry(kTypeSeqFile, rel, {}, "00:00:01", "关闭");
    day.s.schedule(1, entries);
    QTemporaryDir outs;
    const RehearsalResult idle = day.rehearse(outs.filePath(QStringLiteral("idle")));
    QVERIFY2(idle.error.isEmpty(), qPrintable(idle.error));
    RehearsalResult loaded;
    {
        BusyCores busy;
        loaded = day.rehearse(outs.filePath(QStringLiteral("busy")));
    }
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(idle.totals.entries, 151);
    for (const QString& record :
         {QStringLiteral("Played/2026-05-06.His"), QStringLiteral("Played/2026-05-06.asrun.csv")})
        QCOMPARE(bytesOf(QDir(loaded.outDir).filePath(record)),
                 bytesOf(QDir(idle.outDir).filePath(record)));
}

void TestRehearsal::silencesAreMeasuredFromTheAir_data() {
    QTest::addColumn<QString>("air");  // one letter per 10 ms period: s silent, t tone, _ closed
    QTest::addColumn<QList<qint64>>("expected");  // start, length pairs in ms from the start
    QTest::newRow("short gaps are no silence")
        << QStringLiteral("t") + QString(150, 's') + QStringLiteral("t") << QList<qint64>{};
    QTest::newRow("a long gap") << QStringLiteral("t") + QString(250, 's') + QStringLiteral("t")
                                << QList<qint64>{10, 2500};
    QTest::newRow("silence running at the end")
        << QStringLiteral("tt") + QString(300, 's') << QList<qint64>{20, 3000};
    QTest::newRow("a closed device is silent air")
        << QStringLiteral("t") + QString(120, '_') + QString(120, 's') + QStringLiteral("t")
        << QList<qint64>{10, 2400};
    QTest::newRow("before the first period")
        << QString(300, '_') + QStringLiteral("t") << QList<qint64>{0, 3000};
}

void TestRehearsal::silencesAreMeasuredFromTheAir() {
    QFETCH(QString, air);
    QFETCH(QList<qint64>, expected);
    constexpr int kRate = 1000, kFrames = 10;  // 10 frames of 1 ms per period
    const qint64 t0 = 1'000'000;
    TSilenceMeter m(t0);
    float tone[kFrames * 2], quiet[kFrames * 2] = {};
    for (int i = 0; i < kFrames * 2; ++i)
        tone[i] = (i % 4 < 2) ? 0.5f : -0.5f;
    for (int p = 0; p < air.size(); ++p) {
        if (air[p] == QLatin1Char('_'))
            continue;
        m.period(air[p] == QLatin1Char('t') ? tone : quiet, kFrames, 2, kRate, t0 + p * 10);
    }
    QList<qint64> got;
    for (const auto& s : m.finish(t0 + air.size() * 10))
        got << s.startMs - t0 << s.lengthMs;
    QCOMPARE(got, expected);
}

// The meter's loud frames and peak are those a scan of every sample of the period finds.
void TestRehearsal::loudFramesAreFoundAsFrameByFrame_data() {
    QTest::addColumn<QString>("kind");  // noise, quiet (below the threshold), edges, nan
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<int>>("loud");  // samples set to a loud value
    QTest::addColumn<float>("loudValue");
    const float t = 0.001f;  // the meter's threshold
    QTest::newRow("sound throughout") << "noise" << 2 << 441 << QList<int>{} << 0.0f;
    QTest::newRow("silence") << "quiet" << 2 << 441 << QList<int>{} << 0.0f;
    QTest::newRow("one loud sample on the right")
        << "quiet" << 2 << 441 << QList<int>{401} << -0.5f;
    QTest::newRow("loud around a block's edges")
        << "quiet" << 1 << 1000 << QList<int>{63, 64, 191, 192} << 0.5f;
    QTest::newRow("loud in the first and last frame")
        << "quiet" << 3 << 129 << QList<int>{2, 384} << 0.5f;
    QTest::newRow("exactly at the threshold") << "quiet" << 2 << 65 << QList<int>{9, 99} << t;
    QTest::newRow("just below the threshold")
        << "quiet" << 2 << 65 << QList<int>{9, 99} << std::nextafter(t, 0.0f);
    QTest::newRow("NaN infinities and signed zeros") << "edges" << 3 << 67 << QList<int>{} << 0.0f;
    QTest::newRow("NaN is never loud") << "nan" << 2 << 130 << QList<int>{} << 0.0f;
    QTest::newRow("an infinity among NaNs")
        << "nan" << 2 << 130 << QList<int>{77} << -std::numeric_limits<float>::infinity();
    QTest::newRow("a single frame") << "noise" << 1 << 1 << QList<int>{} << 0.0f;
    QTest::newRow("counts of no vector width") << "quiet" << 2 << 15 << QList<int>{29} << 1.0f;
}

void TestRehearsal::loudFramesAreFoundAsFrameByFrame() {
    QFETCH(QString, kind);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(QList<int>, loud);
    QFETCH(float, loudValue);
    const float threshold = 0.001f;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float edges[] = {0.0f,
                           -0.0f,
                           0.0005f,
                           -1.0f,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> s(std::size_t(frames * channels));
    for (float& x : s) {
        if (kind == QLatin1String("noise"))
            x = noise(rng);
        else if (kind == QLatin1String("quiet"))
            x = noise(rng) * 0.0009f;
        else if (kind == QLatin1String("edges"))
            x = edges[rng() % std::size(edges)];
        else
            x = std::numeric_limits<float>::quiet_NaN();
    }
    for (int i : loud)
        s[std::size_t(i)] = loudValue;

    // The peak from every start within a vector's reach, so that each sample passes through
    // every lane of the scan.
    float peak = 0;
    for (std::size_t from = std::min<std::size_t>(16, s.size()); from-- > 0;) {
        float p = 0;
        for (std::size_t i = from; i < s.size(); ++i)
            p = std::max(p, std::fabs(s[i]));
        const float scanned = PeakMagnitude(s.data() + from, s.size() - from);
        QVERIFY2(std::memcmp(&scanned, &p, sizeof p) == 0, qPrintable(QString::number(from)));
        peak = p;
    }
    auto loudFrame = [&](int f) {
        for (int c = 0; c < channels; ++c)
            if (std::fabs(s[std::size_t(f * channels + c)]) >= threshold)
                return true;
        return false;
    };
    int first = -1, last = -1;
    if (peak >= threshold) {
        first = 0;
        while (!loudFrame(first))
            ++first;
        last = frames - 1;
        while (!loudFrame(last))
            --last;
    }
    const LoudSpan span = FindLoudSpan(s.data(), frames, channels, threshold);
    QCOMPARE(span.first, first);
    QCOMPARE(span.last, last);
    // With no threshold at all, a period of NaNs still has no loud frame (rather than a search
    // that runs past its end looking for one).
    if (kind == QLatin1String("nan") && loud.isEmpty())
        QCOMPARE(FindLoudSpan(s.data(), frames, channels, 0.0f).first, -1);
}

void TestRehearsal::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("no date") << QStringList{"--rehearse"} << 2;
    QTest::newRow("bad date") << QStringList{"--rehearse", "2026-13-01"} << 2;
    QTest::newRow("bad channel") << QStringList{"--rehearse", "2026-05-06", "--channels", "9"} << 2;
    QTest::newRow("unknown option") << QStringList{"--rehearse", "2026-05-06", "--speed", "2"} << 2;
    QTest::newRow("station without settings")
        << QStringList{"--rehearse", "2026-05-06", "--home", "EMPTY"} << 2;
    QTest::newRow("no station") << QStringList{"--rehearse", "2026-05-06", "--home", "EMPTY/none"}
                                << 2;
}

void TestRehearsal::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QTemporaryDir empty;
    args.replaceInStrings(QStringLiteral("EMPTY"), empty.path());
    args.prepend(QStringLiteral("Kavro"));
    QVERIFY(IsRehearsalCommand(args));
    QCOMPARE(RunRehearsalCommand(args, empty.path()), code);
    // Nothing was created in a station that cannot be read.
    QVERIFY(QDir(empty.path()).isEmpty());
}

void TestRehearsal::newFolderNeverReusesOne() {
    QTemporaryDir home;
    const QDate d(2026, 5, 6);
    const QString first = Rehearsal::NewFolder(home.path(), d);
    QCOMPARE(QDir(home.path()).relativeFilePath(first), QStringLiteral("rehearsals/2026-05-06-1"));
    QVERIFY(QDir().mkpath(first));
    QCOMPARE(QDir(home.path()).relativeFilePath(Rehearsal::NewFolder(home.path(), d)),
             QStringLiteral("rehearsals/2026-05-06-2"));
}

QTEST_GUILESS_MAIN(TestRehearsal)
#include "test_rehearsal.moc"
