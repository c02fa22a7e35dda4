// A remote station's download task against a real FTP server holding a station tree: the
// schedule choice, the paths rewritten to the local folders, equal sizes skipped, one login per
// run, hostile names, and a server that dies in the middle.

#include "adedit/adtables.h"
#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/stationdownload.h"
#include "ftpserverfixture.h"
#include "playout/sharedblock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Store folder on the server: PublishChannel3 writes the channel under root + kStore, and the
// settings and the task are pointed at the same path.
const QString kStore = QStringLiteral("/总台/电台");

// Builds a schedule file in INI form. The grid has 14 columns, and row 0 holds two captions. Rows
// 1..n each hold one sequential file, saved under the 节目内容 section. For two files the grid is 14
// by 3.
QByteArray ScheduleBytes(const QStringList& files) {
    GridTable grid(14, int(files.size()) + 1);
    grid.setRow(0, {QStringLiteral(" 序号"), QStringLiteral("节目类型")});
    for (int i = 0; i < files.size(); ++i) {
        grid.setCell(kColSerial, i + 1, QString::number(i + 1));
        grid.setCell(kColType, i + 1, kTypeSeqFile);
        grid.setCell(kColFile, i + 1, files[i]);
    }
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"), grid);
    return ini.toBytes();
}

// Builds an ad list as grid text, with one row per file starting at row 1, each at level B. An
// empty string gives a row whose file cell stays empty.
QByteArray AdListBytes(const QStringList& files) {
    GridTable grid(kAdListColumns, int(files.size()) + 1);
    for (int i = 0; i < files.size(); ++i) {
        grid.setCell(kAdColNumber, i + 1, QString::number(i + 1));
        grid.setCell(kAdColFile, i + 1, files[i]);
        grid.setCell(kAdColLevel, i + 1, QStringLiteral("B"));
    }
    return gridTextBytes(grid);
}

// Channel 3 of the station on the server: both ad tables, two schedules (the weekday one and the
// default), two ads (one list row without a file) and one programme file.
void PublishChannel3(const QString& root, const QByteArray& programme) {
    const QString chl = root + kStore + QStringLiteral("/03频道");
    WriteFile(chl + QStringLiteral("/节目广告时段表3.jgs"), "slots\r\n");
    WriteFile(chl + QStringLiteral("/节目广告3.jgg"),
              AdListBytes({QStringLiteral("D:\\广告\\甲.mp3"), QString(),
                           QStringLiteral("..\\..\\乙 丙.mp3")}));
    WriteFile(chl + QStringLiteral("/广告文件/甲.mp3"), "ad one");
    WriteFile(chl + QStringLiteral("/广告文件/乙 丙.mp3"), "ad two!");
    WriteFile(chl + QStringLiteral("/星期二.W03"),
              ScheduleBytes({QStringLiteral("D:\\节目\\早间 新闻.mp3")}));
    // The default schedule sits beside the weekday one, so the test can check that it is not
    // fetched when an earlier candidate exists.
    WriteFile(chl + QStringLiteral("/节目表.W03"), ScheduleBytes({QStringLiteral("x.mp3")}));
    WriteFile(chl + QStringLiteral("/播出文件/早间 新闻.mp3"), programme);
}

// exitCode stays -1 and output stays empty when the process does not finish within 60 s, which
// includes a process that never starts.
struct Run {
    int exitCode = -1;
    QString output;
};

Run RunFernlow(const QString& station, const QString& date, const QString& channels,
               const QStringList& extra = {}) {
    QProcess p;
    const QStringList args{QStringLiteral("--home"),     station,
                           QStringLiteral("--download"), date,
                           QStringLiteral("--channels"), channels};
    // The binary is taken from the folder named by KAVRO_BIN_DIR. An unset variable leaves just
    // /Fernlow.
    p.start(QString::fromLocal8Bit(qgetenv("KAVRO_BIN_DIR")) + QStringLiteral("/Fernlow"),
            args + extra);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

}  // namespace

class TestStationDownload : public QObject {
    Q_OBJECT

private slots:
    void candidatesInChoiceOrder();
    void channelLists_data();
    void channelLists();
    void fernlowFetchesChannelAndSkipsEqualSizes();
    void hostileAdNameKeepsOldList();
    void serverKilledMidAudioKeepsOldScheduleAndSendsNoNotice();
};

