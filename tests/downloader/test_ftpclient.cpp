// The FTP client against a real server on loopback: Chinese names both ways, sizes, listings,
// the whole-file rules of uploads and downloads, stopping, and names that must never be sent.

#include "common/textcodec.h"
#include "downloader/ftpclient.h"
#include "downloader/ftplisting.h"
#include "downloader/safename.h"
#include "ftpserverfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Tests FtpClient against FtpServerFixture on loopback and against a QTcpServer that never
// answers. It also tests two helpers: SafeBareName, which reduces a stored path to its final name
// or refuses it, and ParseFtpListing, which reads Unix and DOS listing lines into entries and
// counts the lines it refuses. Pattern builds large deterministic contents, so a short or garbled
// transfer fails the byte comparisons. Transfers that fail or are stopped must leave the existing
// file in place, one client must log in once, and refused paths must send no command to the
// server.
QByteArray Pattern(qint64 size, char seed) {
    QByteArray out(size, Qt::Uninitialized);
    // The i >> 9 term shifts the sequence every 512 bytes, so the bytes do not repeat on a short
    // period. With seed 3, byte 0 is 3 and byte 512 is (3 + 3584 + 1) mod 256 = 4.
    for (qint64 i = 0; i < size; ++i)
        out[i] = char(seed + i * 7 + (i >> 9));
    return out;
}

}  // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

private slots:
    void safeNames_data();
    void safeNames();
    void listingParser_data();
    void listingParser();
    void roundTripWithChineseNamesAndOneLogin();
    void missingFileHasSizeMinusOne();
    void hostileRemotePathNeverReachesTheWire_data();
    void hostileRemotePathNeverReachesTheWire();
    void serverKilledMidDownloadKeepsOldFile();
    void progressAtMostTwentyTimesASecond();
    void stoppedUploadLeavesNoFileUnderFinalName();
    void silentServerFailsWithinConnectTimeoutAndIsNotRetried();
    void explicitTlsProtectsControlAndData();
};

void TestFtpClient::safeNames_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("bare");
    QTest::newRow("windows path gives its bare name")
        << QStringLiteral("D:\\节目\\早间 新闻.mp3") << QStringLiteral("早间 新闻.mp3");
    QTest::newRow("dot-dot climb keeps only the name")
        << QStringLiteral("..\\..\\x.mp3") << QStringLiteral("x.mp3");
    QTest::newRow("absolute unix path keeps only the name")
        << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
    // A final dot-dot component is refused outright rather than reduced to a name.
    QTest::newRow("bare dot-dot refused") << QStringLiteral("a\\..") << QString();
    QTest::newRow("line break would inject a command")
        << QStringLiteral("a.mp3\r\nDELE b.mp3") << QString();
    QTest::newRow("drive without separator refused") << QStringLiteral("C:x.mp3") << QString();
    QTest::newRow("empty cell stays empty") << QString() << QString();
}

void TestFtpClient::safeNames() {
    QFETCH(QString, stored);
    QFETCH(QString, bare);
    // SafeBareName returns an empty string both for a refusal and for an empty cell.
    QCOMPARE(SafeBareName(stored), bare);
}

void TestFtpClient::listingParser_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<qint64>("size");
    // Listings arrive as GBK bytes, and the parser must decode names back to the same Unicode
    // text.
    const QByteArray gbkName = toGbk(QStringLiteral("早间 新闻.mp3"));
    QTest::newRow("unix name with blanks kept whole")
        << QByteArray("-rw-r--r--   1 owner group  12345 Oct 01 10:00 ") + gbkName
        << QStringLiteral("早间 新闻.mp3") << false << qint64(12345);
    QTest::newRow("unix folder") << toGbk(
                                        QStringLiteral("drwxr-xr-x 2 o g 4096 Oct 01 2013 03频道"))
                                 << QStringLiteral("03频道") << true << qint64(-1);
    QTest::newRow("dos file with blanks") << QByteArray("10-01-13  10:00AM     777 a b.mp3")
                                          << QStringLiteral("a b.mp3") << false << qint64(777);
    QTest::newRow("dos folder") << QByteArray("10-01-13  10:00AM  <DIR>  Data")
                                << QStringLiteral("Data") << true << qint64(-1);
    QTest::newRow("short line read past its end")
        << QByteArray("-rw-r--r-- 1 o g 12") << QString() << false << qint64(-1);
    QTest::newRow("hostile dot-dot entry")
        << QByteArray("drwxr-xr-x 2 o g 4096 Oct 01 2013 ..") << QString() << false << qint64(-1);
    QTest::newRow("size that is not a number")
        << QByteArray("-rw-r--r-- 1 o g big Oct 01 2013 a.mp3") << QString() << false << qint64(-1);
}

