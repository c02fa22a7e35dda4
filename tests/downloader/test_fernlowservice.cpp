// The remote station downloader's unattended side: the request read from the shared program
// block, the task queue, the one-downloader-per-station lock, and a run that is stopped at once.

#include "common/clock.h"
#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/fernlow/downloadrequest.h"
#include "downloader/fernlow/fernlowservice.h"
#include "downloader/fernlow/fernlowsettings.h"
#include "ftpserverfixture.h"
#include "playout/sharedblock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <cstring>

using namespace kavro;
using B = SharedProgramBlock;

namespace {

// A block of the test's own, removed at the end.
struct Block {
    // Tests the downloader's service side: taking a request from the shared program block,
    // queueing tasks, the per-station DownloaderLock, a FernlowService run stopped mid-transfer,
    // and the permissions of the settings file that holds the password. Block gives each test a
    // shared block under a unique name and unlinks it on destruction. It puts the name in
    // KAVRO_BLOCK, which a Fernlow process started afterwards from the system environment
    // inherits. Block::request writes a request with both fields zeroed and then filled, and sets
    // the flag last.
    Block() : name(QStringLiteral("kavro-test-") + QUuid::createUuid().toString(QUuid::Id128)) {
        qputenv("KAVRO_BLOCK", name.toUtf8());
        block.open(name);
    }
    // The block is closed before its name is unlinked, so each test leaves no shared block behind.
    ~Block() {
        block.close();
        SharedProgramBlock::Unlink(name);
    }
    void request(const QByteArray& date, const QByteArray& channels, bool notify, bool exit) {
        // Each field is zeroed before the copy, so a shorter value keeps no bytes of an earlier
        // request, and std::min cuts a longer value to the field's width.
        std::memset(block.data() + B::kDownloadDate, 0, 10);
        std::memcpy(block.data() + B::kDownloadDate, date.constData(),
                    std::min<int>(10, date.size()));
        std::memset(block.data() + B::kDownloadChannels, 0, 16);
        std::memcpy(block.data() + B::kDownloadChannels, channels.constData(),
                    std::min<int>(16, channels.size()));
        block.setByte(B::kDownloadNotify, notify);
        block.setByte(B::kDownloadExit, exit);
        // The flag is set only after the fields it announces are written.
        block.setByte(B::kDownloadFlag, 1);
    }
    QString name;
    SharedProgramBlock block;
};

}  // namespace

class TestFernlowService : public QObject {
    Q_OBJECT
private slots:
    void takeRequest_data();
    void takeRequest();
    void queueDropsDuplicates();
    void secondDownloaderEndsAtOnce();
    void duplicateRequestDuringRunIsDroppedAndStopEndsRunAtOnce();
    void passwordFileIsOwnerOnly_data();
    void passwordFileIsOwnerOnly();
};

void TestFernlowService::takeRequest_data() {
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("channels");
    QTest::addColumn<QString>("task");  // empty: refused
    // Both values fill their fields exactly, 10 and 16 bytes. The task text joins date, channels
    // and notify, here 1.
    QTest::newRow("fields filled to their length, no terminator")
        << QByteArray("2026-05-04") << QByteArray("1,2,3,4,5,6,7,8,")
        << "2026-05-04|1,2,3,4,5,6,7,8,|1";
    // The date must exist in the calendar, not only match the format.
    QTest::newRow("invalid date refused") << QByteArray("2026-02-30") << QByteArray("3,") << "";
    QTest::newRow("channel outside 1..8 refused")
        << QByteArray("2026-05-04") << QByteArray("3,9,") << "";
    QTest::newRow("no channel refused") << QByteArray("2026-05-04") << QByteArray("") << "";
}

void TestFernlowService::takeRequest() {
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, channels);
    QFETCH(QString, task);
    Block b;
    b.request(date, channels, true, false);
    // The bytes just past both fields are not part of them.
    b.block.setByte(B::kDownloadDate + 10, '7');
    b.block.setByte(B::kDownloadChannels + 16, '9');
    QString refusal;
    const std::optional<DownloadTask> got = TakeDownloadRequest(b.block, &refusal);
    // The flag is cleared whether the request is taken or refused, so a refused request is not
    // read again.
    QCOMPARE(b.block.byte(B::kDownloadFlag), std::uint8_t(0));
    QCOMPARE(got ? got->text() : QString(), task);
    // A refusal text is given exactly when no task comes back.
    QCOMPARE(refusal.isEmpty(), !task.isEmpty());
    QVERIFY(!TakeDownloadRequest(b.block, &refusal));  // taken once
}

void TestFernlowService::queueDropsDuplicates() {
    DownloadQueue q;
    // Tasks match on date, channels and the third field, and the fourth is ignored. So the second
    // add is a duplicate, while the third differs in its third field and is kept.
    QVERIFY(q.add({QStringLiteral("2026-05-05"), QStringLiteral("1,2,"), false, true}));
    QVERIFY(!q.add({QStringLiteral("2026-05-05"), QStringLiteral("1,2,"), false, false}));
    QVERIFY(q.add({QStringLiteral("2026-05-05"), QStringLiteral("1,2,"), true, false}));
    QCOMPARE(q.texts(), (QStringList{QStringLiteral("2026-05-05|1,2,|0"),
                                     QStringLiteral("2026-05-05|1,2,|1")}));
}

