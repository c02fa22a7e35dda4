// The upload window's FTP session against a real server: the login failure, the station tree,
// a channel's ads with their audio, a run without a store folder, a stop in the middle of a put,
// and the remembered settings.

#include "adedit/adtables.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/tuploadjm.h"
#include "downloader/uploadsettings.h"
#include "ftpserverfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Waits for the session to finish the requests asked so far.
bool Drain(TUpLoadJM& jm, QSignalSpy& done, int requests) {
    // requests is the total number of requestDone emissions expected since the spy was made, not
    // the number still to come. Each wait allows 20 s for the next emission.
    while (done.size() < requests)
        if (!done.wait(20000))
            return false;
    return true;
}

// Each logLine emission carries the logged line as its first argument.
QStringList Logged(const QSignalSpy& spy) {
    QStringList lines;
    for (const QList<QVariant>& args : spy)
        lines << args.at(0).toString();
    return lines;
}

bool AnyContains(const QStringList& lines, const QString& text) {
    for (const QString& line : lines)
        if (line.contains(text))
            return true;
    return false;
}

// Writes the channel's ad list, with the files in kAdColFile from row 1, and also its slots table,
// so both tables exist locally.
void WriteAdList(const QString& station, int channel, const QStringList& files) {
    AdTables tables;
    tables.adList = GridTable(kAdListColumns, int(files.size()) + 1);
    for (int i = 0; i < files.size(); ++i)
        tables.adList.setCell(kAdColFile, i + 1, files[i]);
    SaveAdList(tables, station, channel);
    SaveAdSlots(tables, station, channel);
}

}  // namespace

class TestTUpLoadJM : public QObject {
    Q_OBJECT

private slots:
    void loginFailureIsLoggedAndStaysDisconnected();
    void stationTreeIsMadeOnceThenEntered();
    void adsUploadSendsNamedAudioThenTables_data();
    void adsUploadSendsNamedAudioThenTables();
    void runWithoutStoreFolderSendsNothing();
    void rowProgressIsThinnedAndEndsOnTheLastRow();
    void stopDuringPutLeavesNoFileUnderFinalName();
    void passwordIsKeptPrivateAndOnlyWhenRemembered_data();
    void passwordIsKeptPrivateAndOnlyWhenRemembered();
};

void TestTUpLoadJM::loginFailureIsLoggedAndStaysDisconnected() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    FtpSettings settings = SettingsFor(server);
    settings.password = QStringLiteral("wrong");
    TUpLoadJM jm;
    QSignalSpy log(&jm, &TUpLoadJM::logLine);
    QSignalSpy done(&jm, &TUpLoadJM::requestDone);
    jm.connectTo(settings);
    QVERIFY(Drain(jm, done, 1));
    QVERIFY(!jm.isConnected());
    QVERIFY(AnyContains(Logged(log), QStringLiteral("登录失败,检查网站名称和账号/密码是否正确")));
    // The fixture's real password never appears in any log line.
    QVERIFY(!AnyContains(Logged(log), QString::fromLatin1(FtpServerFixture::kPassword)));
}

void TestTUpLoadJM::stationTreeIsMadeOnceThenEntered() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    TUpLoadJM jm;
    QSignalSpy done(&jm, &TUpLoadJM::requestDone);
    QSignalSpy store(&jm, &TUpLoadJM::storeDirChanged);
    // connectTo and makeStationTree count as one request each, hence two.
    jm.connectTo(SettingsFor(server));
    jm.makeStationTree(QStringLiteral("电台"), 3);
    QVERIFY(Drain(jm, done, 2));
    QVERIFY(jm.isConnected());
    // storeDirChanged reports the station folder once per successful call.
    QCOMPARE(store.size(), 1);
    QCOMPARE(store.at(0).at(0).toString(), QStringLiteral("/电台"));
    QVERIFY(QFileInfo(server.root() + QStringLiteral("/电台/03频道/播出文件")).isDir());
    QVERIFY(QFileInfo(server.root() + QStringLiteral("/电台/03频道/广告文件")).isDir());
    QCOMPARE(jm.currentFolder(), QStringLiteral("/电台/03频道"));
    // Four folders were made: the station, 03频道, 播出文件 and 广告文件. The session is left inside the
    // channel folder.
    QCOMPARE(server.commandCount("MKD"), 4);

    // Again from the login folder: the station folder exists, so it is only entered.
    jm.changeFolder(QStringLiteral("/"));
    // changeFolder and this call are requests 3 and 4.
    jm.makeStationTree(QStringLiteral("电台"), 3);
    QVERIFY(Drain(jm, done, 4));
    QCOMPARE(store.size(), 2);
    QCOMPARE(store.at(1).at(0).toString(), QStringLiteral("/电台"));
    // The existing tree is entered without a single new MKD.
    QCOMPARE(server.commandCount("MKD"), 4);

    // A name that is not one folder never reaches the server.
    jm.changeFolder(QStringLiteral("/"));
    // The slash makes the name two folders, so it is refused before any command: no store change
    // and no MKD.
    jm.makeStationTree(QStringLiteral("电台/别处"), 3);
    QVERIFY(Drain(jm, done, 6));
    QCOMPARE(store.size(), 2);
    QCOMPARE(server.commandCount("MKD"), 4);
}