void TestFtpClient::listingParser() {
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(qint64, size);
    // Each listing starts with a "total" line. Since refused cases expect exactly one rejected
    // line, that first line is not counted as rejected.
    const FtpListing listing = ParseFtpListing("total 3\r\n" + line + "\r\n");
    // An empty expected name marks a line the parser must refuse.
    if (name.isEmpty()) {
        QVERIFY(listing.entries.isEmpty());
        QCOMPARE(listing.rejectedLines, 1);
        return;
    }
    QCOMPARE(listing.entries.size(), 1);
    QCOMPARE(listing.entries[0].name, name);
    QCOMPARE(listing.entries[0].isFolder, folder);
    QCOMPARE(listing.entries[0].size, size);
}

void TestFtpClient::roundTripWithChineseNamesAndOneLogin() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    QTemporaryDir local;
    const QByteArray audio = Pattern(300000, 3);
    WriteFile(local.filePath(QStringLiteral("up/早间 新闻.mp3")), audio);

    FtpClient client(SettingsFor(server));
    QStringList log;
    client.setLogHandler([&](const QString& line) { log << line; });
    QVERIFY(client.login());
    QCOMPARE(client.homeFolder(), QStringLiteral("/"));
    QVERIFY(client.makeFolder(QStringLiteral("/电台")));
    QVERIFY(client.makeFolder(QStringLiteral("/电台/03频道")));
    const QString remote = QStringLiteral("/电台/03频道/早间 新闻.mp3");
    QVERIFY2(client.upload(local.filePath(QStringLiteral("up/早间 新闻.mp3")), remote),
             qPrintable(client.lastError()));
    QCOMPARE(ReadFile(server.root() + remote), audio);
    // No leftover with a .part suffix stays beside the uploaded file.
    QVERIFY(!QFile::exists(server.root() + remote + QStringLiteral(".part")));

    FtpListing listing;
    QVERIFY(client.list(QStringLiteral("/电台/03频道"), &listing));
    QCOMPARE(listing.fileSize(QStringLiteral("早间 新闻.mp3")), qint64(audio.size()));
    QCOMPARE(client.size(remote), qint64(audio.size()));

    const QString target = local.filePath(QStringLiteral("down/广告文件/早间 新闻.mp3"));
    // The target's folders do not exist yet, so download has to create them.
    QVERIFY2(client.download(remote, target), qPrintable(client.lastError()));
    QCOMPARE(ReadFile(target), audio);
    // A single file in the target folder shows that nothing temporary was left there.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files).size(), 1);

    QCOMPARE(client.loginCount(), 1);
    // One USER command on the server matches loginCount: the calls after login reuse the session.
    QCOMPARE(server.commandCount("USER "), 1);
    // The log lines must never contain the password.
    QVERIFY(!log.join(u'\n').contains(QString::fromLatin1(FtpServerFixture::kPassword)));
}

void TestFtpClient::missingFileHasSizeMinusOne() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    FtpClient client(SettingsFor(server));
    // A missing remote file has size -1, while a path the client refuses or a lost connection
    // gives -2, as the later tests show.
    QCOMPARE(client.size(QStringLiteral("/没有.mp3")), qint64(-1));
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("old.mp3"));
    WriteFile(target, "old");
    // A failed download leaves the existing local file untouched.
    QVERIFY(!client.download(QStringLiteral("/没有.mp3"), target));
    QCOMPARE(ReadFile(target), QByteArray("old"));
}

