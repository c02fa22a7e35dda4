// Relays on the air of a whole station under a stepped clock: relay entries, the relay insert
// over a programme, the manual and the emergency relay, heard in the air-check of `wav:` devices
// with a `tone:` input standing in for the studio line.

#include "audio/streamsource.h"
#include "playout/relays.h"
#include "playout/scenariofixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {

constexpr double kTone = 0.50118723;  // the -6 dBFS input
const QString kLineIn = QStringLiteral("按转播参数转播");

// A station whose relays capture `inputs`; the relay parameters of channels 1.. are `params`.
struct RelayStation {
    explicit RelayStation(const QDateTime& start, const QStringList& inputList = {"tone:1000:-6"})
        : s(start), inputs(TAudioInputList::VirtualOnly(inputList)) {
        s.beforeStartup = [this](PlayoutEngine& e) {
            relays = std::make_unique<Relays>(e, inputs);
        };
        s.clock.setSettle([this] {
            if (relays)
                for (int spins = 0; !relays->hub().CaughtUp(); ++spins) {
                    if (spins > 50000000)
                        qFatal("a virtual input did not deliver its period");
                    std::this_thread::yield();
                }
            s.settle();
        });
    }
    ~RelayStation() {
        s.clock.setSettle({});
        if (s.engine)
            s.engine->Shutdown();
        relays.reset();
    }
    void bind(int count, const QStringList& params = {}) {
        GridTable g(6, 9);
        for (int n = 1; n <= 8; ++n) {
            g.setCell(0, n, QStringLiteral("%1").arg(n, 4));
            if (n <= count)
                g.setCell(1, n, QString::asprintf("(%02d)", n % 8));
            g.setCell(4, n, params.value(n - 1));
        }
        SaveGridToIni(s.st.ini(), QStringLiteral("DeviceID"), g);
    }
    QDateTime t(const char* hms) const {
        return QDateTime(s.clock.now().date(), QTime::fromString(QString::fromLatin1(hms),
                                                                 QStringLiteral("HH:mm:ss.zzz")));
    }
    double hz(int channel, const char* hms) { return s.hzAt(s.air(channel), t(hms)); }
    double level(int channel, const char* hms) { return s.levelAt(s.air(channel), t(hms)); }

    Scenario s;
    TAudioInputList inputs;
    std::unique_ptr<Relays> relays;
};