void TestStationDownload::candidatesInChoiceOrder() {
    // 2013-10-01 is a Tuesday. The order is therefore the full date, then month-day, then the
    // weekday name, then the default schedule, each with the channel suffix W03.
    QCOMPARE(RemoteScheduleCandidates(QDate(2013, 10, 1), 3),
             (QStringList{QStringLiteral("2013-10-01.W03"), QStringLiteral("10-01.W03"),
                          QStringLiteral("星期二.W03"), QStringLiteral("节目表.W03")}));
}

void TestStationDownload::channelLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<int>("refused");
    QTest::newRow("trailing comma") << QStringLiteral("1,2,3,") << QList<int>{1, 2, 3} << 0;
    // 0, 9 and -1 lie outside 1..8, so three entries are refused and only 3 survives.
    QTest::newRow("outside 1..8 refused") << QStringLiteral("0,9,-1,3") << QList<int>{3} << 3;
    // x is refused, while the space before 5 is tolerated.
    QTest::newRow("not a number refused") << QStringLiteral("x, 5") << QList<int>{5} << 1;
}

void TestStationDownload::channelLists() {
    QFETCH(QString, text);
    QFETCH(QList<int>, channels);
    QFETCH(int, refused);
    QStringList bad;
    QCOMPARE(ParseChannelList(text, &bad), channels);
    // bad collects each refused entry, so its size is the refusal count.
    QCOMPARE(bad.size(), refused);
}

void TestStationDownload::fernlowFetchesChannelAndSkipsEqualSizes() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    PublishChannel3(server.root(), "programme audio");
    QTemporaryDir station;
    // The station's settings name this server's port and the store folder.
    WriteFernlowSettings(station.filePath(QStringLiteral("Fernlow.INI")), server.port(), kStore);

    // The reload notice goes to this test's own program block.
    const QString block =
        QStringLiteral("kavro-test-fernlow-%1").arg(QCoreApplication::applicationPid());
    // The child process inherits the environment, so this variable names the block it writes the
    // reload notice to.
    qputenv("KAVRO_BLOCK", block.toUtf8());
    const Run first = RunFernlow(station.path(), QStringLiteral("2013-10-01"), QStringLiteral("3"),
                                 {QStringLiteral("--notify")});
    QVERIFY2(first.exitCode == 0, qPrintable(first.output));
    {
        SharedProgramBlock shared;
        QVERIFY(shared.open(block));
        // After one run with --notify the message flag is 1 and the message text is exactly N403.
        QCOMPARE(shared.byte(SharedProgramBlock::kMessageFlag), std::uint8_t(1));
        QCOMPARE(shared.messageText(shared.messageLength()), QByteArray("N403"));
        shared.close();
        // Unlinking removes the named block so that it does not outlive the test.
        SharedProgramBlock::Unlink(block);
    }
    qunsetenv("KAVRO_BLOCK");
    const QString p = station.path();
    QCOMPARE(ReadFile(p + QStringLiteral("/节目广告时段表3.jgs")), QByteArray("slots\r\n"));
    QCOMPARE(ReadFile(p + QStringLiteral("/广告文件/03频道/广告文件/甲.mp3")),
             QByteArray("ad one"));
    QCOMPARE(ReadFile(p + QStringLiteral("/广告文件/03频道/广告文件/乙 丙.mp3")),
             QByteArray("ad two!"));
    QCOMPARE(ReadFile(p + QStringLiteral("/播出文件/03频道/播出文件/早间 新闻.mp3")),
             QByteArray("programme audio"));
    // Tuesday's schedule exists on the server, so the default schedule is not downloaded at all.
    QVERIFY(!QFile::exists(p + QStringLiteral("/Data/节目表.W03")));

    GridTable list(kAdListColumns, 2);
    LoadGridFromText(list, p + QStringLiteral("/节目广告3.jgg"));
    // Each ad cell is rewritten to station/广告文件/03频道/广告文件/<base name>, whatever folder the
    // server-side cell named.
    QCOMPARE(list.cell(kAdColFile, 1), p + QStringLiteral("/广告文件/03频道/广告文件/甲.mp3"));
    // The row without a file stays empty.
    QCOMPARE(list.cell(kAdColFile, 2), QString());  // an empty cell stays empty
    QCOMPARE(list.cell(kAdColFile, 3), p + QStringLiteral("/广告文件/03频道/广告文件/乙 丙.mp3"));

    GridTable rows(14, 2);
    LoadGridFromIni(p + QStringLiteral("/Data/星期二.W03"), QStringLiteral("节目内容"), rows);
    // The schedule's file cell is rewritten the same way, into the 播出文件 tree of channel 3.
    QCOMPARE(rows.cell(kColFile, 1), p + QStringLiteral("/播出文件/03频道/播出文件/早间 新闻.mp3"));
    // A single login serves the whole run, tables and audio alike.
    QCOMPARE(server.commandCount("USER "), 1);

    const Run second =
        RunFernlow(station.path(), QStringLiteral("2013-10-01"), QStringLiteral("3"));
    QVERIFY2(second.exitCode == 0, qPrintable(second.output));
    // On the second run both ads and the programme already have the server's sizes, so all three
    // are skipped with this message.
    QCOMPARE(second.output.count(QStringLiteral("文件大小相同，无需下载")), 3);
    QCOMPARE(server.commandCount("USER "), 2);
    // The first run retrieves three tables (slots, ad list, Tuesday schedule) and three audio
    // files. The second run retrieves the three tables only.
    QCOMPARE(server.commandCount("RETR "), 3 + 3 + 3);  // tables twice, audio once
}

