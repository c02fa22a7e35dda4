// The playout program's network side in one process on a stepped clock: the test's own UDP
// sockets play the main, the editor and a stranger on loopback addresses of this test, the
// engine plays on virtual devices. What a backup keeps from the datagrams, what a main answers,
// and what the shared program block's notices do.
#include "common/textcodec.h"
#include "playout/playoutnetwork.h"
#include "playout/playoutnotifier.h"
#include "playout/scenariofixture.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <memory>

using namespace kavro;
using namespace kavro::test;

namespace {

// Picks a random 127.x.y. prefix with x and y in 1..254; the whole 127/8 range is loopback, so
// each test gets addresses of its own, base + "1" for the main and so on.
QString randomBase() {
    return QStringLiteral("127.%1.%2.")
        .arg(QRandomGenerator::global()->bounded(1, 255))
        .arg(QRandomGenerator::global()->bounded(1, 255));
}

// A station whose channel 1 plays a long tone from 08:00:00, with the network set up by `net`.
struct NetStation {
    // The scenario starts at 07:59:58, two seconds before the channel 1 entry at 08:00:00 that
    // plays for one minute.
    explicit NetStation(NetConfig config)
        : s(QDateTime::fromString("2026-05-06 07:59:58", "yyyy-MM-dd HH:mm:ss")) {
        const QString tone = s.tone(QStringLiteral("long.wav"), 440, 60);
        s.schedule(1, {Entry(kTypeTimedFile, tone, QStringLiteral("08:00:00"),
                             QStringLiteral("00:01:00"))});
        s.bind(1);
        s.set("SHUTDOWN", "ForcePlay", "YES");
        // Port 1055 of every address would collide with the other tests.
        if (config.listen == QHostAddress(QHostAddress::AnyIPv4))
            config.listen = QHostAddress(randomBase() + "1");
        // Kept so tests can derive the address prefix and send to the engine's listening address.
        listen = config.listen;
        // The network is built in the start-up hook, so it exists before the engine starts; it is
        // owned here and reaches the engine through the reference.
        s.beforeStartup = [this, config](PlayoutEngine& engine) {
            net = std::make_unique<PlayoutNetwork>(engine, config);
        };
    }
    // Shutdown runs in the destructor body, while net is still alive; members are destroyed only
    // after the body, net before s.
    ~NetStation() {
        if (s.engine)
            s.engine->Shutdown();
    }
    // Waits (on the log's own signal) for a line containing text.
    bool waitForLog(const QString& text) {
        // The spy is made before the first check so a line added between the check and the wait is
        // not missed; 50 waits of 100 ms give about five seconds.
        QSignalSpy spy(&s.engine->log(), &OperationLog::lineAdded);
        for (int i = 0; i < 50; ++i) {
            if (s.logged(text))
                return true;
            spy.wait(100);
        }
        return s.logged(text);
    }
    Scenario s;
    QHostAddress listen;
    std::unique_ptr<PlayoutNetwork> net;
};

// Short name for the GBK encoding every datagram and block text uses.
QByteArray gbk(const QString& t) {
    return toGbk(t);
}

// Returns a default, invalid datagram if nothing arrives within five seconds.
QNetworkDatagram nextDatagram(QUdpSocket& socket) {
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(5000))
        return {};
    return socket.receiveDatagram();
}

}  // namespace

