// The page "RS232设置" without widgets: device files listed, added, refused when the name is
// listed, deleted only while another remains, the settings written at once, the cell hints and
// the test button on a pty "device".

#include "common/clock.h"
#include "common/inifile.h"
#include "serial/devicecontrol.h"
#include "serial/ptyfixture.h"
#include "serial/rs232page.h"
#include "serial/tmycomport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using kavro::test::Pty;

namespace {
// Drops every log and history entry, since these tests look only at the page, the table and the
// control's texts.
struct NoSink : DeviceControlSink {
    void AddOperationLog(const QString&) override {}
    void AddPlayHistory(int, const QString&, const QString&) override {}
};
}  // namespace

class TestRs232Page : public QObject {
    Q_OBJECT
private slots:
    void deviceFilesAddedRefusedDeleted();
    void settingsWrittenAtOnceAndTestButtonSends();
    void asciiToHexInSystemCodePage();
};

void TestRs232Page::deviceFilesAddedRefusedDeleted() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Kavro.INI"));
    // Not the machine's first UART: the test must not touch real hardware.
    WriteIniString(ini, QStringLiteral("COMM"), QStringLiteral("COMM1"),
                   QStringLiteral("/dev/kavro-no-such-port"));
    SteppedClock clock(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    TMyComport port;
    NoSink sink;
    DeviceControl control(clock, port, sink);
    // The page reads and writes this INI file and keeps its .SWT device files in the temporary
    // directory.
    Rs232Page page(control, ini, dir.path());
    page.Load();
    // No file yet: the default name alone, with one empty device.
    QCOMPARE(page.deviceFiles(), QStringList{kDefaultComDevFn});
    QCOMPARE(control.table().deviceCount(), 1);
    QCOMPARE(control.statusText(), QStringLiteral("串口状态：不可用"));

    // The name is trimmed and given the .SWT suffix. The new file is created with 4 devices, made
    // current and stored under START/ComDevFn, and its table is handed to the control.
    QVERIFY(page.btnAddNewComDevClick(QStringLiteral(" 灯光 "), 4));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("灯光.SWT"))));
    QCOMPARE(page.currentFile(), QStringLiteral("灯光.SWT"));
    QCOMPARE(ReadIniString(ini, QStringLiteral("START"), QStringLiteral("ComDevFn")),
             QStringLiteral("灯光.SWT"));
    QCOMPARE(control.table().deviceCount(), 4);

    // The edit is saved to the current file, so the refused re-add below can be checked against
    // what was saved.
    page.table().setCell(kSwtColOpen, 2, QStringLiteral("A2"));
    page.btSaveComFnClick();
    // A name already listed is not created again, so the saved file keeps its commands.
    QVERIFY(!page.btnAddNewComDevClick(QStringLiteral("灯光"), 1));
    page.selectDeviceFile(QStringLiteral("灯光.SWT"));
    QCOMPARE(page.table().cell(kSwtColOpen, 2), QStringLiteral("A2"));

    // Reloading lists what is on disk (the default file was never written).
    page.Load();
    QCOMPARE(page.deviceFiles(), QStringList{QStringLiteral("灯光.SWT")});
    // Delete is refused while only one file is listed. After a second file is added, deleting
    // removes it from disk and falls back to the remaining file, whose table reaches the control
    // again.
    QVERIFY(!page.mnDelComDevClick());
    QVERIFY(page.btnAddNewComDevClick(QStringLiteral("矩阵"), 2));
    QVERIFY(page.mnDelComDevClick());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("矩阵.SWT"))));
    QCOMPARE(page.currentFile(), QStringLiteral("灯光.SWT"));
    QCOMPARE(control.table().cell(kSwtColOpen, 2), QStringLiteral("A2"));
}

void TestRs232Page::settingsWrittenAtOnceAndTestButtonSends() {
    QTemporaryDir dir;
    Pty pty;
    QVERIFY(pty.ok());
    const QString ini = dir.filePath(QStringLiteral("Kavro.INI"));
    WriteIniString(ini, QStringLiteral("COMM"), QStringLiteral("COMM1"),
                   QStringLiteral("/dev/kavro-no-such-port"));
    SteppedClock clock(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    TMyComport port;
    NoSink sink;
    DeviceControl control(clock, port, sink);
    QSignalSpy finished(&control, &DeviceControl::commandFinished);
    Rs232Page page(control, ini, dir.path());
    page.Load();

    // setSettings writes the INI at once, so edBound reads 19200 before any button is pressed;
    // initialising then writes the port path to COMM1.
    CommPageSettings s = page.settings();
    s.port = pty.slavePath();
    s.baud = QStringLiteral("19200");
    page.setSettings(s);
    QCOMPARE(ReadIniString(ini, QStringLiteral("COMM"), QStringLiteral("edBound")),
             QStringLiteral("19200"));
    // Initialising opens the pty's slave with the page's settings. The hint shows 19200 with no
    // parity, 8 data bits and 1 stop bit.
    QVERIFY(page.btnInitCOMMClick());
    QCOMPARE(control.statusText(), QStringLiteral("串口状态：可用"));
    QCOMPARE(control.hintText(),
             QStringLiteral("初始化=") + pty.slavePath() + QStringLiteral(",19200,无校验,8,1"));
    QCOMPARE(ReadIniString(ini, QStringLiteral("COMM"), QStringLiteral("COMM1")), pty.slavePath());

    page.table().setCell(kSwtColOpen, 1, QStringLiteral("0102AB"));
    page.table().setCell(kSwtColClose, 1, QStringLiteral("03"));
    page.table().setCell(kSwtColPurpose, 1, QStringLiteral("发射机"));
    // applyTable hands the edited table to the control before any cell is clicked.
    page.applyTable();
    // Only command cells enable sending. The open cell gives its hex and a hint naming the
    // purpose, the number column's hint names close, and the setting column shows a memo that
    // starts with an example.
    const Rs232Page::CellClick purpose = page.sgComClick(kSwtColPurpose, 1);
    QVERIFY(!purpose.sendEnabled);
    const Rs232Page::CellClick open = page.sgComClick(kSwtColOpen, 1);
    QVERIFY(open.sendEnabled);
    QCOMPARE(open.hex, QStringLiteral("0102AB"));
    QCOMPARE(open.sendHint, QStringLiteral("开启:发射机"));
    QCOMPARE(page.sgComClick(kSwtColNumber, 1).sendHint, QStringLiteral("关闭:发射机"));
    QVERIFY(page.sgComClick(kSwtColSetting, 1).memo.startsWith(QStringLiteral("示例")));

    QVERIFY(!page.btnSendClick(kSwtColPurpose, 1));
    QVERIFY(page.btnSendClick(kSwtColOpen, 1));
    // Up to 2000 steps of 10 ms on the engine clock, each with 5 ms of real wait, so the writer
    // gets real time to finish.
    for (int i = 0; i < 2000 && finished.isEmpty(); ++i) {
        clock.advance(10);
        finished.wait(5);
    }
    QCOMPARE(page.sendHintText(), QStringLiteral("发送数据:0102AB"));
    QCOMPARE(pty.receive(3), QByteArray::fromHex("0102ab"));
}

void TestRs232Page::asciiToHexInSystemCodePage() {
    // Each character becomes its bytes in the system code page as upper-case hex: A and B take one
    // byte each, and 中 takes two.
    QCOMPARE(Rs232Page::AscToHex(QStringLiteral("AB中")), QStringLiteral("4142D6D0"));
}

QTEST_GUILESS_MAIN(TestRs232Page)
#include "test_rs232page.moc"
