// Device control end to end on a pseudo-terminal "device": which bytes leave for which row and
// text, in which order, after which pauses on the engine's clock, and what the operation log
// and the play history say, also when the port cannot open or a command is not hex.

#include "common/clock.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "serial/devicecommands.h"
#include "serial/devicecontrol.h"
#include "serial/ptyfixture.h"
#include "serial/serialdevicetable.h"
#include "serial/tmycomport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using kavro::test::Pty;

namespace {

// Records what DeviceControl reports through the sink, so the tests can compare the operation log
// and the play history as plain lists.
struct RecordingSink : DeviceControlSink {
    QStringList log;
    QList<QStringList> history;  // channel, item, action
    void AddOperationLog(const QString& text) override { log << text; }
    // The channel index is stored as text, so each history entry compares directly against a
    // literal such as {"2", item, action}.
    void AddPlayHistory(int channelIndex, const QString& item, const QString& action) override {
        history << QStringList{QString::number(channelIndex), item, action};
    }
};

// Three devices on the pty: 1 opens with A1 and closes with C1; 2 has two follow-up commands;
// 3 closes with C3.
struct Station {
    Pty pty;
    // The engine's clock starts at a fixed instant, and the tests move it forward with advance().
    SteppedClock clock{QDateTime(QDate(2026, 3, 1), QTime(8, 0))};
    TMyComport port;
    RecordingSink sink;
    // Members are built in declaration order. The pty, clock, port and sink therefore exist before
    // control is constructed from them, and the spy is attached only after control exists.
    DeviceControl control{clock, port, sink};
    // Each commandFinished emission lands here. runUntilFinished counts them, and report() reads
    // the first argument back as a DeviceCommandReport.
    QSignalSpy finished{&control, &DeviceControl::commandFinished};

    // All three rows share one setting: 9600,N,8,1 on the pty's slave path. Row 3's close command
    // is written in lower case "c3", and commandsAskedMeanwhileGoOutInOrder expects it reported as
    // C3.
    Station() {
        SerialDeviceTable table;
        table.setDeviceCount(3);
        const QString setting = QStringLiteral("9600,N,8,1,") + pty.slavePath();
        const QStringList open{"A1", "01", "A3"};
        const QStringList close{"C1", "02", "c3"};
        // Device numbers run from 1 to 3, and open[d - 1] maps them onto the zero-based lists.
        for (int d = 1; d <= 3; ++d) {
            table.setCell(kSwtColOpen, d, open[d - 1]);
            table.setCell(kSwtColClose, d, close[d - 1]);
            table.setCell(kSwtColSetting, d, setting);
        }
        // Only device 2 gets follow-up commands, so opening it sends 01, then 0A0B, then 0C.
        table.setCell(kSwtColCommand2, 2, QStringLiteral("0A0B"));
        table.setCell(kSwtColCommand3, 2, QStringLiteral("0C"));
        control.setTable(table);
    }
    // Edits a copy of the control's table and hands it back through setTable, so the change
    // reaches the control the same way a new table would.
    void setCell(int col, int d, const QString& text) {
        SerialDeviceTable t = control.table();
        t.setCell(col, d, text);
        control.setTable(t);
    }
    // Steps the engine's clock 10 ms at a time until `count` reports are in; the writer works
    // in real time meanwhile.
    bool runUntilFinished(int count = 1) {
        // The loop is bounded at 2000 rounds, so at 10 ms per step the engine clock can move up to
        // 20 s. Each wait(5) gives the writer and the event loop real time, so a stalled engine
        // fails the test instead of hanging it.
        for (int i = 0; i < 2000 && finished.count() < count; ++i) {
            clock.advance(10);
            finished.wait(5);
        }
        return finished.count() >= count;
    }
    // Valid only after at least i + 1 commandFinished signals, which runUntilFinished(i + 1)
    // checks first.
    DeviceCommandReport report(int i = 0) const {
        return finished.at(i).at(0).value<DeviceCommandReport>();
    }
};

}  // namespace

class TestDeviceControl : public QObject {
    Q_OBJECT
private slots:
    // Registering the type lets QSignalSpy keep DeviceCommandReport arguments in QVariants, which
    // report() converts back.
    void initTestCase() { qRegisterMetaType<DeviceCommandReport>(); }
    void hexCommands_data();
    void hexCommands();
    void portSettings_data();
    void portSettings();
    void commandPause_data();
    void commandPause();
    void afterPlayTexts_data();
    void afterPlayTexts();
    void followUpCommandsWaitForPausesOnEngineClock();
    void commandsAskedMeanwhileGoOutInOrder();
    void deviceEntryLogsAndRecordsHistory_data();
    void deviceEntryLogsAndRecordsHistory();
    void portThatDidNotOpenSendsNothing();
    void rowWithBadCommandSendsNothing();
    void deviceTableKeepsAtMost99Rows();
};

