// Publishing a channel to a real FTP server: the folder tree made once, audio of equal size not
// sent again, the schedule sent after its audio, and two local files of one bare name.

#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/channelupload.h"
#include "ftpserverfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Builds a station folder with three audio files and a schedule that names them, then publishes
// channel 3 to a test FTP server in two rounds, each with its own FtpClient and ChannelUpload.
// WriteSchedule puts a header in grid row 0 and one timed-file row per name, then saves the grid
// as an INI section at the given path. The counts of uploads, skips, warnings, logins and MKD
// commands show what each round sends, and the files read back from the server root show what
// ended up there.
void WriteSchedule(const QString& path, const QStringList& files) {
    GridTable grid(14, int(files.size()) + 1);
    grid.setRow(0, {QStringLiteral(" 序号"), QStringLiteral("节目类型")});
    for (int i = 0; i < files.size(); ++i) {
        // Row i + 1 because row 0 is the header: three names fill rows 1 to 3 of a grid made four
        // rows tall.
        grid.setCell(kColType, i + 1, kTypeTimedFile);
        grid.setCell(kColFile, i + 1, files[i]);
    }
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"), grid);
    WriteFile(path, ini.toBytes());
}

}  // namespace

class TestChannelUpload : public QObject {
    Q_OBJECT

private slots:
    void publishesChannelOnceAndSkipsEqualSizes();
};

void TestChannelUpload::publishesChannelOnceAndSkipsEqualSizes() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    QDir(server.root()).mkdir(QStringLiteral("电台"));
    QTemporaryDir station;
    WriteFile(station.filePath(QStringLiteral("节目/早间.mp3")), "morning");
    WriteFile(station.filePath(QStringLiteral("别处/早间.mp3")), "another morning");
    WriteFile(station.filePath(QStringLiteral("节目/晚间 新闻.mp3")), "evening");
    const QString schedule = station.filePath(QStringLiteral("Data/节目表.W03"));
    // A drive path and a relative path both reduce to 早间.mp3. The remote copy holds "morning",
    // which shows that the first row wins and the second only draws the warning.
    WriteSchedule(schedule, {QStringLiteral("D:\\节目\\早间.mp3"), QStringLiteral("别处\\早间.mp3"),
                             QStringLiteral("节目\\晚间 新闻.mp3")});

    for (int round = 0; round < 2; ++round) {
        // Each round gets a new client, so a login count of 1 means one login per publishing run.
        FtpClient client(SettingsFor(server));
        ChannelUpload upload(client, QStringLiteral("/电台"), [](const QString&) {});
        const ChannelUploadResult result = upload.uploadSchedule(3, schedule, station.path());
        QVERIFY2(result.ok(), qPrintable(result.failures.join(u'\n')));
        QCOMPARE(result.warnings.size(), 1);  // the second 早间.mp3
        QCOMPARE(result.uploaded, round == 0 ? 3 : 1);
        QCOMPARE(result.skipped, round == 0 ? 0 : 2);
        QCOMPARE(client.loginCount(), 1);
    }
    const QString chl = server.root() + QStringLiteral("/电台/03频道");
    QCOMPARE(ReadFile(chl + QStringLiteral("/播出文件/早间.mp3")), QByteArray("morning"));
    QCOMPARE(ReadFile(chl + QStringLiteral("/播出文件/晚间 新闻.mp3")), QByteArray("evening"));
    QCOMPARE(ReadFile(chl + QStringLiteral("/节目表.W03")), ReadFile(schedule));
    QVERIFY(QFileInfo(chl + QStringLiteral("/广告文件")).isDir());
    // The count spans both rounds, so round two makes no folder at all.
    QCOMPARE(server.commandCount("MKD"), 3);  // the tree is made once
}

QTEST_GUILESS_MAIN(TestChannelUpload)
#include "test_channelupload.moc"
