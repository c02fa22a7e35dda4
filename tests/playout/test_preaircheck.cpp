// The pre-air check on a small station: each kind of problem planted alone is reported exactly,
// at its channel and row, and nothing else; the command line's exit statuses and its JSON.
#include "adedit/admerge.h"
#include "audio/audiotestutil.h"
#include "playout/checkdaycommand.h"
#include "playout/checkreport.h"
#include "playout/kavroprocess.h"
#include "playout/preaircheck.h"
#include "playout/stationfixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <tuple>

using namespace kavro;
using namespace kavro::test;

namespace {

// The same day is passed as "2026-05-06" on the command line below.
const QDate kDay(2026, 5, 6);

// A silent mono WAV of the given length: decodes and has a known duration.
void writeWav(const QString& path, double seconds) {
    QDir().mkpath(QFileInfo(path).path());
    const int rate = 8000;
    // Two bytes per sample at 8000 Hz, truncated: 3.5 s gives 28000 samples and 56000 bytes of
    // silence.
    const auto bytes = std::uint32_t(seconds * rate) * 2;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(wavHeader(rate, 1, bytes));
    f.write(QByteArray(int(bytes), '\0'));
}

// Only the type, file, start and length columns of a schedule row are filled; the rest stay empty.
struct Row {
    QString type, file, start, length;
};

void writeRows(StationFixture& s, int channel, const QList<Row>& rows,
               const QString& auditor = QStringLiteral("审核员")) {
    // Row 0 stays empty and entries start at row 1, so the row a problem is reported at is the
    // entry's position from 1: index 1 of the list is row 2.
    GridTable g(14, int(rows.size()) + 1);
    for (int r = 1; r <= rows.size(); ++r) {
        const Row& row = rows[r - 1];
        g.setCell(1, r, row.type);
        g.setCell(2, r, row.file);
        g.setCell(3, r, row.start);
        g.setCell(4, r, row.length);
    }
    // The channel is padded to two digits: channel 1 writes "Data/节目表.W01".
    const QString p =
        s.file(QStringLiteral("Data/节目表.W%1").arg(channel, 2, 10, QLatin1Char('0')));
    SaveGridToIni(p, QStringLiteral("节目内容"), g);
    // Passing an empty auditor makes the schedule unaudited for the audit cases.
    WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("审核人员"), auditor);
}

const QString kTimed = QStringLiteral("定时文件播出");
const QString kSeq = QStringLiteral("顺序文件播出");

// Two programmes back to back on channel 1: 06:00:00 a + b, 06:00:06 a. Clean as it stands.
QList<Row> cleanRows() {
    // a runs 06:00:00 to 06:00:03, b follows to 06:00:06 where the next timed a starts: no gap, no
    // overlap. b's file is 3.5 s against its 3 s entry, and that half second is not reported.
    return {{kTimed, QStringLiteral("音乐/a.wav"), QStringLiteral("06:00:00"),
             QStringLiteral("00:00:03")},
            {kSeq, QStringLiteral("音乐/b.wav"), QString(), QStringLiteral("00:00:03")},
            {kTimed, QStringLiteral("音乐/a.wav"), QStringLiteral("06:00:06"),
             QStringLiteral("00:00:03")}};
}

void buildCleanStation(StationFixture& s) {
    // One device, in use, so only channel 1 is checked unless a plant adds another.
    s.setDevices({QStringLiteral("(00)虚拟声卡0")}, {QStringLiteral("使用")});
    s.set(QStringLiteral("Audio"), QStringLiteral("VirtualDevices"), QStringLiteral("9"));
    // Input 0 is a tone and input 1 a WAV input whose file does not exist; the line-in cases below
    // choose between them.
    s.set(QStringLiteral("Audio"), QStringLiteral("VirtualInputs"),
          QStringLiteral("tone:1000:-6,wavin:缺少.wav"));
    writeWav(s.file(QStringLiteral("音乐/a.wav")), 3);
    writeWav(s.file(QStringLiteral("音乐/b.wav")), 3.5);
    writeRows(s, 1, cleanRows());
}