void TestFtpClient::hostileRemotePathNeverReachesTheWire_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("line break adds a DELE command") << QStringLiteral("/a.mp3\r\nDELE keep.mp3");
    QTest::newRow("bare LF") << QStringLiteral("/a\nRMD x");
    QTest::newRow("dot-dot climbs out") << QStringLiteral("/电台/../keep.mp3");
}

void TestFtpClient::hostileRemotePathNeverReachesTheWire() {
    QFETCH(QString, path);
    FtpServerFixture server;
    QVERIFY(server.ok());
    WriteFile(server.root() + QStringLiteral("/keep.mp3"), "keep");
    QTemporaryDir local;
    WriteFile(local.filePath(QStringLiteral("a.mp3")), "payload");
    FtpClient client(SettingsFor(server));
    QVERIFY(client.login());
    // The path is refused before any command is sent, hence -2 rather than the -1 of a missing
    // file.
    QCOMPARE(client.size(path), qint64(-2));
    QVERIFY(!client.makeFolder(path));
    QVERIFY(!client.upload(local.filePath(QStringLiteral("a.mp3")), path));
    QVERIFY(!client.download(path, local.filePath(QStringLiteral("b.mp3"))));
    QCOMPARE(ReadFile(server.root() + QStringLiteral("/keep.mp3")), QByteArray("keep"));
    // The server's command counts prove that none of the injected or refused operations were sent.
    QCOMPARE(server.commandCount("DELE"), 0);
    QCOMPARE(server.commandCount("RMD"), 0);
    QCOMPARE(server.commandCount("STOR"), 0);
}

void TestFtpClient::serverKilledMidDownloadKeepsOldFile() {
    // Limited, so that the first progress report comes long before the transfer's end.
    FtpServerFixture server({}, 4 * 1024 * 1024);
    QVERIFY(server.ok());
    WriteFile(server.root() + QStringLiteral("/节目表.W03"), Pattern(40 * 1024 * 1024, 5));
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("Data/节目表.W03"));
    WriteFile(target, "old schedule");

    FtpClient client(SettingsFor(server));
    client.setProgressHandler([&](qint64 done, qint64) {
        // Killing the server on the first progress report cuts the transfer partway.
        if (done > 0)
            server.kill();
    });
    QVERIFY(!client.download(QStringLiteral("/节目表.W03"), target));
    QCOMPARE(ReadFile(target), QByteArray("old schedule"));
    // The folder holds only the old file afterwards, with no partial download beside it.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("节目表.W03")});
}

void TestFtpClient::progressAtMostTwentyTimesASecond() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    const qint64 size = 40 * 1024 * 1024;
    WriteFile(server.root() + QStringLiteral("/a.mp3"), Pattern(size, 1));
    QTemporaryDir local;
    FtpClient client(SettingsFor(server));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> times;
    QList<qint64> done;
    client.setProgressHandler([&](qint64 d, qint64) {
        times << clock.elapsed();
        done << d;
    });
    QVERIFY(client.download(QStringLiteral("/a.mp3"), local.filePath(QStringLiteral("a.mp3"))));
    QVERIFY(!done.isEmpty());
    QCOMPARE(done.last(), size);  // the end is always told
    // Every report but the last waits out the 50 ms interval (a little slack for the clocks).
    for (qsizetype i = 1; i + 1 < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= 45,
                 qPrintable(QString::number(times[i] - times[i - 1])));
}

void TestFtpClient::stoppedUploadLeavesNoFileUnderFinalName() {
    FtpServerFixture server({}, 4 * 1024 * 1024);
    QVERIFY(server.ok());
    const QString remote = QStringLiteral("/早间.mp3");
    WriteFile(server.root() + remote, "published earlier");
    QTemporaryDir local;
    WriteFile(local.filePath(QStringLiteral("早间.mp3")), Pattern(40 * 1024 * 1024, 9));

    FtpClient client(SettingsFor(server));
    client.setProgressHandler([&](qint64 done, qint64) {
        // Stopping from the progress handler cuts the upload after its first bytes are sent.
        if (done > 0)
            client.stop();
    });
    QVERIFY(!client.upload(local.filePath(QStringLiteral("早间.mp3")), remote));
    QVERIFY(client.lastError().contains(QStringLiteral("stopped")));
    QCOMPARE(ReadFile(server.root() + remote), QByteArray("published earlier"));
    // No RNTO means nothing was renamed onto the final name, so the earlier file keeps its
    // content.
    QCOMPARE(server.commandCount("RNTO"), 0);
}