// An odd digit count drops the trailing digit, so "012" gives the single byte 01. An empty cell is
// valid and means no command, while any non-hex character, a space included, refuses the cell. The
// length limit sits at 512 digits: 512 'F' give 256 bytes of 0xFF, and 513 are refused.
void TestDeviceControl::hexCommands_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("three bytes") << "0102AB" << true << QByteArray::fromHex("0102ab");
    QTest::newRow("trimmed, lower case") << " 0a0b " << true << QByteArray::fromHex("0a0b");
    QTest::newRow("odd digit count loses the last") << "012" << true << QByteArray::fromHex("01");
    QTest::newRow("empty cell is no command") << "" << true << QByteArray();
    QTest::newRow("non-hex letter refused") << "01G2" << false << QByteArray();
    QTest::newRow("separator refused") << "01 02" << false << QByteArray();
    QTest::newRow("512 digits are 256 bytes")
        << QString(512, 'F') << true << QByteArray(256, '\xff');
    QTest::newRow("513 digits refused") << QString(513, 'F') << false << QByteArray();
}

// Also checks that BytesToHex renders bytes as upper-case hex with no separators, e.g. 0A0B for
// the trimmed lower-case row.
void TestDeviceControl::hexCommands() {
    QFETCH(QString, cell);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> got = ParseHexCommand(cell);
    QCOMPARE(got.has_value(), valid);
    if (valid) {
        QCOMPARE(*got, bytes);
        QCOMPARE(BytesToHex(*got), QString::fromLatin1(bytes.toHex().toUpper()));
    }
}

// A setting is read as baud,parity,data bits,stop bits,port. Empty or missing fields fall back to
// the page built from the INI below, and the hint shows the result as port,baud,parity,data,stop.
void TestDeviceControl::portSettings_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("pageBaud");
    QTest::addColumn<QString>("hint");
    // The page: COM2, 4800 baud (unless the row overrides edBound), odd parity, 7 bits, 2 stop.
    QTest::newRow("full setting") << "19200,E,7,2,COM3"
                                  << "4800"
                                  << "初始化=COM3,19200,偶校验,7,2";
    QTest::newRow("unknown parity letter is mark") << "9600,X"
                                                   << "4800"
                                                   << "初始化=COM2,9600,掩码,7,2";
    QTest::newRow("empty setting takes the page") << ""
                                                  << "4800"
                                                  << "初始化=COM2,4800,奇校验,7,2";
    // When neither the setting nor the page's edBound gives a number, the baud becomes 9600; a
    // non-numeric baud field in the setting does the same.
    QTest::newRow("empty setting and empty baud edit: 9600") << ""
                                                             << ""
                                                             << "初始化=COM2,9600,奇校验,7,2";
    QTest::newRow("baud edit not a number: 9600") << ""
                                                  << "fast"
                                                  << "初始化=COM2,9600,奇校验,7,2";
    QTest::newRow("baud field not a number: 9600") << "abc,N"
                                                   << "4800"
                                                   << "初始化=COM2,9600,无校验,7,2";
    // Unknown data bits 9 and stop bits 3 fall to 5 data bits and 1 stop bit, not to the page's 7
    // and 2.
    QTest::newRow("unknown bits: 5 data, 1 stop") << "4800,N,9,3"
                                                  << "4800"
                                                  << "初始化=COM2,4800,无校验,5,1";
    QTest::newRow("empty fields keep the page") << "1200,,,,COM4"
                                                << "4800"
                                                << "初始化=COM4,1200,奇校验,7,2";
}

void TestDeviceControl::portSettings() {
    QFETCH(QString, setting);
    QFETCH(QString, pageBaud);
    QFETCH(QString, hint);
    // The INI text is encoded with toGbk before parsing, so the Chinese parity name reaches
    // IniFile::parse as GBK bytes.
    const IniFile ini =
        IniFile::parse(toGbk(QStringLiteral("[COMM]\r\nedBound=%1\r\nCOMM1=COM2\r\n"
                                            "ByteSize=7\r\nStopBits=2\r\nParity=奇校验\r\n")
                                 .arg(pageBaud)));
    const CommPageSettings page = CommPageSettings::load(ini);
    QCOMPARE(ParsePortSetting(setting, page).hint(), hint);
}

// The pause comes from cmdDelay in ms. Empty or non-numeric text gives 40, 1 is raised to 5, and
// 100 is kept.
void TestDeviceControl::commandPause_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("ms");
    QTest::newRow("empty: 40") << "" << 40;
    QTest::newRow("not a number: 40") << "x" << 40;
    QTest::newRow("1 raised to 5") << "1" << 5;
    QTest::newRow("100 kept") << "100" << 100;
}