// Channel, row and kind of every problem, as one text for a readable comparison.
QStringList found(const PreAirReport& r) {
    // Problems of the whole station come out with channel 0 and row 0, problems of a whole
    // schedule with row 0.
    QStringList out;
    for (const CheckProblem& p : r.problems)
        out << QStringLiteral("%1/%2/%3").arg(p.channel).arg(p.row).arg(p.kind);
    return out;
}

using Plant = std::function<void(StationFixture&)>;

// Every replacement starts again from the clean rows of channel 1, so exactly one thing differs
// from the clean station.
void replaceRow(StationFixture& s, int index, const Row& row) {
    QList<Row> rows = cleanRows();
    rows[index] = row;
    writeRows(s, 1, rows);
}

}  // namespace

class TestPreAirCheck : public QObject {
    Q_OBJECT
private slots:
    void reportsEachPlantedProblem_data();
    void reportsEachPlantedProblem();
    void commandExitStatusesAndJson();
};

void TestPreAirCheck::reportsEachPlantedProblem_data() {
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<QStringList>("expected");

    // The clean station, checked as built, must report nothing.
    QTest::newRow("clean") << Plant([](StationFixture&) {}) << QStringList{};
    QTest::newRow("missing file") << Plant([](StationFixture& s) {
        replaceRow(s, 1, {kSeq, QStringLiteral("音乐/none.wav"), {}, QStringLiteral("00:00:03")});
    }) << QStringList{"1/2/missing-file"};
    // A folder exists under the file's name, so the check reports it as unreadable and not as
    // missing.
    QTest::newRow("unreadable file (a folder under a file's name)") << Plant([](StationFixture& s) {
        QDir().mkpath(s.file(QStringLiteral("音乐/dir.wav")));
        replaceRow(s, 1, {kSeq, QStringLiteral("音乐/dir.wav"), {}, QStringLiteral("00:00:03")});
    }) << QStringList{"1/2/unreadable-file"};
    // 4096 bytes of 'x' under an .mp3 name exist and can be read but do not decode.
    QTest::newRow("file the decoder refuses") << Plant([](StationFixture& s) {
        QFile f(s.file(QStringLiteral("音乐/bad.mp3")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        replaceRow(s, 1, {kSeq, QStringLiteral("音乐/bad.mp3"), {}, QStringLiteral("00:00:03")});
    }) << QStringList{"1/2/cannot-decode"};
    QTest::newRow("file 3 s longer than its entry") << Plant([](StationFixture& s) {
        // 6.1 s against a 3 s entry is reported, where b's 3.5 s in the clean rows is not.
        writeWav(s.file(QStringLiteral("音乐/long.wav")), 6.1);
        replaceRow(s, 1, {kSeq, QStringLiteral("音乐/long.wav"), {}, QStringLiteral("00:00:03")});
    }) << QStringList{"1/2/length"};
    QTest::newRow("timed entry inside the one before") << Plant([](StationFixture& s) {
        // b runs until 06:00:06, so a timed entry at 06:00:04 starts inside it and row 3 is
        // reported.
        replaceRow(s, 2,
                   {kTimed, QStringLiteral("音乐/a.wav"), QStringLiteral("06:00:04"),
                    QStringLiteral("00:00:03")});
    }) << QStringList{"1/3/overlap"};
    QTest::newRow("gap with no filler music") << Plant([](StationFixture& s) {
        // b ends at 06:00:06 and nothing plays until 06:00:20: fourteen silent seconds, reported
        // at the entry after the gap.
        replaceRow(s, 2,
                   {kTimed, QStringLiteral("音乐/a.wav"), QStringLiteral("06:00:20"),
                    QStringLiteral("00:00:03")});
    }) << QStringList{"1/3/dead-air"};
    QTest::newRow("gap filled by filler music") << Plant([](StationFixture& s) {
        replaceRow(s, 2,
                   {kTimed, QStringLiteral("音乐/a.wav"), QStringLiteral("06:00:20"),
                    QStringLiteral("00:00:03")});
        // The same gap with a filler list naming a playable file reports nothing.
        GridTable list(2, 2);
        list.setCell(1, 1, QStringLiteral("音乐/a.wav"));
        SaveGridToText(list, s.file(QStringLiteral("空闲音乐.dat")));
    }) << QStringList{};
    QTest::newRow("entry before the programme day starts never plays")
        << Plant([](StationFixture& s) {
               // With the programme day starting at 05:00, the 04:00 entry's missing file is not
               // reported.
               s.set(QStringLiteral("LoadSet"), QStringLiteral("LoadTime"),
                     QStringLiteral("05:00:00"));
               QList<Row> rows = cleanRows();
               rows << Row{kTimed, QStringLiteral("音乐/none.wav"), QStringLiteral("04:00:00"),
                           QStringLiteral("00:00:03")};
               writeRows(s, 1, rows);
           })
        << QStringList{};
    QTest::newRow("time-signal file missing") << Plant([](StationFixture& s) {
        GridTable bs(3, 49);
        // Row 13 is 06:00, (13-1)×30 minutes, during the schedule; with no file in the time-signal
        // folder the station itself is reported.
        bs.setCell(1, 13, QStringLiteral("√"));  // 06:00
        SaveGridToIni(s.ini(), QStringLiteral("BS"), bs);
    }) << QStringList{"0/0/missing-time-signal"};
    QTest::newRow("time-signal file present") << Plant([](StationFixture& s) {
        GridTable bs(3, 49);
        bs.setCell(1, 13, QStringLiteral("√"));
        SaveGridToIni(s.ini(), QStringLiteral("BS"), bs);
        // Writing the file that the 06:00 signal uses takes the problem away.
        writeWav(s.file(QStringLiteral("报时文件/06点整.Wav")), 1);
    }) << QStringList{};
    QTest::newRow("web radio that does not answer") << Plant([](StationFixture& s) {
        QList<Row> rows = cleanRows();
        // Appended after the three clean rows, the relay is row 4; the one-second network timeout
        // below bounds the wait for an answer.
        rows << Row{QStringLiteral("顺序转播播出"),
                    QStringLiteral("网络电台,http://127.0.0.1:9/x"),
                    {},
                    QStringLiteral("00:01:00")};
        writeRows(s, 1, rows);
    }) << QStringList{"1/4/relay"};
    QTest::newRow("web radio on a channel other than the first") << Plant([](StationFixture& s) {
        s.setDevices({QStringLiteral("(00)虚拟声卡0"), QStringLiteral("(01)虚拟声卡1")},
                     {QStringLiteral("使用"), QStringLiteral("使用")});
        // Channel 1 keeps its clean rows, so the only problem is the single relay row of channel
        // 2.
        writeRows(s, 2,
                  {{QStringLiteral("定时转播播出"), QStringLiteral("网络电台,http://127.0.0.1:9/x"),
                    QStringLiteral("06:00:00"), QStringLiteral("00:01:00")}});
    }) << QStringList{"2/1/relay"};
    // The first number of the relay parameters picks the input: 0 is the tone, 1 the WAV input
    // with no file, 5 beyond both inputs.
    for (const auto& [name, parameters, expected] :
         {std::tuple{"line-in relay on an input that exists", "0,0,0,3000", QStringList{}},
          std::tuple{"line-in relay on an input that does not exist", "5,0,0,3000",
                     QStringList{"1/4/relay"}},
          std::tuple{"line-in relay on a file input whose file is missing", "1,0,0,3000",
                     QStringList{"1/4/relay"}}}) {
        // The parameters are copied into the lambda as a QString, since the lambda is run after
        // this loop has ended.
        QTest::newRow(name) << Plant([parameters =
                                          QString::fromUtf8(parameters)](StationFixture& s) {
            // This device table replaces the one buildCleanStation wrote, with the parameters in
            // column 4.
            GridTable devices(6, 9);
            devices.setCell(1, 1, QStringLiteral("(00)虚拟声卡0"));
            devices.setCell(3, 1, QStringLiteral("使用"));
            devices.setCell(4, 1, parameters);
            SaveGridToIni(s.ini(), QStringLiteral("DeviceID"), devices);
            QList<Row> rows = cleanRows();
            rows << Row{QStringLiteral("顺序转播播出"),
                        QStringLiteral("外来信号"),
                        {},
                        QStringLiteral("00:01:00")};
            writeRows(s, 1, rows);
        }) << expected;
    }
    QTest::newRow("serial port that does not exist") << Plant([](StationFixture& s) {
        // COMM1 points at a device path that does not exist; the timed device entry on row 4 needs
        // the port.
        s.set(QStringLiteral("COMM"), QStringLiteral("COMM1"), QStringLiteral("/dev/no-such-tty"));
        QList<Row> rows = cleanRows();
        rows << Row{
            QStringLiteral("定时启动设备"), QStringLiteral("1"), QStringLiteral("07:00:00"), {}};
        writeRows(s, 1, rows);
    }) << QStringList{"1/4/serial-port"};
    QTest::newRow("serial port that exists") << Plant([](StationFixture& s) {
        // /dev/null exists and opens, so the same entry reports nothing.
        s.set(QStringLiteral("COMM"), QStringLiteral("COMM1"), QStringLiteral("/dev/null"));
        QList<Row> rows = cleanRows();
        rows << Row{
            QStringLiteral("定时启动设备"), QStringLiteral("1"), QStringLiteral("07:00:00"), {}};
        writeRows(s, 1, rows);
    }) << QStringList{};
    QTest::newRow("unaudited where audit is required") << Plant([](StationFixture& s) {
        // The station is set to refuse unaudited schedules, and the schedule is written with an
        // empty auditor; the problem is the schedule's, so row 0.
        s.set(QStringLiteral("START"), QStringLiteral("chkPlayNoAuditor"), QStringLiteral("NO"));
        writeRows(s, 1, cleanRows(), QString());
    }) << QStringList{"1/0/not-audited"};
    QTest::newRow("unaudited where the station allows it")
        << Plant([](StationFixture& s) { writeRows(s, 1, cleanRows(), QString()); })
        << QStringList{};
    QTest::newRow("usable channel without a schedule") << Plant([](StationFixture& s) {
        // A second device in use with no schedule file written for it reports channel 2 as a
        // whole.
        s.setDevices({QStringLiteral("(00)虚拟声卡0"), QStringLiteral("(01)虚拟声卡1")},
                     {QStringLiteral("使用"), QStringLiteral("使用")});
    }) << QStringList{"2/0/no-schedule"};
    QTest::newRow("schedule that cannot be read") << Plant([](StationFixture& s) {
        const QString p = s.file(QStringLiteral("Data/节目表.W01"));
        QFile::remove(p);
        // A folder at the schedule's path leaves it present but unreadable.
        QDir().mkpath(p);
    }) << QStringList{"1/0/unreadable-schedule"};
    QTest::newRow("ad merged into the real schedule, longer than its slot")
        << Plant([](StationFixture& s) {
               s.set(QStringLiteral("SelGGChl"), QStringLiteral("chkGG"),
                     QStringLiteral("10000000"));
               GridTable times(6, 2);
               times.setCell(0, 1, QStringLiteral("1"));
               times.setCell(3, 1, QStringLiteral("[√]"));
               times.setCell(4, 1, QStringLiteral("06:00:20"));
               // An ad slot at 06:00:20 on channel 1; with ads merged it becomes row 4 of the
               // merged schedule.
               SaveGridToText(times, s.file(QStringLiteral("节目广告时段表1.jgs")));
               GridTable ads(8, 2);
               ads.setCell(0, 1, QStringLiteral("1"));
               writeWav(s.file(QStringLiteral("广告/long.wav")), 9);
               ads.setCell(1, 1, QStringLiteral("广告/long.wav"));
               // The ad's entry is 3 s while its file lasts 9 s, so the merged row is reported for
               // its length.
               ads.setCell(2, 1, QStringLiteral("00:00:03"));
               ads.setCell(3, 1, QStringLiteral("2099-12-31"));
               ads.setCell(5, 1, QStringLiteral("1"));
               ads.setCell(6, 1, QStringLiteral("A"));
               ads.setCell(7, 1, QStringLiteral("1,2,3,4,5,6,7"));
               SaveGridToText(ads, s.file(QStringLiteral("节目广告1.jgg")));
           })
        << QStringList{"1/4/length"};
    QTest::newRow("disabled channel is not checked") << Plant([](StationFixture& s) {
        // Unlike the case without a schedule, a disabled second channel is skipped.
        s.setDevices({QStringLiteral("(00)虚拟声卡0"), QStringLiteral("(01)虚拟声卡1")},
                     {QStringLiteral("使用"), QStringLiteral("禁用")});
    }) << QStringList{};
}

void TestPreAirCheck::reportsEachPlantedProblem() {
    QFETCH(Plant, plant);
    QFETCH(QStringList, expected);
    // Each row builds its own station, so plants never reach one another.
    StationFixture s;
    buildCleanStation(s);
    plant(s);
    PreAirCheckOptions o;
    // Ad merging and the station's relay inputs are passed in, so the ad and line-in cases are
    // checked as the station would play them.
    o.mergeAds = MergeChannelAds;
    o.relayInputProblem = StationRelayInputs(s.path());
    o.networkTimeoutMs = 1000;
    const PreAirReport r = RunPreAirCheck(s.path(), kDay, o);
    // The station must be read even when problems are reported.
    QVERIFY(r.stationRead);
    QCOMPARE(found(r), expected);
}

void TestPreAirCheck::commandExitStatusesAndJson() {
    StationFixture s;
    buildCleanStation(s);
    // A run that does not finish within a minute returns -1; standard output is kept only when
    // asked for.
    auto run = [](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.setProgram(KavroBinary());
        p.setArguments(args);
        p.start();
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray out;
    // A clean day exits with 0 and says it found 0 problems.
    QCOMPARE(run({"--home", s.path(), "--check-day", "2026-05-06"}, &out), 0);
    QVERIFY2(out.contains("0 problems"), out.constData());

    replaceRow(s, 1, {kSeq, QStringLiteral("音乐/缺少.wav"), {}, QStringLiteral("00:00:03")});
    // One missing file exits with 1; the output is the problem line and one more line.
    QCOMPARE(run({"--home", s.path(), "--check-day", "2026-05-06"}, &out), 1);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // Row 2 starts at 06:00:03, the end of row 1's three seconds.
    QCOMPARE(
        QString::fromUtf8(lines[0]),
        QStringLiteral("channel 1, row 2, 06:00:03: missing-file: 音乐/缺少.wav (no such file)"));

    // The JSON output carries the same problem, field by field.
    QCOMPARE(run({"--home", s.path(), "--check-day", "2026-05-06", "--json"}, &out), 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray problems = doc.object().value(QStringLiteral("problems")).toArray();
    QCOMPARE(problems.size(), 1);
    const QJsonObject p = problems[0].toObject();
    QCOMPARE(p.value(QStringLiteral("channel")).toInt(), 1);
    QCOMPARE(p.value(QStringLiteral("row")).toInt(), 2);
    QCOMPARE(p.value(QStringLiteral("time")).toString(), QStringLiteral("06:00:03"));
    QCOMPARE(p.value(QStringLiteral("kind")).toString(), QStringLiteral("missing-file"));
    QCOMPARE(p.value(QStringLiteral("item")).toString(), QStringLiteral("音乐/缺少.wav"));

    // Status 2, distinct from the 1 for problems found: no station at the given home, a date with
    // month 13, and --headless given with --check-day.
    QCOMPARE(
        run({"--home", s.file(QStringLiteral("no-such-station")), "--check-day", "2026-05-06"}), 2);
    QCOMPARE(run({"--home", s.path(), "--check-day", "2026-13-40"}), 2);
    QCOMPARE(run({"--home", s.path(), "--check-day", "2026-05-06", "--headless"}), 2);
}

QTEST_GUILESS_MAIN(TestPreAirCheck)
#include "test_preaircheck.moc"
