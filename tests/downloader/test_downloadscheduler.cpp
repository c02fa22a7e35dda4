// The playout program's download scheduling: the request it writes into the shared program block
// for the timed and manual fetches, a timed fetch caught up after a skipped second, and the real
// downloader started, served over a real FTP server, watched, and ended when its run hangs.

#include "common/clock.h"
#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/fernlow/downloadrequest.h"
#include "ftpserverfixture.h"
#include "playout/downloadscheduler.h"
#include "playout/downloadsettings.h"
#include "playout/kavrosettings.h"
#include "playout/sharedblock.h"
#include "playout/stationfixture.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>

using namespace kavro;

namespace {

// Drives DownloadScheduler, which writes a download request into the shared program block
// (channels, date, notify, exit and the flag that raises it) and starts, watches and ends the
// downloader program. Station ties one fixture, a stepped clock, settings, the opened block and a
// scheduler together, and collects the scheduler's messages and operation log lines. Tests that
// only inspect the written request give a downloader path that does not exist, so the written
// fields can be read back. The others run the built downloader from KAVRO_BIN_DIR against an FTP
// fixture and follow downloaderStarted and downloaderEnded.
const QString kStore = QStringLiteral("/台");

QString Fernlow() {
    // If KAVRO_BIN_DIR is unset, the path becomes "/Fernlow" at the filesystem root.
    return qEnvironmentVariable("KAVRO_BIN_DIR") + QStringLiteral("/Fernlow");
}

QByteArray Field(const SharedProgramBlock& b, int offset, int size) {
    const char* p = reinterpret_cast<const char*>(b.data() + offset);
    // qstrnlen stops at the first zero byte or at size, so a field filled to its full width
    // without a terminator still reads as exactly size bytes.
    return QByteArray(p, qstrnlen(p, size));
}

// A playout station with its block, settings and a scheduler on a stepped clock.
struct Station {
    // The default start is two seconds before 12:01:00, the slot time the catch-up test expects
    // today's fetch at.
    explicit Station(const QString& program = Fernlow(),
                     const QDateTime& start = QDateTime(QDate(2026, 5, 4), QTime(12, 0, 58)))
        : clock(start), settings(fixture.ini()) {
        block.open(fixture.blockName());
        // Position n of the string selects channel n, so "00100" selects channel 3 alone, the
        // channel the FTP tests publish.
        settings.set(keys::chkDownChl, QStringLiteral("00100"));
        scheduler =
            std::make_unique<DownloadScheduler>(clock, settings, block, program, fixture.path());
        // Operation log lines are kept apart from the message signal, so tests can check each list
        // on its own.
        scheduler->operationLog = [this](const QString& l) { operations << l; };
        QObject::connect(scheduler.get(), &DownloadScheduler::message,
                         [this](const QString& l) { messages << l; });
    }
    test::StationFixture fixture;
    SteppedClock clock;
    KavroSettings settings;
    SharedProgramBlock block;
    std::unique_ptr<DownloadScheduler> scheduler;
    QStringList messages;
    QStringList operations;
};

}  // namespace

class TestDownloadScheduler : public QObject {
    Q_OBJECT
private slots:
    void requestFields_data();
    void requestFields();
    void noChannelWritesNothing();
    void skippedSecondIsCaughtUpOncePerSlotAndDay();
    void storedProcessIdIsNeverSignalled();
    void startedDownloaderServesRequestNotifiesAndExits();
    void hungRunIsEndedAndOldFilesStay();
    void secondDownloaderLeavesTheServingOnesFlagsAlone();
    void restartEndsTheRunningDownloaderFirst();
};

void TestDownloadScheduler::requestFields_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<int>("notify");
    QTest::addColumn<int>("exit");
    // chkOverExit is on: only the timed requests pass it on.
    QTest::newRow("timed today") << "today" << QByteArray("2026-05-04") << 1 << 1;
    QTest::newRow("timed tomorrow, first time")
        << "tomorrow1" << QByteArray("2026-05-05") << 0 << 1;
    QTest::newRow("timed tomorrow, second time")
        << "tomorrow2" << QByteArray("2026-05-05") << 0 << 1;
    QTest::newRow("manual today never exits") << "btnToday" << QByteArray("2026-05-04") << 1 << 0;
    QTest::newRow("manual tomorrow") << "btnTomorrow" << QByteArray("2026-05-05") << 0 << 0;
}