void TestTUpLoadJM::adsUploadSendsNamedAudioThenTables_data() {
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("ok");
    // An absolute Windows path, an empty cell, and a path relative to the station folder. The
    // empty cell still counts as a row.
    QTest::newRow("absolute, relative and empty cells")
        << QStringList{QStringLiteral("D:\\广告\\甲.mp3"), QString(),
                       QStringLiteral("广告\\乙 店.mp3")}
        << true;
    // "..\.." names no file, so the run fails and the tables are held back. The audio of the row
    // before it is still sent.
    QTest::newRow("a cell naming no file is refused, tables kept back")
        << QStringList{QStringLiteral("广告\\乙 店.mp3"), QStringLiteral("..\\..")} << false;
}

void TestTUpLoadJM::adsUploadSendsNamedAudioThenTables() {
    QFETCH(QStringList, cells);
    QFETCH(bool, ok);
    FtpServerFixture server;
    QVERIFY(server.ok());
    // Only the store folder exists beforehand, so the upload itself must produce 02频道 and its
    // subfolders.
    QDir(server.root()).mkdir(QStringLiteral("电台"));
    QTemporaryDir station;
    WriteFile(station.filePath(QStringLiteral("广告/甲.mp3")), "first ad");
    WriteFile(station.filePath(QStringLiteral("广告/乙 店.mp3")), "second ad");
    // A decoy at the station root that no cell names. It must never reach the server.
    WriteFile(station.filePath(QStringLiteral("x.mp3")), "outside");
    WriteAdList(station.path(), 2, cells);

    TUpLoadJM jm;
    QSignalSpy log(&jm, &TUpLoadJM::logLine);
    QSignalSpy done(&jm, &TUpLoadJM::requestDone);
    QSignalSpy finished(&jm, &TUpLoadJM::uploadFinished);
    QSignalSpy rows(&jm, &TUpLoadJM::taskProgress);
    jm.connectTo(SettingsFor(server));
    jm.startUpload({UploadJob::Kind::Ads, 2, station.path(), QString(), QStringLiteral("/电台")});
    // Request 1 is the login and request 2 is the upload.
    QVERIFY(Drain(jm, done, 2));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), ok);
    QVERIFY(!jm.isUploading());
    // The final taskProgress report's first argument equals the number of rows.
    QCOMPARE(rows.last().at(0).toInt(), int(cells.size()));  // the last row is always told
    const QStringList lines = Logged(log);
    QCOMPARE(AnyContains(lines, QStringLiteral(" 上传广告完成,请检查")), ok);
    QCOMPARE(AnyContains(lines, QStringLiteral(" 上传广告失败")), !ok);

    const QString chl = server.root() + QStringLiteral("/电台/02频道/");
    QCOMPARE(ReadFile(chl + QStringLiteral("广告文件/乙 店.mp3")), QByteArray("second ad"));
    QVERIFY(!QFileInfo::exists(server.root() + QStringLiteral("/x.mp3")));
    QVERIFY(!QFileInfo::exists(chl + QStringLiteral("广告文件/x.mp3")));
    if (ok) {
        QCOMPARE(ReadFile(chl + QStringLiteral("广告文件/甲.mp3")), QByteArray("first ad"));
        // The uploaded tables are byte-equal to the local files.
        QCOMPARE(ReadFile(chl + AdListFileName(2)), ReadFile(AdListPath(station.path(), 2)));
        QCOMPARE(ReadFile(chl + AdSlotFileName(2)), ReadFile(AdSlotPath(station.path(), 2)));
    } else {
        // On failure neither table appears in the channel folder.
        QVERIFY(!QFileInfo::exists(chl + AdListFileName(2)));
        QVERIFY(!QFileInfo::exists(chl + AdSlotFileName(2)));
    }
}