// The local web radio server (streamserver.py) streaming an MP3 tone in real time.
class StreamServer {
public:
    explicit StreamServer(const QString& mp3) {
        m_process.start(QStringLiteral("python3"),
                        {QFINDTESTDATA("streamserver.py"), mp3, QStringLiteral("64")});
        if (m_process.waitForReadyRead(20000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~StreamServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ok() const { return m_port > 0; }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(QLatin1String(path));
    }

private:
    QProcess m_process;
    int m_port = 0;
};

int linesWith(const QStringList& lines, const QString& text) {
    int n = 0;
    for (const QString& l : lines)
        n += l.contains(text) ? 1 : 0;
    return n;
}

}  // namespace

class TestRelays : public QObject {
    Q_OBJECT

private slots:
    // A timed relay is heard from its second for its length at the entry's volume: stored 2500
    // is 5000 of 10000, -6 dB on the -6 dBFS line.
    void timedRelayHeardAtItsSecondForItsLength_data() {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("2500 stored is -6 dB") << "2500" << kTone * 0.5;
        QTest::newRow("not a number plays 3000 stored") << "x" << kTone * 0.6;
        QTest::newRow("above the range plays full") << "9000" << kTone;
    }
    void timedRelayHeardAtItsSecondForItsLength() {
        QFETCH(QString, volume);
        QFETCH(double, amplitude);
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(1);
        r.s.schedule(1, {{kTypeTimedRelay, kLineIn, "08:00:00", "00:00:03", "关闭", {}, volume}});
        QVERIFY(r.s.start());
        r.s.runUntil(QTime(8, 0, 5));

        QCOMPARE(r.hz(1, "07:59:59.800"), 0.0);
        QCOMPARE(qRound(r.hz(1, "08:00:00.400") / 10), 100);
        QCOMPARE(qRound(r.hz(1, "08:00:02.800") / 10), 100);
        QCOMPARE(r.hz(1, "08:00:03.500"), 0.0);
        const double a = r.level(1, "08:00:01.500");
        QVERIFY2(std::abs(a - amplitude) < 0.01, qPrintable(QString::number(a)));

        const auto records = r.s.records(1);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].item, kTypeTimedRelay + "[" + kLineIn + "] 【】");
        QVERIFY(r.s.logged(QStringLiteral("外来音频信号转播动作完成:")));
        QVERIFY(r.s.logged(QStringLiteral("频道[1]顺序转播完毕:")));
        QVERIFY(r.s.logged(QStringLiteral("转播输入设备[0]:tone:1000:-6")));
    }

    // The relay insert stops the programme, relays, and the programme comes back where it was.
    void relayInsertSavesAndResumesTheProgramme() {
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(1);
        const QString p = r.s.tone("p.wav", 440, 10.0);
        r.s.schedule(1, {{kTypeTimedFile, p, "08:00:00", "00:00:10", "关闭"},
                         {kTypeTimedRelayInsert, kLineIn, "08:00:02", "00:00:02", {}, {}, "5000"}});
        QVERIFY(r.s.start());
        r.s.runUntil(QTime(8, 0, 6));

        QCOMPARE(qRound(r.hz(1, "08:00:01.000") / 10), 44);
        QCOMPARE(qRound(r.hz(1, "08:00:03.000") / 10), 100);
        QCOMPARE(qRound(r.hz(1, "08:00:05.000") / 10), 44);
        QCOMPARE(actions(r.s.records(1)),
                 QStringList({"开始播出 p.wav", "暂停播出 p.wav",
                              " " + kTypeTimedRelayInsert + "[" + kLineIn + "] 【】",
                              "开始播出 p.wav", "恢复播出 p.wav"}));
        // The programme resumed about where the insert interrupted it, not from its start.
        QVERIFY(r.s.logged(QStringLiteral("保存现场:") + kTypeTimedFile));
    }

    // A relay whose capture position names no device is skipped as a missing file is: the
    // sequence goes on, and the panel reports the failure.
    void relayWithoutItsDeviceIsSkipped() {
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(1, {"5,0,0,2500"});
        const QString q = r.s.tone("q.wav", 660, 3.0);
        r.s.schedule(1, {{kTypeTimedRelay, kLineIn, "08:00:00", "00:00:30"},
                         {kTypeSeqFile, q, {}, "00:00:03", "关闭"}});
        QVERIFY(r.s.start());
        r.s.runUntil(QTime(8, 0, 2));
        QCOMPARE(qRound(r.hz(1, "08:00:01.000") / 10), 66);
        QVERIFY(r.s.logged(QStringLiteral("转播启动失败")));
        QCOMPARE(r.relays->btnZBPlayClick(1), QStringLiteral("转播失败【频道1】"));
        QCOMPARE(r.relays->player(1)->State(), csStopped);
    }

    // The emergency relay takes the selected channel over and gives its programme back; the
    // stop ends the channels the start took, whatever is selected by then.
    void emergencyRelayStartsAndStops() {
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(2, {"0,0,0,5000", "0,0,0,5000"});
        const QString p = r.s.tone("p.wav", 440, 10.0);
        r.s.schedule(1, {{kTypeTimedFile, p, "08:00:00", "00:00:10", "关闭"}});
        r.s.schedule(2, {{kTypeTimedFile, p, "08:00:00", "00:00:10", "关闭"}});
        QVERIFY(r.s.start());
        r.s.runUntil(QTime(8, 0, 1));
        r.relays->btnStartZBClick(1, false);
        QVERIFY(r.relays->EmergencyActive());
        r.s.runUntil(QTime(8, 0, 3));
        r.relays->btnStopZBClick();
        r.s.runUntil(QTime(8, 0, 5));

        QCOMPARE(qRound(r.hz(1, "08:00:00.500") / 10), 44);
        QCOMPARE(qRound(r.hz(1, "08:00:02.000") / 10), 100);
        QCOMPARE(qRound(r.hz(1, "08:00:04.000") / 10), 44);
        QCOMPARE(qRound(r.hz(2, "08:00:02.000") / 10), 44);  // not taken over
        QVERIFY(r.s.logged(QStringLiteral("第1频道：紧急转播开启")));
        QVERIFY(r.s.logged(QStringLiteral("第1频道：紧急转播结束")));
        QCOMPARE(r.s.records(1, "紧急转播开启").size(), 1);
        QCOMPARE(r.s.records(1, "恢复播出").size(), 1);
    }

    void emergencyStopEndsTheChannelsItStarted() {
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(2, {"0,0,0,5000", "0,0,0,5000"});
        QVERIFY(r.s.start());
        r.relays->btnStartZBClick(1, false);
        r.relays->btnZBPlayClick(2);  // the operator's own relay on channel 2
        QCOMPARE(r.relays->player(1)->State(), csPlaying);
        r.s.run(500);
        // Channel 2 is selected when the emergency ends: it ends channel 1, which it took over,
        // and leaves channel 2's relay alone.
        r.relays->btnStopZBClick(2, false);
        QCOMPARE(r.relays->player(1)->State(), csStopped);
        QCOMPARE(r.relays->player(2)->State(), csPlaying);
        r.relays->btnStartZBClick(1, true);
        QCOMPARE(r.relays->player(1)->State(), csPlaying);
        QCOMPARE(r.relays->player(2)->State(), csPlaying);
        r.relays->btnStopZBClick(1, false);
        QCOMPARE(r.relays->player(1)->State(), csStopped);
        QCOMPARE(r.relays->player(2)->State(), csStopped);
    }

    // The manual relay buttons of the relay panel.
    void manualRelayButtons() {
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(1, {"0,0,0"});
        QVERIFY(r.s.start());
        QCOMPARE(r.relays->RelayStateText(1, nullptr), QStringLiteral("未开启【频道1】"));
        QCOMPARE(r.relays->btnZBPlayClick(1), QStringLiteral("转播成功【频道1】"));
        int volume = -1;
        QCOMPARE(r.relays->RelayStateText(1, &volume), QStringLiteral("转播开启【频道1】"));
        QCOMPARE(volume, 10000);  // 7000 stored is 14000, played at full
        r.relays->tbZBVolChange(1, 0);
        r.s.run(500);
        r.relays->btnZBPauseClick(1);
        QCOMPARE(r.relays->player(1)->State(), csPaused);
        r.relays->btnZBStopClick(1);
        QCOMPARE(r.relays->player(1)->State(), csStopped);
    }

    // Positions are stored, names are what counts: a card that moved is named in the log.
    void deviceNameChangeAtStoredPositionIsWarned() {
        QTemporaryDir keep;
        const QString names = keep.filePath(QStringLiteral("RelayInputs.ini"));
        {
            RelayStation first(at("2026-05-06 07:59:58.000"), {"tone:1000:-6"});
            first.bind(1);
            QVERIFY(first.s.start());
            first.relays->btnZBPlayClick(1);
            QVERIFY(!first.s.logged(QStringLiteral("警告")));
            QVERIFY(QFile::copy(first.s.st.file(QStringLiteral("RelayInputs.ini")), names));
        }
        // The next run of the station: another device sits at the stored position.
        RelayStation second(at("2026-05-06 07:59:58.000"), {"tone:500:-6"});
        second.bind(1);
        QVERIFY(QFile::copy(names, second.s.st.file(QStringLiteral("RelayInputs.ini"))));
        QVERIFY(second.s.start());
        second.relays->btnZBPlayClick(1);
        QVERIFY(second.s.logged(QStringLiteral("警告:转播输入设备[0]已从\"tone:1000:-6\"变为")));
    }

    // Web radio plays on channel 1 from its address; the same entry on channel 2 does nothing.
    void webRadioOnTheFirstChannelOnly() {
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(2);
        QTemporaryDir dir;
        const QString mp3 = dir.filePath(QStringLiteral("radio.mp3"));
        QCOMPARE(makeTone(mp3, 440, 4.0, 0.5, 44100, 2, {"-b:a", "64k"}), QString());
        StreamServer server(mp3);
        QVERIFY(server.ok());
        const QString cell = QStringLiteral("网络电台,") + server.url("stream.mp3");
        r.s.schedule(1, {{kTypeTimedRelay, cell, "08:00:00", "00:00:05", "关闭"}});
        r.s.schedule(2, {{kTypeTimedRelay, cell, "08:00:00", "00:00:05", "关闭"}});
        QVERIFY(r.s.start());
        r.s.runUntil(QTime(8, 0, 0, 100));
        QVERIFY(r.relays->stream(1));
        QVERIFY(!r.relays->stream(2));
        QVERIFY(r.s.logged(QStringLiteral("网络电台只在第一频道转播")));
        QVERIFY(r.s.records(2).isEmpty());
        // The stream is opened and read on its worker while the clock stands still.
        QTRY_VERIFY_WITH_TIMEOUT(r.s.logged(QStringLiteral("网络电台开始接收")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(r.relays->streamPlayer(1)->DelayMs() > 1400, 20000);
        r.s.runUntil(QTime(8, 0, 6));
        // The stream is heard from what the worker had buffered (about 1.5 s) while the clock
        // stood still; past that the stepped clock outruns the real-time server, so the tone is
        // judged inside the buffered part.
        QCOMPARE(qRound(r.hz(1, "08:00:01.400") / 10), 44);
        QCOMPARE(r.hz(2, "08:00:01.400"), 0.0);
        QVERIFY(r.s.logged(QStringLiteral("频道[1]顺序转播完毕:")));
        QVERIFY(!r.relays->stream(1));
        QCOMPARE(r.s.records(1).size(), 1);
    }

    // A stream that stalls, closes, is missing or redirected: one line per loss and recovery,
    // and the relay goes on trying while its entry lasts.
    void webRadioLossAndRecovery_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("recovers");
        QTest::newRow("stalled stream reconnects") << "stall.mp3" << true;
        QTest::newRow("closed stream reconnects") << "close.mp3" << true;
        QTest::newRow("404 keeps trying quietly") << "missing.mp3" << false;
        QTest::newRow("redirect is followed") << "redirect.mp3" << false;
    }
    void webRadioLossAndRecovery() {
        QFETCH(QString, path);
        QFETCH(bool, recovers);
        RelayStation r(at("2026-05-06 07:59:58.000"));
        r.bind(1);
        QTemporaryDir dir;
        const QString mp3 = dir.filePath(QStringLiteral("radio.mp3"));
        QCOMPARE(makeTone(mp3, 440, 4.0, 0.5, 44100, 2, {"-b:a", "64k"}), QString());
        StreamServer server(mp3);
        QVERIFY(server.ok());
        r.s.schedule(1, {{kTypeTimedRelay,
                          QStringLiteral("网络电台,") + server.url(path.toLatin1().constData()),
                          "08:00:00", "01:00:00", "关闭"}});
        QVERIFY(r.s.start());
        r.relays->setStreamTimeoutMs(1000);
        r.s.runUntil(QTime(8, 0, 0, 100));
        QVERIFY(r.relays->stream(1));
        const QString lost = QStringLiteral("网络电台信号中断");
        const QString back = QStringLiteral("网络电台信号恢复");
        if (path == QLatin1String("missing.mp3")) {
            QTRY_VERIFY_WITH_TIMEOUT(r.relays->stream(1)->Attempts() >= 3, 20000);
            QCoreApplication::processEvents();
            QCOMPARE(linesWith(r.s.logLines, lost), 1);
            QVERIFY(!r.s.logged(QStringLiteral("网络电台开始接收")));
        } else if (recovers) {
            // The stream is read as the air takes it: the clock runs until the loss is noticed
            // and the stream is back. The reconnection runs in real time, so each step also
            // waits briefly for the worker's news; on a loaded machine that keeps the entry's
            // hour from running out on the stepped clock before the stream is back.
            QElapsedTimer real;
            real.start();
            while (!r.s.logged(back) && real.elapsed() < 120000) {
                r.s.run(100);
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            QVERIFY(r.s.logged(back));
            QCOMPARE(linesWith(r.s.logLines, lost), 1);
            QCOMPARE(linesWith(r.s.logLines, back), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(r.s.logged(QStringLiteral("网络电台开始接收")), 20000);
            QCOMPARE(linesWith(r.s.logLines, lost), 0);
        }
    }

    void webRadioAddress_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("address");
        QTest::newRow("prefix cut as text") << "网络电台,http://h/s.mp3"
                                            << "http://h/s.mp3";
        QTest::newRow("https") << "网络电台,https://h/s"
                               << "https://h/s";
        QTest::newRow("file refused") << "网络电台,file:///etc/passwd"
                                      << "";
        QTest::newRow("other protocol refused") << "网络电台,rtmp://h/s"
                                                << "";
        QTest::newRow("no web radio") << "按转播参数转播"
                                      << "";
    }
    void webRadioAddress() {
        QFETCH(QString, cell);
        QFETCH(QString, address);
        QCOMPARE(Relays::WebRadioAddress(cell), address);
    }
};

QTEST_GUILESS_MAIN(TestRelays)
#include "test_relays.moc"