void TestDeviceControl::commandPause() {
    QFETCH(QString, edit);
    QFETCH(int, ms);
    CommPageSettings page;
    page.cmdDelay = edit;
    QCOMPARE(CommandPauseMs(page), ms);
}

// The text is a device number with an optional ",开启" or ",关闭", and a bare number closes. Device 3
// opens with A3 and closes with C3, so "3" sends C3. 0, 100 and empty text name no row and start
// nothing.
void TestDeviceControl::afterPlayTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");  // empty: nothing is sent or logged
    QTest::newRow("3 alone closes") << "3" << QByteArray::fromHex("c3");
    QTest::newRow("3,关闭 closes") << "3,关闭" << QByteArray::fromHex("c3");
    QTest::newRow("3,开启 opens") << "3,开启" << QByteArray::fromHex("a3");
    QTest::newRow("0 is no device") << "0" << QByteArray();
    QTest::newRow("100 is outside the table") << "100" << QByteArray();
    QTest::newRow("empty text") << "" << QByteArray();
}

void TestDeviceControl::afterPlayTexts() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    Station s;
    QVERIFY(s.pty.ok());
    // ExecuteAfterPlay returns whether a command was started. When none was, the control must stay
    // idle and nothing is logged.
    const bool started = s.control.ExecuteAfterPlay(text);
    QCOMPARE(started, !bytes.isEmpty());
    if (!started) {
        QVERIFY(!s.control.busy());
        QVERIFY(s.sink.log.isEmpty());
        return;
    }
    // After the send, the log holds exactly one line (kSendLogPrefix plus the hex), the play
    // history stays empty, and the port is closed again.
    QVERIFY(s.runUntilFinished());
    QCOMPARE(s.pty.receive(bytes.size()), bytes);
    QCOMPARE(s.sink.log, QStringList{kSendLogPrefix + BytesToHex(bytes)});
    QVERIFY(s.sink.history.isEmpty());
    QVERIFY(!s.port.isOpen());
}

// With cmdDelay 100 and device 2's three commands, 01 leaves before the clock moves. 0A0B and 0C
// follow only as advance() passes each 100 ms pause, so at least 300 ms of engine time pass before
// the report.
void TestDeviceControl::followUpCommandsWaitForPausesOnEngineClock() {
    Station s;
    QVERIFY(s.pty.ok());
    CommPageSettings page;
    page.cmdDelay = QStringLiteral("100");
    s.control.setPage(page);
    const qint64 start = s.clock.nowMs();
    QVERIFY(s.control.SendDeviceCommand(2, true));
    // The first command leaves at once; the clock has not moved, so the others cannot follow.
    QCOMPARE(s.pty.receive(1), QByteArray::fromHex("01"));
    QVERIFY(s.control.busy());
    QVERIFY(s.runUntilFinished());
    QCOMPARE(s.pty.receive(3), QByteArray::fromHex("0a0b0c"));
    // Three commands, each followed by its pause.
    QVERIFY2(s.clock.nowMs() - start >= 300, qPrintable(QString::number(s.clock.nowMs() - start)));
    const DeviceCommandReport r = s.report();
    // The report joins the hex of each command with two spaces.
    QCOMPARE(r.text, QStringLiteral("01  0A0B  0C"));
    QVERIFY(r.sent);
    QVERIFY(!s.port.isOpen());
}

// Requests made while the first is still pending are queued, not dropped. The bytes arrive as A1,
// C3, C1, and the three reports come in the same order.
void TestDeviceControl::commandsAskedMeanwhileGoOutInOrder() {
    Station s;
    QVERIFY(s.pty.ok());
    QVERIFY(s.control.SendDeviceCommand(1, true));
    QVERIFY(s.control.SendDeviceCommand(3, false));
    QVERIFY(s.control.SendDeviceCommand(1, false));
    QVERIFY(s.runUntilFinished(3));
    QCOMPARE(s.pty.receive(3), QByteArray::fromHex("a1c3c1"));
    QCOMPARE(s.report(0).text, QStringLiteral("A1"));
    QCOMPARE(s.report(1).text, QStringLiteral("C3"));
    QCOMPARE(s.report(2).text, QStringLiteral("C1"));
}

// "开启" selects the open command, and any other action, empty included, selects close.
void TestDeviceControl::deviceEntryLogsAndRecordsHistory_data() {
    QTest::addColumn<QString>("openClose");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("开启 opens") << "开启" << QByteArray::fromHex("a1");
    QTest::newRow("关闭 closes") << "关闭" << QByteArray::fromHex("c1");
    QTest::newRow("anything else closes") << "" << QByteArray::fromHex("c1");
}