void TestFernlowService::secondDownloaderEndsAtOnce() {
    QTemporaryDir station;
    DownloaderLock first;
    QString error;
    QVERIFY(first.tryLock(station.path(), &error));
    DownloaderLock second;
    QVERIFY(!second.tryLock(station.path(), &error));
    // Finding the lock held leaves error empty, so it is not reported as a failure.
    QVERIFY(error.isEmpty());

    Block b;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KAVRO_HOME points the started downloader at the same station folder whose lock is held
    // above.
    env.insert(QStringLiteral("KAVRO_HOME"), station.path());
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("KAVRO_BIN_DIR") + QStringLiteral("/Fernlow"),
            {QStringLiteral("Kavro"), QStringLiteral("2129"), QStringLiteral("Net"),
             QStringLiteral("FTP")});
    QVERIFY(p.waitForFinished(10000));
    // Exit code 3 is what a downloader that finds its station locked returns here.
    QCOMPARE(p.exitCode(), 3);
    QCOMPARE(b.block.byte(B::kDownloaderPid), std::uint8_t(0));  // the holder's id stays
}

void TestFernlowService::duplicateRequestDuringRunIsDroppedAndStopEndsRunAtOnce() {
    FtpServerFixture server(QString(), 64 * 1024);
    QVERIFY(server.ok());
    PublishChannel3(server.root() + QStringLiteral("/台/03频道"), QStringLiteral("新闻.mp3"),
                    QByteArray(8 * 1024 * 1024, 'a'));

    QTemporaryDir station;
    const QString ini = station.filePath(QStringLiteral("Fernlow.INI"));
    WriteFernlowSettings(ini, server.port(), QStringLiteral("/台"));
    const QString audio = station.filePath(QStringLiteral("播出文件/03频道/播出文件/新闻.mp3"));
    WriteFile(audio, "old audio");

    Block b;
    SteppedClock clock(QDateTime(QDate(2026, 5, 4), QTime(16, 1)));
    FernlowService service(clock, b.block, ini);
    QStringList lines;
    connect(&service, &FernlowService::logLine, this, [&](const QString& l) { lines << l; });
    QSignalSpy progress(&service, &FernlowService::fileProgress);
    QSignalSpy finished(&service, &FernlowService::runFinished);

    b.request("2026-05-05", "3,", false, false);
    // Poll takes the request from the block and starts the run at once.
    service.Poll();
    QVERIFY(service.isRunning());
    QCOMPARE(b.block.byte(B::kDownloading), std::uint8_t(1));
    b.request("2026-05-05", "3,", false, false);  // the second tomorrow time
    service.Poll();
    b.request("2026-05-05", "3,", false, false);
    // Of the two later, equal requests, one is queued behind the running task and the other is
    // dropped as its duplicate, with one log line.
    service.Poll();
    QCOMPARE(service.queue(), QStringList{QStringLiteral("2026-05-05|3,|0")});
    QVERIFY(lines.filter(QStringLiteral("取消重复下载")).size() == 1);

    // Waiting for a first nonzero progress report makes sure the stop lands in the middle of the
    // transfer.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() > 0, 30000);
    QElapsedTimer stopping;
    stopping.start();
    service.stopRun();
    QVERIFY(finished.wait(5000) || !finished.isEmpty());
    QVERIFY2(stopping.elapsed() < 5000, "a stop waits for the transfer");
    QCOMPARE(finished.size(), 1);  // the queued task went with the stop
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // kDownloading goes back to 0 when the stopped run finishes.
    QCOMPARE(b.block.byte(B::kDownloading), std::uint8_t(0));
    // The stopped transfer leaves the existing local file as it was.
    QCOMPARE(ReadFile(audio), QByteArray("old audio"));
}

void TestFernlowService::passwordFileIsOwnerOnly_data() {
    QTest::addColumn<QByteArray>("before");  // empty: no file yet
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("stored");
    QTest::newRow("new file") << QByteArray() << true << "pw";
    QTest::newRow("readable file narrowed, other keys kept")
        << QByteArray("[Start]\r\nStoreDir=/st\r\n") << true << "pw";
    QTest::newRow("not remembered: empty")
        << QByteArray("[Start]\r\nPasswordEdit=old\r\n") << false << "";
}

void TestFernlowService::passwordFileIsOwnerOnly() {
    QFETCH(QByteArray, before);
    QFETCH(bool, remember);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Fernlow.INI"));
    if (!before.isEmpty()) {
        WriteFile(ini, before);
        // Group and other may read the file beforehand, so the test shows that setPassword takes
        // those bits away.
        QFile::setPermissions(
            ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    FernlowSettings settings(ini);
    settings.setPassword(QStringLiteral("pw"), remember);
    // The User bits, which Qt reports for the current user, are masked out, so only the owner,
    // group and other bits are compared.
    QCOMPARE(QFile::permissions(ini) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // When the password is not remembered, an old stored value is replaced by an empty one.
    QCOMPARE(settings.value(QStringLiteral("PasswordEdit")), stored);
    QCOMPARE(settings.rememberPassword(), remember);
    // Keys other than the password survive the rewrite.
    if (!before.isEmpty() && before.contains("StoreDir"))
        QCOMPARE(settings.value(QStringLiteral("StoreDir")), QStringLiteral("/st"));
}

QTEST_GUILESS_MAIN(TestFernlowService)
#include "test_fernlowservice.moc"