void TestTUpLoadJM::runWithoutStoreFolderSendsNothing() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    QTemporaryDir station;
    WriteAdList(station.path(), 1, {QStringLiteral("a.mp3")});
    WriteFile(station.filePath(QStringLiteral("a.mp3")), "ad");
    TUpLoadJM jm;
    QSignalSpy log(&jm, &TUpLoadJM::logLine);
    QSignalSpy done(&jm, &TUpLoadJM::requestDone);
    QSignalSpy finished(&jm, &TUpLoadJM::uploadFinished);
    jm.connectTo(SettingsFor(server));
    // With no store folder the job fails with the "no store folder yet" line.
    jm.startUpload({UploadJob::Kind::Ads, 1, station.path(), QString(), QString()});
    // A store folder missing on the server fails when it is entered.
    jm.startUpload({UploadJob::Kind::Ads, 1, station.path(), QString(), QStringLiteral("/无")});
    // Requests: the login plus two uploads.
    QVERIFY(Drain(jm, done, 3));
    QCOMPARE(finished.size(), 2);
    QVERIFY(!finished.at(0).at(0).toBool());
    QVERIFY(!finished.at(1).at(0).toBool());
    QVERIFY(AnyContains(Logged(log), QStringLiteral("还没有指定节目存储目录！")));
    QVERIFY(AnyContains(Logged(log), QStringLiteral("进入指定目录失败")));
    // Neither failed job sends a file or makes a folder.
    QCOMPARE(server.commandCount("STOR"), 0);
    QCOMPARE(server.commandCount("MKD"), 0);
}

void TestTUpLoadJM::rowProgressIsThinnedAndEndsOnTheLastRow() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    QDir(server.root()).mkdir(QStringLiteral("电台"));
    QTemporaryDir station;
    QStringList missing;
    // None of the 2000 files exist, so the run is short and consists mostly of row reports.
    for (int i = 0; i < 2000; ++i)
        missing << QStringLiteral("gone%1.mp3").arg(i);
    WriteAdList(station.path(), 1, missing);
    TUpLoadJM jm;
    QSignalSpy done(&jm, &TUpLoadJM::requestDone);
    QSignalSpy rows(&jm, &TUpLoadJM::taskProgress);
    jm.connectTo(SettingsFor(server));
    QVERIFY(Drain(jm, done, 1));
    QElapsedTimer clock;
    clock.start();
    jm.startUpload({UploadJob::Kind::Ads, 1, station.path(), QString(), QStringLiteral("/电台")});
    QVERIFY(Drain(jm, done, 2));
    // At most one report per 50 ms of the run, and the last row always.
    QVERIFY2(rows.size() <= clock.elapsed() / 50 + 2, qPrintable(QString::number(rows.size())));
    // The final report is (2000, 2000), the row reached and the row count.
    QCOMPARE(rows.last().at(0).toInt(), 2000);
    QCOMPARE(rows.last().at(1).toInt(), 2000);
}