void TestDeviceControl::deviceEntryLogsAndRecordsHistory() {
    QFETCH(QString, openClose);
    QFETCH(QByteArray, bytes);
    Station s;
    QVERIFY(s.pty.ok());
    // The number text must name an existing device: 9 is beyond the three rows and abc is not a
    // number, so both return false. " 1 " is accepted, and its spaces appear untrimmed in the
    // history item.
    QVERIFY(!s.control.StartDeviceEntry(2, QStringLiteral("9"), openClose, QStringLiteral("x")));
    QVERIFY(!s.control.StartDeviceEntry(2, QStringLiteral("abc"), openClose, QStringLiteral("x")));
    QVERIFY(
        s.control.StartDeviceEntry(2, QStringLiteral(" 1 "), openClose, QStringLiteral("发射机")));
    QVERIFY(s.runUntilFinished());
    QCOMPARE(s.pty.receive(1), bytes);
    const QString item = QStringLiteral("定时启动设备[ 1 ] 【发射机】");
    // History records channel 2, the item built from the number text and the purpose, and the
    // action. The log gets the send line followed by item plus action.
    QCOMPARE(s.sink.history, (QList<QStringList>{{"2", item, openClose}}));
    QCOMPARE(s.sink.log, (QStringList{kSendLogPrefix + BytesToHex(bytes), item + openClose}));
}

// Row 1 points at a path that does not exist, so the port fails to open. The report carries the
// failure text with the command's hex, and sent is false. The status reads unavailable, and both
// the history item and the log line get the not-sent suffix.
void TestDeviceControl::portThatDidNotOpenSendsNothing() {
    Station s;
    QVERIFY(s.pty.ok());
    s.setCell(kSwtColSetting, 1, QStringLiteral("9600,N,8,1,/dev/kavro-no-such-port"));
    QVERIFY(s.control.StartDeviceEntry(0, QStringLiteral("1"), QStringLiteral("开启"),
                                       QStringLiteral("灯")));
    QVERIFY(s.runUntilFinished());
    const DeviceCommandReport r = s.report();
    QCOMPARE(r.text, QStringLiteral("初始化失败!A1"));
    QVERIFY(!r.sent);
    QCOMPARE(s.control.statusText(), QStringLiteral("串口状态：不可用"));
    const QString item = QStringLiteral("定时启动设备[1] 【灯】(未发送)");
    QCOMPARE(s.sink.history, (QList<QStringList>{{"0", item, "开启"}}));
    QCOMPARE(s.sink.log, (QStringList{kSendLogPrefix + QStringLiteral("初始化失败!A1(未发送)"),
                                      item + "开启"}));
}

// A single bad follow-up ("0X") in device 2's row makes the whole row a format error. The report
// says so, the log line carries the not-sent suffix, and no command of the row is written.
void TestDeviceControl::rowWithBadCommandSendsNothing() {
    Station s;
    QVERIFY(s.pty.ok());
    s.setCell(kSwtColCommand3, 2, QStringLiteral("0X"));
    QVERIFY(s.control.ExecuteAfterPlay(QStringLiteral("2,开启")));
    QVERIFY(s.runUntilFinished());
    QCOMPARE(s.report().text, QStringLiteral("指令格式错误"));
    QCOMPARE(s.sink.log, QStringList{kSendLogPrefix + QStringLiteral("指令格式错误(未发送)")});
    // The row's good first command did not go out either; a later command shows the line idle.
    QVERIFY(s.control.ExecuteAfterPlay(QStringLiteral("3")));
    // The second report belongs to device 3. The pty then holds only C3, which shows that device
    // 2's 01 never left.
    QVERIFY(s.runUntilFinished(2));
    QCOMPARE(s.pty.receive(1), QByteArray::fromHex("c3"));
}

// A saved grid of 120 device rows reloads as 99 devices. Row 99 keeps its open cell (hex of 99)
// and has its number column set to 99. A missing file leaves one empty device.
void TestDeviceControl::deviceTableKeepsAtMost99Rows() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("设备.SWT"));
    // Row 0 is left unfilled; the device rows are 1 to 120.
    GridTable big(kSwtColumns, 121);
    for (int r = 1; r <= 120; ++r)
        big.setCell(kSwtColOpen, r, QString::number(r, 16));
    SaveGridToText(big, path);
    SerialDeviceTable table;
    table.load(path);
    QCOMPARE(table.deviceCount(), 99);
    QCOMPARE(table.cell(kSwtColOpen, 99), QString::number(99, 16));
    QCOMPARE(table.cell(kSwtColNumber, 99), QStringLiteral("99"));

    table.load(dir.filePath(QStringLiteral("missing.SWT")));
    QCOMPARE(table.deviceCount(), 1);
    QVERIFY(table.cell(kSwtColOpen, 1).isEmpty());
}

QTEST_GUILESS_MAIN(TestDeviceControl)
#include "test_devicecontrol.moc"
