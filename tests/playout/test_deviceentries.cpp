// Device entries in the running playout: a timed "定时启动设备" row switches a pty-connected
// "device" at its second on the stepped clock, its after-play text follows, and the history and
// operation log say what was sent; with a port that cannot open nothing is sent and the records
// say so.

#include "playout/scenariofixture.h"

#include "serial/ptyfixture.h"
#include "serial/serialdevicetable.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// Device 1 closes with C1, device 2 opens with A2 and two follow-ups; both on `port`.
void writeDevices(Scenario& s, const QString& port) {
    SerialDeviceTable t;
    t.setDeviceCount(2);
    t.setCell(kSwtColClose, 1, QStringLiteral("C1"));
    t.setCell(kSwtColOpen, 2, QStringLiteral("A2"));
    t.setCell(kSwtColCommand2, 2, QStringLiteral("B2"));
    t.setCell(kSwtColCommand3, 2, QStringLiteral("D2"));
    for (int d = 1; d <= 2; ++d)
        t.setCell(kSwtColSetting, d, QStringLiteral("9600,N,8,1,") + port);
    t.save(s.st.file(QStringLiteral("设备.SWT")));
    s.set("START", "ComDevFn", QStringLiteral("设备.SWT"));
    // The page's own port is never a real UART in a test.
    s.set("COMM", "COMM1", QStringLiteral("/dev/kavro-no-such-port"));
}

// One device entry at 07:00:00 on channel 1: device 2, 开启, remarks 发射机, after play "1,关闭".
void scheduleDeviceEntry(Scenario& s) {
    s.schedule(1, {{kTypeDevice, QStringLiteral("2"), QStringLiteral("07:00:00"), QString()}});
    const QString path = s.st.file(QStringLiteral("Data/节目表.W01"));
    GridTable g;
    LoadGridFromIni(path, QStringLiteral("节目内容"), g);
    g.setCell(kColOnOff, 1, QStringLiteral("开启"));
    g.setCell(kColRemark, 1, QStringLiteral("发射机"));
    g.setCell(kColAfterPlay, 1, QStringLiteral("1,关闭"));
    SaveGridToIni(path, QStringLiteral("节目内容"), g);
}

}  // namespace

class TestDeviceEntries : public QObject {
    Q_OBJECT
private slots:
    void deviceEntrySwitchesAtItsSecond();
    void portThatCannotOpenSendsNothingAndSaysSo();
};

void TestDeviceEntries::deviceEntrySwitchesAtItsSecond() {
    Pty pty;
    QVERIFY(pty.ok());
    Scenario s(at("2026-05-06 06:59:58.000"), false);
    s.bind(1);
    writeDevices(s, pty.slavePath());
    scheduleDeviceEntry(s);
    QVERIFY(s.start());

    s.runUntil(QTime(6, 59, 59, 990));
    // Nothing was queued before the entry's second, so nothing can have arrived.
    QCOMPARE(pty.receive(1, 0), QByteArray());
    s.run(20);
    // Queued at 07:00:00; the writer delivers it in real time.
    QCOMPARE(pty.receive(1), QByteArray::fromHex("a2"));
    // The pauses between commands run on the stepped clock, the writer in real time: step the
    // clock while the main thread keeps taking the writer's news, until the after-play command
    // is reported.
    const QString afterPlaySent = QStringLiteral("开启/关闭设备:发送指令：C1");
    QDeadlineTimer deadline(20000);
    while (!s.logged(afterPlaySent) && !deadline.hasExpired()) {
        s.run(10);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QCOMPARE(pty.receive(3), QByteArray::fromHex("b2d2c1"));

    const QList<HistoryRecord> switched = s.records(1, QStringLiteral("开启"));
    QCOMPARE(switched.size(), 1);
    QCOMPARE(switched[0].item, QStringLiteral("定时启动设备[2] 【发射机】"));
    // Recorded once the commands are out, which takes their pauses on the clock.
    QVERIFY(switched[0].at >= at("2026-05-06 07:00:00.120"));
    QVERIFY(s.logged(QStringLiteral("开启/关闭设备:发送指令：A2  B2  D2")));
    QVERIFY(s.logged(QStringLiteral("定时启动设备[2] 【发射机】开启")));
    QVERIFY(s.logged(afterPlaySent));
    QVERIFY(!s.logged(QStringLiteral("(未发送)")));
}

void TestDeviceEntries::portThatCannotOpenSendsNothingAndSaysSo() {
    Scenario s(at("2026-05-06 06:59:58.000"), false);
    s.bind(1);
    writeDevices(s, QStringLiteral("/dev/kavro-no-such-port"));
    scheduleDeviceEntry(s);
    QVERIFY(s.start());
    s.runUntil(QTime(7, 0, 2));
    const QList<HistoryRecord> switched = s.records(1, QStringLiteral("开启"));
    QCOMPARE(switched.size(), 1);
    QCOMPARE(switched[0].item, QStringLiteral("定时启动设备[2] 【发射机】(未发送)"));
    QVERIFY(s.logged(QStringLiteral("开启/关闭设备:发送指令：初始化失败!A2  B2  D2(未发送)")));
    QVERIFY(s.logged(QStringLiteral("开启/关闭设备:发送指令：初始化失败!C1(未发送)")));
}

QTEST_GUILESS_MAIN(TestDeviceEntries)
#include "test_deviceentries.moc"