void TestStationDownload::hostileAdNameKeepsOldList() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    PublishChannel3(server.root(), "programme audio");
    WriteFile(server.root() + kStore + QStringLiteral("/03频道/节目广告3.jgg"),
              AdListBytes({QStringLiteral("D:\\广告\\甲.mp3"), QStringLiteral("..")}));
    QTemporaryDir station;
    WriteFernlowSettings(station.filePath(QStringLiteral("Fernlow.INI")), server.port(), kStore);
    // This local list must survive the refused download byte for byte.
    WriteFile(station.filePath(QStringLiteral("节目广告3.jgg")), "old list\r\n");

    const Run run = RunFernlow(station.path(), QStringLiteral("2013-10-01"), QStringLiteral("3"));
    // A refused name makes the run exit with 1.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.output.contains(QStringLiteral("拒绝文件名")));
    QCOMPARE(ReadFile(station.filePath(QStringLiteral("节目广告3.jgg"))),
             QByteArray("old list\r\n"));
}

void TestStationDownload::serverKilledMidAudioKeepsOldScheduleAndSendsNoNotice() {
    // Limited, so the kill lands in the middle of the audio however fast the machine writes.
    FtpServerFixture server(QString(), 2 * 1024 * 1024);
    QVERIFY(server.ok());
    // 40 MiB at 2 MiB/s takes about 20 s, so the kill lands well before the programme is complete.
    PublishChannel3(server.root(), QByteArray(40 * 1024 * 1024, 'a'));
    QTemporaryDir station;
    const QString schedule = station.filePath(QStringLiteral("Data/星期二.W03"));
    const QString audio =
        station.filePath(QStringLiteral("播出文件/03频道/播出文件/早间 新闻.mp3"));
    WriteFile(schedule, "old schedule");
    WriteFile(audio, "old audio");

    FtpClient client(SettingsFor(server));
    // Only the programme audio exceeds 1 MiB, so the tables and the small ads never trigger the
    // kill.
    client.setProgressHandler([&](qint64 done, qint64 total) {
        if (total > 1024 * 1024 && done > 0)
            server.kill();
    });
    // Log lines are discarded.
    StationDownload task(client, {kStore, station.path(), {}, {}}, [](const QString&) {});
    QList<int> notified;
    task.setChannelReady([&](int n) { notified << n; });
    const StationDownloadResult result = task.run(QDate(2013, 10, 1), {3});
    // A failed run reports no ready channel and calls the channel-ready callback for none.
    QVERIFY(!result.ok());
    QVERIFY(result.readyChannels.isEmpty());
    QVERIFY(notified.isEmpty());
    // The schedule and audio present before the run keep their old bytes.
    QCOMPARE(ReadFile(schedule), QByteArray("old schedule"));
    QCOMPARE(ReadFile(audio), QByteArray("old audio"));
}

QTEST_GUILESS_MAIN(TestStationDownload)
#include "test_stationdownload.moc"