void TestDownloadScheduler::requestFields() {
    QFETCH(QString, how);
    QFETCH(QByteArray, date);
    QFETCH(int, notify);
    QFETCH(int, exit);
    // No downloader at this path: the request stays in the block, not raised.
    Station st(QStringLiteral("/nonexistent/Fernlow"));
    // Positions 1, 2, 4 and 8 are set, which the block must carry as "1,2,4,8,". Positions 9 and
    // 10 are zero.
    st.settings.set(keys::chkDownChl, QStringLiteral("1101000100"));
    st.settings.set(keys::chkOverExit, true);
    st.settings.set(keys::chkAutoDownToday, true);
    st.settings.set(keys::chkAutoDownTomorrow, true);
    // Times are seconds since midnight: 12 * 3600 + 60 = 43260 is 12:01:00.
    st.settings.set(keys::edTodayTime, 12 * 3600 + 60);
    // Each tomorrow slot sits at 12:01:00 only in its own row and otherwise 600 s later at
    // 12:11:00, so only one slot comes due.
    st.settings.set(keys::edTomorrowTime1, 12 * 3600 + 60 + (how == "tomorrow1" ? 0 : 600));
    st.settings.set(keys::edTomorrowTime2, 12 * 3600 + 60 + (how == "tomorrow2" ? 0 : 600));
    if (how != "today")
        st.settings.set(keys::chkAutoDownToday, false);
    // Filling the channel field with 'x' checks that the scheduler clears all 16 bytes: a leftover
    // 'x' after "1,2,4,8," would end up in the field read below.
    std::memset(st.block.data() + SharedProgramBlock::kDownloadChannels, 'x', 16);
    if (how == "btnToday") {
        st.scheduler->btnDownTodayClick();
    } else if (how == "btnTomorrow") {
        st.scheduler->btnDownTomorrowClick();
    } else {
        // 2000 ms moves the clock from 12:00:58 to 12:01:00, so this Tick finds the configured
        // slot due.
        st.clock.advance(2000);
        st.scheduler->Tick();
    }
    QCOMPARE(Field(st.block, SharedProgramBlock::kDownloadChannels, 16), QByteArray("1,2,4,8,"));
    QCOMPARE(Field(st.block, SharedProgramBlock::kDownloadDate, 10), date);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloadNotify)), notify);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloadExit)), exit);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloadFlag)), 0);
    // Exactly one message reports the failed start of the missing downloader.
    QVERIFY2(st.messages.filter(QStringLiteral("失败")).size() == 1,
             qPrintable(st.messages.join('\n')));
}

void TestDownloadScheduler::noChannelWritesNothing() {
    Station st(QStringLiteral("/nonexistent/Fernlow"));
    st.settings.set(keys::chkDownChl, QStringLiteral("0000000011"));
    // Only eight channels fit a request. With just positions 9 and 10 set, no channel counts,
    // SendRequest returns false and the date field stays zero.
    QVERIFY(!st.scheduler->SendRequest(QDate(2026, 5, 4), true, false));
    QCOMPARE(st.messages, QStringList{QStringLiteral("没有选择下载频道")});
    QCOMPARE(Field(st.block, SharedProgramBlock::kDownloadDate, 10), QByteArray());
}

void TestDownloadScheduler::skippedSecondIsCaughtUpOncePerSlotAndDay() {
    Station st(QStringLiteral("/nonexistent/Fernlow"));
    st.settings.set(keys::chkAutoDownToday, true);
    const auto fired = [&] { return st.messages.count(QStringLiteral("开始下载今日节目")); };
    st.scheduler->Tick();    // 12:00:58
    // 12:00:58 plus 3000 ms is 12:01:01, so the slot time fell between two ticks and is caught up
    // on the next one.
    st.clock.advance(3000);  // the tick of 12:01:00 never came
    st.scheduler->Tick();    // 12:01:01
    QCOMPARE(fired(), 1);
    st.scheduler->Tick();
    st.clock.advance(30000);
    st.scheduler->Tick();
    QCOMPARE(fired(), 1);
    // The 33000 ms already advanced are subtracted, so exactly one day has passed since the start.
    st.clock.advance(24 * 3600 * 1000LL - 33000);  // 12:00:58 next day
    st.scheduler->Tick();
    QCOMPARE(fired(), 1);
    // 12:00:58 plus 65 s is 12:02:03, more than a minute past 12:01:00, so the catch-up no longer
    // applies.
    st.clock.advance(65000);  // past the catch-up minute: that day is lost
    st.scheduler->Tick();
    QCOMPARE(fired(), 1);
    // 12:01:30 is 33 s before the clock's 12:02:03, inside the catch-up minute, so the next Tick
    // fires at once.
    st.settings.set(keys::edTodayTime, 12 * 3600 + 90);  // moved later: fires again
    st.scheduler->Tick();
    QCOMPARE(fired(), 2);
}