void TestFtpClient::silentServerFailsWithinConnectTimeoutAndIsNotRetried() {
    // Accepts connections (the kernel does) but never greets: a hung server.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.serverPort();
    s.user = QStringLiteral("u");
    s.password = QStringLiteral("p");
    // One-second timeouts keep the hung login short.
    s.connectTimeoutS = 1;
    s.lowSpeedTimeS = 1;
    FtpClient client(s);
    QVERIFY(!client.login());
    QVERIFY(!client.lastError().isEmpty());
    // A run over many rows goes on asking; a lost connection is not tried again for each.
    QTemporaryDir local;
    // After the lost connection, size reports -2 and the download fails without connecting again.
    QCOMPARE(client.size(QStringLiteral("/a.mp3")), qint64(-2));
    QVERIFY(!client.download(QStringLiteral("/b.mp3"), local.filePath(QStringLiteral("b.mp3"))));
    QVERIFY(client.connectionLost());
    int connections = 0;
    // Accepting what the kernel queued counts the client's connections, and
    // waitForNewConnection(0) only checks without blocking.
    while (silent.hasPendingConnections() || silent.waitForNewConnection(0)) {
        if (silent.nextPendingConnection())
            ++connections;
    }
    // One connection means that only the login attempt reached the server.
    QCOMPARE(connections, 1);
}

void TestFtpClient::explicitTlsProtectsControlAndData() {
    QTemporaryDir local;
    const QString cert = local.filePath(QStringLiteral("server.pem"));
    // The server is started with TLS using cert, the same file that is given to the client as its
    // CA below.
    FtpServerFixture server(QString(), 0, cert);
    QVERIFY(server.ok());

    // A client that does not ask for TLS is refused by a server that requires it.
    FtpClient plain(SettingsFor(server));
    QVERIFY(!plain.login());

    FtpSettings settings = SettingsFor(server);
    settings.useTls = true;
    settings.caFile = cert;  // the certificate is checked, not waved through
    FtpClient client(settings);
    QVERIFY2(client.login(), qPrintable(client.lastError()));
    const QByteArray body = QByteArray(300 * 1024, 'z') + "end";
    WriteFile(local.filePath(QStringLiteral("节目.mp3")), body);
    QVERIFY2(client.makeFolder(QStringLiteral("/电台")), qPrintable(client.lastError()));
    QVERIFY2(
        client.upload(local.filePath(QStringLiteral("节目.mp3")), QStringLiteral("/电台/节目.mp3")),
        qPrintable(client.lastError()));
    QCOMPARE(ReadFile(server.root() + QStringLiteral("/电台/节目.mp3")), body);
    FtpListing listing;
    QVERIFY2(client.list(QStringLiteral("/电台"), &listing), qPrintable(client.lastError()));
    // The listing also travels over the protected data channel.
    QCOMPARE(listing.fileSize(QStringLiteral("节目.mp3")), body.size());
    QVERIFY2(client.download(QStringLiteral("/电台/节目.mp3"),
                             local.filePath(QStringLiteral("back.mp3"))),
             qPrintable(client.lastError()));
    QCOMPARE(ReadFile(local.filePath(QStringLiteral("back.mp3"))), body);
    QCOMPARE(client.loginCount(), 1);
    // PROT P is sent once per login, not once per transfer, even though upload, list and download
    // each use a data connection.
    QCOMPARE(server.commandCount("PROT P"), 1);

    // A certificate the client was not told to trust ends the login.
    settings.caFile.clear();
    FtpClient untrusting(settings);
    QVERIFY(!untrusting.login());
}

QTEST_GUILESS_MAIN(TestFtpClient)
#include "test_ftpclient.moc"