void TestTUpLoadJM::stopDuringPutLeavesNoFileUnderFinalName() {
    // At 256 KiB/s an 8 MiB file takes about 32 s, so the stop lands in the middle of the put.
    FtpServerFixture server(QString(), 256 * 1024);
    QVERIFY(server.ok());
    QDir(server.root()).mkpath(QStringLiteral("电台"));
    QTemporaryDir station;
    WriteFile(station.filePath(QStringLiteral("长节目.mp3")), QByteArray(8 * 1024 * 1024, 'a'));
    GridTable grid(14, 2);
    // A timed-file row whose file name is relative to the station folder.
    grid.setCell(kColType, 1, kTypeTimedFile);
    grid.setCell(kColFile, 1, QStringLiteral("长节目.mp3"));
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"), grid);
    const QString schedule = station.filePath(QStringLiteral("Data/节目表.W01"));
    WriteFile(schedule, ini.toBytes());

    TUpLoadJM jm;
    QSignalSpy log(&jm, &TUpLoadJM::logLine);
    QSignalSpy done(&jm, &TUpLoadJM::requestDone);
    QSignalSpy finished(&jm, &TUpLoadJM::uploadFinished);
    bool stopped = false;
    // The first report with bytes sent stops the run. The stopped flag keeps later reports from
    // stopping it again.
    connect(&jm, &TUpLoadJM::fileProgress, &jm, [&](qint64 sent, qint64, const QString& name) {
        if (sent > 0 && !stopped) {
            QCOMPARE(name, QStringLiteral("长节目.mp3"));
            stopped = true;
            jm.stop();
        }
    });
    jm.connectTo(SettingsFor(server));
    jm.startUpload(
        {UploadJob::Kind::Schedule, 1, station.path(), schedule, QStringLiteral("/电台")});
    QVERIFY(Drain(jm, done, 2));
    QVERIFY(stopped);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!finished.at(0).at(0).toBool());
    const QString chl = server.root() + QStringLiteral("/电台/01频道/");
    // Neither the partial audio nor the schedule is left on the server under its final name.
    QVERIFY(!QFileInfo::exists(chl + QStringLiteral("播出文件/长节目.mp3")));
    QVERIFY(!QFileInfo::exists(chl + QStringLiteral("节目表.W01")));
    QVERIFY(AnyContains(Logged(log), QStringLiteral(" 上传节目已停止")));
    // The session logs in again for the next request.
    QVERIFY(jm.isConnected());
    // After the stop the session is logged in again and back in the store folder.
    QCOMPARE(jm.currentFolder(), QStringLiteral("/电台"));
}

void TestTUpLoadJM::passwordIsKeptPrivateAndOnlyWhenRemembered_data() {
    QTest::addColumn<bool>("sharedFile");  // Corvane: account in Kavro.INI, password in its own
    QTest::addColumn<bool>("remember");
    QTest::newRow("Corvane remembers") << true << true;
    QTest::newRow("Corvane forgets: the stored password is empty") << true << false;
    QTest::newRow("Spotwell remembers in its one file") << false << true;
}

void TestTUpLoadJM::passwordIsKeptPrivateAndOnlyWhenRemembered() {
    QFETCH(bool, sharedFile);
    QFETCH(bool, remember);
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("Corvane.INI"));
    // Without the shared file, both paths name the same file.
    const QString shared = sharedFile ? dir.filePath(QStringLiteral("Kavro.INI")) : own;
    UploadSettingsStore store({shared, own});
    store.setUser(QStringLiteral("user1"));
    // setPassword comes last, so a remembered run ends with pw2 rather than pw.
    store.setRememberPassword(remember, QStringLiteral("pw"));
    store.setPassword(QStringLiteral("pw2"), remember);

    const UploadSettings loaded = store.load();
    QCOMPARE(loaded.user, QStringLiteral("user1"));
    QCOMPARE(loaded.rememberPassword, remember);
    QCOMPARE(loaded.password, remember ? QStringLiteral("pw2") : QString());
    // The own file holds the password only while it is remembered, and an empty value otherwise.
    QCOMPARE(ReadIniString(own, QStringLiteral("Start"), QStringLiteral("PasswordEdit")),
             remember ? QStringLiteral("pw2") : QString());
    if (sharedFile) {
        QCOMPARE(ReadIniString(shared, QStringLiteral("Start"), QStringLiteral("UserIDEdit")),
                 QStringLiteral("user1"));
        // The shared file never gets a password key at all.
        QVERIFY(!ReadFile(shared).contains("PasswordEdit"));
    }
    if (remember)
        QCOMPARE(QFile::permissions(own) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

QTEST_GUILESS_MAIN(TestTUpLoadJM)
#include "test_tuploadjm.moc"