void TestDownloadScheduler::storedProcessIdIsNeverSignalled() {
    Station st(QStringLiteral("/nonexistent/Fernlow"));
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(other.waitForStarted());
    const auto pid = static_cast<qint32>(other.processId());
    // The id of an unrelated live process is placed where the block stores the downloader's id.
    std::memcpy(st.block.data() + SharedProgramBlock::kDownloaderPid, &pid, sizeof pid);
    st.settings.set(keys::chkRestartDownloader, true);
    st.scheduler->btnEndDownloaderClick();
    // With chkRestartDownloader on and the end button pressed, this request is one that may end a
    // running downloader first. The sleep process must survive both.
    st.scheduler->SendRequest(QDate(2026, 5, 4), false, false);
    // Still running 200 ms later shows that no signal reached it through the stored id.
    QVERIFY(!other.waitForFinished(200));
    QCOMPARE(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

void TestDownloadScheduler::startedDownloaderServesRequestNotifiesAndExits() {
    FtpServerFixture server;
    QVERIFY(server.ok());
    PublishChannel3(server.root() + kStore + QStringLiteral("/03频道"),
                    QStringLiteral("D:\\节目\\新闻.mp3"), "news audio");
    Station st;
    WriteFernlowSettings(st.fixture.path() + QStringLiteral("/Fernlow.INI"), server.port(), kStore);
    QSignalSpy ended(st.scheduler.get(), &DownloadScheduler::downloaderEnded);
    // Both notify and exit are set, so the downloader is expected to end by itself after the run,
    // which the spy waits for.
    QVERIFY(st.scheduler->SendRequest(QDate(2026, 5, 4), true, true));
    QVERIFY(st.scheduler->isDownloaderRunning());
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloadFlag)), 1);
    QCOMPARE(st.operations, QStringList{QStringLiteral(" 启动节目下载程序")});
    QVERIFY(ended.wait(60000));
    // An exit code of 0 and a false second argument mark a normal end, not one forced for a hang.
    QCOMPARE(ended.at(0).at(0).toInt(), 0);
    QCOMPARE(ended.at(0).at(1).toBool(), false);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloadFlag)), 0);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloading)), 0);
    QCOMPARE(st.block.messageText(st.block.messageLength()), QByteArray("N403"));
    // The schedule's Windows path D:\节目\新闻.mp3 lands under its bare name in the channel's 播出文件
    // folder.
    QCOMPARE(ReadFile(st.fixture.file(QStringLiteral("播出文件/03频道/播出文件/新闻.mp3"))),
             QByteArray("news audio"));
    QVERIFY(QFile::exists(st.fixture.file(QStringLiteral("Data/节目表.W03"))));
}