class TestKavroNetwork : public QObject {
    Q_OBJECT
private slots:
    // Each row lists settings as section, key, value triples, extra command-line arguments, and
    // the role, listen address and server ReadNetConfig must give.
    void roleAndAddressesFromTheCommandLineAndTheSettings_data() {
        QTest::addColumn<QStringList>("ini");  // section, key, value, ...
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("error");
        QTest::newRow("nothing set: a main on every address")
            << QStringList{} << QStringList{} << false << "0.0.0.0"
            << "" << false;
        QTest::newRow("backup from the settings")
            << QStringList{"Net", "Backup", "YES", "Net", "Server", "main.local"} << QStringList{}
            << true << "0.0.0.0"
            << "main.local" << false;
        QTest::newRow("backup from the command line")
            << QStringList{} << QStringList{"--backup"} << true << "0.0.0.0"
            << "" << false;
        // The Start section's Server setting serves as the server without Net settings.
        QTest::newRow("the editor's Server serves too")
            << QStringList{"Start", "Server", "10.0.0.5"} << QStringList{} << false << "0.0.0.0"
            << "10.0.0.5" << false;
        // A listen address on the command line wins over the one in the settings.
        QTest::newRow("the command line's address wins")
            << QStringList{"Net", "ListenAddress", "127.0.0.2"}
            << QStringList{"--listen", "127.0.0.3"} << false << "127.0.0.3"
            << "" << false;
        QTest::newRow("the settings' address") << QStringList{"Net", "ListenAddress", "127.0.0.2"}
                                               << QStringList{} << false << "127.0.0.2"
                                               << "" << false;
        // A host name is not accepted as a listen address; only ReadNetConfig reports it, the
        // option parse itself succeeds.
        QTest::newRow("not an address")
            << QStringList{} << QStringList{"--listen", "mainhost"} << false << ""
            << "" << true;
    }
    void roleAndAddressesFromTheCommandLineAndTheSettings() {
        QFETCH(QStringList, ini);
        QFETCH(QStringList, args);
        QFETCH(bool, backup);
        QFETCH(QString, listen);
        QFETCH(QString, server);
        QFETCH(bool, error);
        StationFixture station;
        // Steps through the triples; i + 2 < size drops a trailing incomplete triple.
        for (int i = 0; i + 2 < ini.size(); i += 3)
            station.set(ini[i], ini[i + 1], ini[i + 2]);
        // "Kavro" stands in argv[0] so the parser sees the arguments after a program name.
        const KavroOptions options = ParseKavroOptions(QStringList{"Kavro"} + args);
        QVERIFY(options.error.isEmpty());
        const NetConfig c = ReadNetConfig(KavroSettings(station.ini()), options);
        QCOMPARE(!c.error.isEmpty(), error);
        if (error)
            return;
        QCOMPARE(c.backup, backup);
        QCOMPARE(c.listen.toString(), listen);
        QCOMPARE(c.server, server);
    }