void TestDownloadScheduler::hungRunIsEndedAndOldFilesStay() {
    // The server's limit keeps the 8 MiB download going well past the one-minute hang limit set
    // below.
    FtpServerFixture server(QString(), 64 * 1024);
    QVERIFY(server.ok());
    PublishChannel3(server.root() + kStore + QStringLiteral("/03频道"),
                    QStringLiteral("D:\\节目\\新闻.mp3"), QByteArray(8 * 1024 * 1024, 'a'));
    Station st;
    WriteFernlowSettings(st.fixture.path() + QStringLiteral("/Fernlow.INI"), server.port(), kStore);
    const QString audio = st.fixture.file(QStringLiteral("播出文件/03频道/播出文件/新闻.mp3"));
    WriteFile(audio, "old audio");
    st.settings.set(keys::DownloaderHangMinutes, 1);
    QSignalSpy ended(st.scheduler.get(), &DownloadScheduler::downloaderEnded);
    QVERIFY(st.scheduler->SendRequest(QDate(2026, 5, 4), true, false));
    // The run must be under way, with kDownloading set, before the hang clock is tested.
    QTRY_VERIFY_WITH_TIMEOUT(st.block.byte(SharedProgramBlock::kDownloading) == 1, 30000);
    st.scheduler->Tick();
    // 59 s after the first Tick is still inside one minute, so the downloader is left running.
    st.clock.advance(59000);
    st.scheduler->Tick();
    QVERIFY(st.scheduler->isDownloaderRunning());
    // Two more seconds make 61 s, past the limit, so this Tick ends the run.
    st.clock.advance(2000);
    st.scheduler->Tick();
    // The end can come inside Tick itself. In that case the spy already holds it and wait would
    // time out.
    QVERIFY(ended.wait(10000) || !ended.isEmpty());
    QCOMPARE(ended.at(0).at(1).toBool(), true);
    QVERIFY2(st.operations.filter(QStringLiteral("强行结束")).size() == 1,
             qPrintable(st.operations.join('\n')));
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloading)), 0);
    // The partial transfer did not replace the file already in place.
    QCOMPARE(ReadFile(audio), QByteArray("old audio"));
}

void TestDownloadScheduler::secondDownloaderLeavesTheServingOnesFlagsAlone() {
    Station st;
    DownloaderLock serving;  // another downloader, started before this playout program
    QString error;
    // The lock held here makes the downloader started below find its station taken.
    QVERIFY(serving.tryLock(st.fixture.path(), &error));
    const qint32 servingPid = 4242;
    // 4242 is written as the serving downloader's id, and the checks below show it is left as it
    // is.
    std::memcpy(st.block.data() + SharedProgramBlock::kDownloaderPid, &servingPid, 4);
    st.block.setByte(SharedProgramBlock::kDownloading, 1);
    QSignalSpy ended(st.scheduler.get(), &DownloadScheduler::downloaderEnded);
    QVERIFY(st.scheduler->SendRequest(QDate(2026, 5, 4), false, false));
    QVERIFY(ended.wait(10000));
    // kAlreadyServed reports that the started downloader ended because another one holds the
    // station.
    QCOMPARE(ended.at(0).at(0).toInt(), DownloadScheduler::kAlreadyServed);
    qint32 stored = 0;
    std::memcpy(&stored, st.block.data() + SharedProgramBlock::kDownloaderPid, 4);
    QCOMPARE(stored, servingPid);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloading)), 1);
    QCOMPARE(int(st.block.byte(SharedProgramBlock::kDownloadFlag)), 1);  // for the serving one
}

void TestDownloadScheduler::restartEndsTheRunningDownloaderFirst() {
    Station st;
    WriteFernlowSettings(st.fixture.path() + QStringLiteral("/Fernlow.INI"), 1,
                         kStore);  // nobody listens: each run fails at once
    QSignalSpy started(st.scheduler.get(), &DownloadScheduler::downloaderStarted);
    QSignalSpy ended(st.scheduler.get(), &DownloadScheduler::downloaderEnded);
    QVERIFY(st.scheduler->SendRequest(QDate(2026, 5, 4), false, false));
    // The downloader took the request and stays, idle, for the next one.
    QTRY_VERIFY_WITH_TIMEOUT(st.block.byte(SharedProgramBlock::kDownloadFlag) == 0, 20000);
    QVERIFY(st.scheduler->SendRequest(QDate(2026, 5, 4), false, false));
    QCOMPARE(started.size(), 1);  // served by the one running
    st.settings.set(keys::chkRestartDownloader, true);
    // With chkRestartDownloader on, the running downloader is ended and a new one is started
    // before this request returns. That gives one end and a second start whose first argument
    // differs from the first start's.
    QVERIFY(st.scheduler->SendRequest(QDate(2026, 5, 5), false, false));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(started.size(), 2);
    QVERIFY(started.at(1).at(0) != started.at(0).at(0));
    QVERIFY(st.scheduler->isDownloaderRunning());
    st.scheduler->btnEndDownloaderClick();
    // btnEndDownloaderClick has ended the downloader by the time it returns.
    QVERIFY(!st.scheduler->isDownloaderRunning());
}

QTEST_GUILESS_MAIN(TestDownloadScheduler)
#include "test_downloadscheduler.moc"