    // The main listens on base + "1"; the editor polls from port 1056 and the backup from 1055,
    // and each gets the status back from port 1055.
    void mainAnswersEditorsAndBackupsWithItsStatus() {
        const QString base = randomBase();
        NetConfig config;
        config.listen = QHostAddress(base + "1");
        NetStation st(config);
        QVERIFY(st.s.start());
        // At 08:00:03 the tone has played about 3000 ms, the position the answers must carry
        // within 100 ms.
        st.s.runUntil(QTime(8, 0, 3));

        QUdpSocket editor, backup;
        QVERIFY(editor.bind(QHostAddress(base + "3"), 1056));
        QVERIFY(backup.bind(QHostAddress(base + "2"), 1055));
        editor.writeDatagram(gbk("N2编辑机"), QHostAddress(base + "1"), 1055);
        backup.writeDatagram(gbk("N2备份机"), QHostAddress(base + "1"), 1055);
        QSignalSpy answered(&st.net->udp(), &KavroNetwork::pollAnswered);
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 2, 5000);
        for (QUdpSocket* peer : {&editor, &backup}) {
            const QNetworkDatagram d = nextDatagram(*peer);
            QCOMPARE(d.senderPort(), 1055);
            const net::Message m = net::SplitMessage(fromGbk(d.data()));
            QCOMPARE(m.command, QStringLiteral("N2"));
            QVERIFY(net::IsCompleteStatus(m.payload));
            const QList<net::ChannelStatus> pieces = net::ParseStatusPieces(m.payload);
            // Only channel 1 has a schedule, so the status carries one piece, for channel index 0,
            // row 1, playing.
            QCOMPARE(pieces.size(), 1);  // only channel 1 is in use
            QCOMPARE(pieces[0].index, 0);
            QCOMPARE(pieces[0].row, 1);
            QCOMPARE(pieces[0].state, net::kStatePlaying);
            QVERIFY2(qAbs(pieces[0].positionMs - 3000) < 100,
                     qPrintable(QString::number(pieces[0].positionMs)));
        }
        QCOMPARE(st.net->udp().peers().size(), 2);
    }

    // Seventy editors on base + "10" to base + "79" each poll once; the peer list keeps the last
    // 64, dropping the first six, so it runs from base + "16" to base + "79".
    void peerListKeepsTheLatest64() {
        NetStation st(NetConfig{});
        QVERIFY(st.s.start());
        const QString mainAddress = st.listen.toString();
        const QString base = mainAddress.left(mainAddress.lastIndexOf('.') + 1);
        std::vector<std::unique_ptr<QUdpSocket>> senders;
        QSignalSpy answered(&st.net->udp(), &KavroNetwork::pollAnswered);
        for (int i = 0; i < 70; ++i) {
            senders.push_back(std::make_unique<QUdpSocket>());
            QVERIFY(senders.back()->bind(QHostAddress(base + QString::number(10 + i)), 0));
            senders.back()->writeDatagram(gbk("N2编辑机"), st.listen, 1055);
        }
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 70, 10000);
        const QList<QHostAddress>& peers = st.net->udp().peers();
        QCOMPARE(peers.size(), 64);
        QCOMPARE(peers.first(), QHostAddress(base + "16"));
        QCOMPARE(peers.last(), QHostAddress(base + "79"));
    }

    // The backup on base + "2" polls its main on base + "1"; a stranger on base + "3" sends a
    // status too.
    void backupKeepsOnlyWholeStatusesOfItsMain() {
        const QString base = randomBase();
        QUdpSocket main, stranger;
        QVERIFY(main.bind(QHostAddress(base + "1"), 1055));
        QVERIFY(stranger.bind(QHostAddress(base + "3"), 1055));
        NetConfig config;
        config.backup = true;
        config.listen = QHostAddress(base + "2");
        config.server = base + "1";
        NetStation st(config);
        QVERIFY(st.s.start());
        // A backup starts on standby, playing nothing of its own.
        QVERIFY(st.s.engine->playout().scheduler().standby);

        // The poll comes from the backup's own address and port.
        const QNetworkDatagram poll = nextDatagram(main);
        QCOMPARE(fromGbk(poll.data()), QStringLiteral("N2备份机"));
        QCOMPARE(poll.senderAddress(), QHostAddress(base + "2"));
        QCOMPARE(poll.senderPort(), 1055);

        // A whole eight-channel status, longer than 256 bytes, channel 1's piece last.
        QList<net::ChannelStatus> channels;
        // Seven paused channels with large numbers make the message exceed 256 bytes; channel 1's
        // piece (index 0) comes last.
        for (int i = 1; i < 8; ++i)
            channels << net::ChannelStatus{i, 9999, 35999999, net::kStatePaused, 9999, 35999999};
        channels << net::ChannelStatus{0, 1, 1000, net::kStatePlaying, 0, 0};
        const QByteArray status = gbk(net::BuildStatusMessage(channels));
        QVERIFY(status.size() > 256);
        main.writeDatagram(status, QHostAddress(base + "2"), 1055);
        QVERIFY(st.waitForLog(QStringLiteral("已连接主播出机")));

        // A stranger's status and a status cut short are not kept.
        stranger.writeDatagram(gbk("N2|0;1;50000;播放;0;0|"), QHostAddress(base + "2"), 1055);
        QVERIFY(st.waitForLog(QStringLiteral("忽略状态信号")));
        main.writeDatagram(gbk("N2|0;1;9000;播放;0;0|1;2;"), QHostAddress(base + "2"), 1055);
        QVERIFY(st.waitForLog(QStringLiteral("忽略不完整的状态信号")));
        // The kept status is the whole first message without its two-letter "N2" command,
        // untouched by the stranger's and the cut-short datagrams.
        QCOMPARE(st.net->udp().watch().keptStatus(), fromGbk(status).mid(2));

        // One second of silence is no takeover; two are.
        st.s.run(1500);
        QVERIFY(st.s.engine->playout().scheduler().standby);
        QVERIFY(!st.s.logged(QStringLiteral("启动备份播放")));
        st.s.run(750);
        QVERIFY(!st.s.engine->playout().scheduler().standby);
        QVERIFY(st.s.logged(QStringLiteral("启动备份播放")));
        // Resumed where the main would be by now: the kept 1000 ms plus the silence.
        const QRegularExpression at(QStringLiteral("01频道接替播出:第1条,位置(\\d+)毫秒"));
        qint64 resumed = -1;
        for (const QString& l : std::as_const(st.s.logLines))
            if (const auto m = at.match(l); m.hasMatch())
                resumed = m.captured(1).toLongLong();
        QVERIFY2(resumed >= 3000 && resumed <= 3250, qPrintable(QString::number(resumed)));
        QCOMPARE(st.s.engine->channel(1).players[kProgrammePlayer]->State(), csPlaying);

        // The main answers again: an alarm, and the backup stays on air.
        main.writeDatagram(status, QHostAddress(base + "2"), 1055);
        QVERIFY(st.waitForLog(QStringLiteral("恢复响应")));
        st.s.run(3000);
        QVERIFY(!st.s.engine->playout().scheduler().standby);
        QCOMPARE(st.s.engine->channel(1).players[kProgrammePlayer]->State(), csPlaying);
    }

    // LoadTime 08:00:10 falls after the backup has taken over at about 08:00:00.25, so the change
    // of day happens while it is on air.
    void backupOnAirRestartsItsChannelsAtTheChangeOfDay() {
        const QString base = randomBase();
        QUdpSocket main;
        QVERIFY(main.bind(QHostAddress(base + "1"), 1055));
        NetConfig config;
        config.backup = true;
        config.listen = QHostAddress(base + "2");
        config.server = base + "1";
        NetStation st(config);
        st.s.set("LoadSet", "LoadTime", "08:00:10");
        st.s.set("SHUTDOWN", "AutoLoadJM", "YES");
        QVERIFY(st.s.start());
        // Waits for the backup's first poll before answering as the main.
        QVERIFY(nextDatagram(main).isValid());
        main.writeDatagram(gbk("N2|0;1;1000;播放;0;0|"), QHostAddress(base + "2"), 1055);
        QVERIFY(st.waitForLog(QStringLiteral("已连接主播出机")));
        st.s.run(2250);
        QVERIFY(st.s.logged(QStringLiteral("启动备份播放")));
        st.s.runUntil(QTime(8, 0, 12));
        QVERIFY(st.s.logged(QStringLiteral("节目日变更为")));
        // The day's reload stopped the channel; a backup on air starts it again as a main does.
        QCOMPARE(st.s.engine->channel(1).players[kProgrammePlayer]->State(), csPlaying);
        // Two start records: one from the takeover, one from the restart after the day's reload.
        QCOMPARE(st.s.records(1, QStringLiteral("开始播出")).size(), 2);
    }

    // With an IPv6 server and an IPv4 socket each poll fails at once; the failure is logged and
    // the backup stays on standby with nothing played.
    void failedPollKeepsTheBackupOnStandby() {
        NetConfig config;
        config.backup = true;
        config.listen = QHostAddress(randomBase() + "2");
        // An IPv6 main for a socket on an IPv4 address: every send fails at once.
        config.server = QStringLiteral("::1");
        NetStation st(config);
        QVERIFY(st.s.start());
        st.s.run(3000);
        QVERIFY(st.s.logged(QStringLiteral("向主播出机发送状态请求失败")));
        QVERIFY(st.s.engine->playout().scheduler().standby);
        // Nothing of its own schedule went to air beside the main's.
        QVERIFY(st.s.records(1, QStringLiteral("开始播出")).isEmpty());
    }

    // Each row writes a notice into the shared block with a given length field and says whether it
    // is taken (flag cleared) and what answer then stands in the block.
    void blockNotices_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint32>("length");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("one channel") << QByteArray("N401") << 4 << true << gbk("N401收到");
        QTest::newRow("all") << QByteArray("N1") << 2 << true << gbk("N1收到");
        // A channel number that does not exist is taken but answered with the notice unchanged,
        // without a reload.
        QTest::newRow("no such channel") << QByteArray("N409") << 4 << true << QByteArray("N409");
        // Lengths of 0, past the 1024-byte area, or negative leave the flag set; only the too-long
        // one leaves the text in place.
        QTest::newRow("length 0") << QByteArray("N401") << 0 << false << QByteArray();
        QTest::newRow("length past the area")
            << QByteArray("N401") << 1025 << false << QByteArray("N401");
        QTest::newRow("negative length") << QByteArray("N401") << -4 << false << QByteArray();
    }
    // writeMessage sets the text, then the length field is overwritten as a little-endian 32-bit
    // value at its offset.
    void blockNotices() {
        QFETCH(QByteArray, text);
        QFETCH(qint32, length);
        QFETCH(bool, taken);
        QFETCH(QByteArray, answer);
        NetStation st(NetConfig{});
        QVERIFY(st.s.start());
        st.s.runUntil(QTime(8, 0, 2));
        SharedProgramBlock& block = st.s.engine->sharedBlock();
        block.writeMessage(text);
        qToLittleEndian<qint32>(length, block.data() + SharedProgramBlock::kMessageLength);
        const int before = st.net->reloads().reloadCount(1);
        st.s.run(1000);
        QCOMPARE(block.byte(SharedProgramBlock::kMessageFlag), taken ? 0 : 1);
        if (taken)
            QCOMPARE(block.messageText(block.messageLength()), answer);
        // Exactly one reload of channel 1 follows each answer ending in "收到", none otherwise.
        QCOMPARE(st.net->reloads().reloadCount(1) - before, answer.endsWith(gbk("收到")) ? 1 : 0);
        // The tone plays on through the reload.
        QCOMPARE(st.s.engine->channel(1).players[kProgrammePlayer]->State(), csPlaying);
    }

    // Notices written between two polls of the block are merged, and reloads within two seconds of
    // each other are put off.
    void reloadNoticesAreMerged() {
        NetStation st(NetConfig{});
        QVERIFY(st.s.start());
        st.s.runUntil(QTime(8, 0, 2));
        SharedProgramBlock& block = st.s.engine->sharedBlock();
        const int before = st.net->reloads().reloadCount(1);
        // Two notices between two polls: only the last is taken.
        block.writeMessage("N401");
        block.writeMessage("N1");
        st.s.run(1000);
        QCOMPARE(block.messageText(block.messageLength()), gbk("N1收到"));
        QCOMPARE(st.net->reloads().reloadCount(1) - before, 1);
        // A burst within two seconds costs one more reload, two seconds after the last.
        for (int i = 0; i < 3; ++i) {
            block.writeMessage("N401");
            st.s.run(500);
        }
        QCOMPARE(st.net->reloads().reloadCount(1) - before, 1);
        st.s.run(1000);
        QCOMPARE(st.net->reloads().reloadCount(1) - before, 2);
        st.s.run(5000);
        QCOMPARE(st.net->reloads().reloadCount(1) - before, 2);
    }

    // A PlayoutNotifier plays the editor on base + "3" against the running main: connecting brings
    // back a status datagram, and each update is confirmed both by datagram and in the shared
    // block.
    void editorNoticesAreAnsweredOnItsPortAndInTheBlock() {
        NetStation st(NetConfig{});
        QVERIFY(st.s.start());
        st.s.runUntil(QTime(8, 0, 2));
        PlayoutNotifier editor(st.s.clock, st.s.engine->sharedBlock());
        QSignalSpy shown(&editor, &PlayoutNotifier::datagramText);
        QSignalSpy acknowledged(&editor, &PlayoutNotifier::acknowledged);
        const QString mainAddress = st.listen.toString();
        const QString base = mainAddress.left(mainAddress.lastIndexOf('.') + 1);
        QVERIFY(editor.btnConnectClick(mainAddress, QHostAddress(base + "3")));
        QVERIFY(shown.wait(5000));
        QVERIFY2(shown.last().first().toString().startsWith(QLatin1Char('[') + mainAddress +
                                                            QStringLiteral("]发来信息:N2|0;1;")),
                 qPrintable(shown.last().first().toString()));

        // btnUpdateClick(1) writes "N401"; the main's answer in the block is seen within two
        // seconds and reported as acknowledged.
        editor.btnUpdateClick(1);
        st.s.run(2000);
        QCOMPARE(acknowledged.count(), 1);
        QCOMPARE(acknowledged.last().first().toString(), QStringLiteral("N401"));

        editor.btnUpdateAllClick();
        QVERIFY(shown.wait(5000));
        QVERIFY2(shown.last().first().toString().startsWith(
                     mainAddress + QStringLiteral(": 成功收到通知, 收到了,")),
                 qPrintable(shown.last().first().toString()));
        st.s.run(2000);
        QCOMPARE(acknowledged.count(), 2);
        QCOMPARE(acknowledged.last().first().toString(), QStringLiteral("N1"));
    }

    // Without an engine the notifier still writes "N403" into the block; answers for another
    // channel, for all channels, or with extra text after "收到" are not counted.
    void onlyTheAnswerToItsOwnNoticeCounts() {
        StationFixture station;
        SteppedClock clock(QDateTime::currentDateTime());
        SharedProgramBlock block;
        QVERIFY(block.open(station.blockName()));
        PlayoutNotifier editor(clock, block);
        QSignalSpy acknowledged(&editor, &PlayoutNotifier::acknowledged);
        QSignalSpy help(&editor, &PlayoutNotifier::helpText);
        editor.btnUpdateClick(3);
        QVERIFY(
            help.last().first().toString().endsWith(QStringLiteral("[还没有连接成功播出机...]")));
        QCOMPARE(block.messageText(block.messageLength()), QByteArray("N403"));
        for (const char* other : {"N405收到", "N1收到", "N403收到了"}) {
            block.writeAnswer(toGbk(QString::fromUtf8(other)));
            clock.advance(1000);
            QCOMPARE(acknowledged.count(), 0);
        }
        // Only the exact answer to its own notice counts; it then clears the message length to 0.
        block.writeAnswer(toGbk(QStringLiteral("N403收到")));
        clock.advance(1000);
        QCOMPARE(acknowledged.count(), 1);
        QCOMPARE(block.messageLength(), 0);
        QVERIFY(help.last().first().toString().startsWith(
            QStringLiteral("对方成功收到更新一个节目表的通知,")));
    }
};

QTEST_GUILESS_MAIN(TestKavroNetwork)
#include "test_kavronetwork.moc"
