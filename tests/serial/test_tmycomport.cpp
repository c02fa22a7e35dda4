// The serial port on real pseudo-terminals: what the writer sends and when, what the reader
// delivers, flow control, hang-ups, exclusive opening and closing with queued data.

#include "common/inifile.h"
#include "serial/portnames.h"
#include "serial/ptyfixture.h"
#include "serial/termiossettings.h"
#include "serial/tmycomport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using kavro::test::Pty;

class TestTMyComport : public QObject {
    Q_OBJECT
private slots:
    void termiosFromSettings_data();
    void termiosFromSettings();
    void portNames_data();
    void portNames();
    void blocksSentWholeInOrderWithPauseBetween();
    void receivedBytesInPiecesOfAtMost2048();
    void openIsExclusiveAndOnlyOnce();
    void portThatCannotOpen_data();
    void portThatCannotOpen();
    void lineSettingsApplyWhileOpenBaudAtNextOpen();
    void xoffHoldsQueueCappedXonReleases();
    void closeDrainsQueuedBlocks();
    void closeWakesWriterHeldByFlowControl();
    void hangUpReportedOnceAndReopened();
};

// dataBits, stopBits and parity are enum indexes. Data bits 0 to 3 map to CS5 to CS8. Stop bits 0,
// 1 and 2 mean 1, 1.5 and 2. Parity 0 to 4 means none, odd, even, mark and space.
void TestTMyComport::termiosFromSettings_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("rtscts");
    QTest::addColumn<bool>("xonxoff");
    QTest::addColumn<uint>("csize");
    QTest::addColumn<uint>("parityFlags");  // PARENB | PARODD | CMSPAR as set
    QTest::addColumn<bool>("cstopb");
    QTest::addColumn<uint>("speed");

    const uint none = 0;
    QTest::newRow("defaults 9600 8N1")
        << 9600 << 3 << 0 << 0 << false << false << uint(CS8) << none << false << uint(B9600);
    QTest::newRow("19200 E 7 2") << 19200 << 2 << 2 << 2 << false << false << uint(CS7)
                                 << uint(PARENB) << true << uint(B19200);
    QTest::newRow("odd parity sets PARODD") << 4800 << 3 << 0 << 1 << false << false << uint(CS8)
                                            << uint(PARENB | PARODD) << false << uint(B4800);
    // Mark and space use CMSPAR (sticky parity), and mark adds PARODD.
    QTest::newRow("mark parity is sticky odd")
        << 9600 << 3 << 0 << 3 << false << false << uint(CS8) << uint(PARENB | PARODD | CMSPAR)
        << false << uint(B9600);
    QTest::newRow("space parity is sticky even")
        << 9600 << 3 << 0 << 4 << false << false << uint(CS8) << uint(PARENB | CMSPAR) << false
        << uint(B9600);
    // 1.5 stop bits set CSTOPB, the same as 2.
    QTest::newRow("5 data bits, 1.5 stop bits")
        << 1200 << 0 << 1 << 0 << false << false << uint(CS5) << none << true << uint(B1200);
    QTest::newRow("6 data bits") << 57600 << 1 << 0 << 0 << false << false << uint(CS6) << none
                                 << false << uint(B57600);
    QTest::newRow("RTS/CTS") << 115200 << 3 << 0 << 0 << true << false << uint(CS8) << none << false
                             << uint(B115200);
    QTest::newRow("XON/XOFF") << 9600 << 3 << 0 << 0 << false << true << uint(CS8) << none << false
                              << uint(B9600);
}

void TestTMyComport::termiosFromSettings() {
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(bool, rtscts);
    QFETCH(bool, xonxoff);
    QFETCH(uint, csize);
    QFETCH(uint, parityFlags);
    QFETCH(bool, cstopb);
    QFETCH(uint, speed);

    // A cooked terminal: every translation a binary device line must not have.
    termios base{};
    // The base also sets CS8, PARENB, CSTOPB and CRTSCTS, so any bit the builder fails to replace
    // shows up in the checks.
    base.c_iflag = ICRNL | IXON | IXANY | ISTRIP | INLCR | BRKINT;
    base.c_oflag = OPOST | ONLCR;
    base.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    base.c_cflag = CS8 | PARENB | CSTOPB | CRTSCTS | HUPCL;
    base.c_cc[VMIN] = 1;

    SerialLineSettings s;
    s.baudRate = baud;
    s.dataBits = TComPortDataBits(dataBits);
    s.stopBits = TComPortStopBits(stopBits);
    s.parity = TComPortParity(parity);
    s.hwHandshaking = rtscts ? TComPortHwHandshaking::hhRTSCTS : TComPortHwHandshaking::hhNONE;
    s.swHandshaking = xonxoff ? TComPortSwHandshaking::shXONXOFF : TComPortSwHandshaking::shNONE;
    // BuildTermios returns nullopt when it cannot build the settings; every row here must build.
    const std::optional<termios> t = BuildTermios(base, s);
    QVERIFY(t);
    QCOMPARE(uint(t->c_cflag & CSIZE), csize);
    QCOMPARE(uint(t->c_cflag & (PARENB | PARODD | CMSPAR)), parityFlags);
    QCOMPARE(bool(t->c_cflag & CSTOPB), cstopb);
    QCOMPARE(uint(cfgetospeed(&*t)), speed);
    QCOMPARE(uint(cfgetispeed(&*t)), speed);
    // CLOCAL (ignore modem lines) is set exactly when RTS/CTS handshaking is off.
    QCOMPARE(bool(t->c_cflag & CRTSCTS), rtscts);
    QCOMPARE(bool(t->c_cflag & CLOCAL), !rtscts);
    QCOMPARE(bool(t->c_iflag & IXON), xonxoff);
    QCOMPARE(bool(t->c_iflag & IXOFF), xonxoff);
    // 17 and 19 are the XON and XOFF characters, 0x11 and 0x13, which the flow control test sends
    // from the master.
    QCOMPARE(int(t->c_cc[VSTART]), 17);
    QCOMPARE(int(t->c_cc[VSTOP]), 19);
    // Binary line: no byte is changed, swallowed or echoed, reads never block.
    QCOMPARE(t->c_iflag & (ICRNL | INLCR | ISTRIP | IXANY | BRKINT), tcflag_t(0));
    QCOMPARE(t->c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(t->c_lflag & (ECHO | ICANON | ISIG | IEXTEN), tcflag_t(0));
    QVERIFY(t->c_cflag & CREAD);
    // VMIN 0 with VTIME 0 makes read return at once with whatever is there.
    QCOMPARE(int(t->c_cc[VMIN]), 0);
    QCOMPARE(int(t->c_cc[VTIME]), 0);
}

// COMn maps to /dev/ttyS(n-1) unless the [COMM] section maps that name to an absolute path, with
// section and key matched in any case. A path is used as given, and COM0 or any other name gives
// an empty string.
void TestTMyComport::portNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("COM1 is the first UART") << "COM1"
                                            << ""
                                            << "/dev/ttyS0";
    QTest::newRow("COM4 without map") << "COM4"
                                      << ""
                                      << "/dev/ttyS3";
    QTest::newRow("mapped name, any case") << "com3"
                                           << "[comm]\r\nCOM3=/dev/ttyUSB0\r\n"
                                           << "/dev/ttyUSB0";
    QTest::newRow("map of another port does not apply") << "COM2"
                                                        << "[COMM]\r\nCOM3=/dev/ttyUSB0\r\n"
                                                        << "/dev/ttyS1";
    QTest::newRow("path used as given") << "/dev/pts/7"
                                        << "[COMM]\r\nCOM1=/dev/x\r\n"
                                        << "/dev/pts/7";
    QTest::newRow("COM0 is no port") << "COM0"
                                     << ""
                                     << "";
    QTest::newRow("other names are no port") << "LPT1"
                                             << ""
                                             << "";
    // A map value that is not an absolute path is ignored, and the ttyS default applies.
    QTest::newRow("relative map ignored") << "COM1"
                                          << "[COMM]\r\nCOM1=ttyUSB0\r\n"
                                          << "/dev/ttyS0";
}

void TestTMyComport::portNames() {
    QFETCH(QString, name);
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QCOMPARE(ResolvePortName(name, IniFile::parse(ini.toUtf8())), expected);
}

// Three blocks of 3, 6 and 5 bytes make up the 14 read from the master.
void TestTMyComport::blocksSentWholeInOrderWithPauseBetween() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    QVERIFY(port.OpenPort());
    // writeIdle is spied before the writes, so the final check accepts a signal already caught or
    // else waits for one.
    QSignalSpy idle(&port, &TMyComport::writeIdle);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(port.WriteData(QByteArray::fromHex("0102AB")));
    QVERIFY(port.WriteData(QByteArray("second")));
    QVERIFY(port.WriteData(QByteArray("third")));
    const QByteArray got = pty.receive(14);
    QCOMPARE(got, QByteArray::fromHex("0102AB") + "second" + "third");
    // The writer pauses after every block, so the third cannot leave before two pauses passed.
    // A loaded machine only makes this longer.
    QVERIFY2(elapsed.elapsed() >= 2 * TMyComport::kPostWriteGapMs,
             qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(idle.count() > 0 || idle.wait(5000));
    QCOMPARE(port.queuedBytes(), qsizetype(0));
}

// 5000 bytes is more than two pieces' worth, so delivery has to be split.
void TestTMyComport::receivedBytesInPiecesOfAtMost2048() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    QVERIFY(port.OpenPort());
    QSignalSpy received(&port, &TMyComport::OnReceiveData);
    QByteArray burst;
    // char(i * 7) gives varied bytes including zeros, so pieces may hold NUL and only their size
    // counts.
    for (int i = 0; i < 5000; ++i)
        burst.append(char(i * 7));
    QVERIFY(pty.send(burst));
    QByteArray got;
    QDeadlineTimer deadline(10000);
    // Collects pieces until the whole burst has arrived or 10 s have passed. A failed wait ends
    // the loop, and the size check then reports the shortfall.
    while (got.size() < burst.size() && !deadline.hasExpired()) {
        if (received.isEmpty() && !received.wait(int(deadline.remainingTime())))
            break;
        while (!received.isEmpty()) {
            const QByteArray piece = received.takeFirst().at(0).toByteArray();
            QVERIFY2(piece.size() <= TMyComport::kReadPiece,
                     qPrintable(QString::number(piece.size())));
            QVERIFY(!piece.isEmpty());
            // The handler may treat the buffer as a C string.
            QCOMPARE(piece.constData()[piece.size()], '\0');
            got += piece;
        }
    }
    QCOMPARE(got.size(), burst.size());
    QCOMPARE(got, burst);
}

// A second OpenPort on an open port fails and keeps the same descriptor. A second port object
// cannot open the slave while the first holds it, but can once it is closed.
void TestTMyComport::openIsExclusiveAndOnlyOnce() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    QVERIFY(port.OpenPort());
    const int fd = port.CommFileHandle();
    QVERIFY(!port.OpenPort());
    QCOMPARE(port.CommFileHandle(), fd);

    TMyComport other;
    other.CommPort = pty.slavePath();
    QVERIFY(!other.OpenPort());
    QVERIFY(!other.lastError().isEmpty());
    QVERIFY(!other.WriteData(QByteArray("x")));

    QVERIFY(port.WriteData(QByteArray("still mine")));
    QCOMPARE(pty.receive(10), QByteArray("still mine"));
    port.ClosePort();
    QVERIFY(other.OpenPort());
}

void TestTMyComport::portThatCannotOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing device") << "/dev/kavro-no-such-tty";
    QTest::newRow("UART that is not there") << "COM250";
    QTest::newRow("regular file is no port") << "REGULAR";
    QTest::newRow("unknown port name") << "PRN";
}

void TestTMyComport::portThatCannotOpen() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    // For the REGULAR row, the name becomes the path of a newly created plain file in the
    // temporary directory.
    if (name == QLatin1String("REGULAR")) {
        name = dir.filePath(QStringLiteral("notatty"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TMyComport port;
    port.CommPort = name;
    // A failed open leaves the port closed with handle -1 and a non-empty error, writes are
    // refused, and ClosePort can still be called.
    QVERIFY(!port.OpenPort());
    QVERIFY(!port.isOpen());
    QCOMPARE(port.CommFileHandle(), -1);
    QVERIFY(!port.lastError().isEmpty());
    QVERIFY(!port.WriteData(QByteArray("x")));
    port.ClosePort();
}

void TestTMyComport::lineSettingsApplyWhileOpenBaudAtNextOpen() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    port.ComPortBaudRate = 4800;
    // The baud set before opening is in effect: output speed B4800, no CSTOPB, no IXON.
    QVERIFY(port.OpenPort());
    termios t{};
    QCOMPARE(tcgetattr(port.CommFileHandle(), &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B4800));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(t.c_iflag & IXON, tcflag_t(0));

    // A pty keeps no parity or data bits (its driver forces 8N), so what the line shows here are
    // the stop bits and the flow control; the builder's table covers the rest.
    port.setComPortStopBits(TComPortStopBits::sb2BITS);
    port.setComPortSwHandshaking(TComPortSwHandshaking::shXONXOFF);
    // Changing the baud while open leaves the line at 4800 until the next open, which then shows
    // 19200 and keeps the two stop bits.
    port.ComPortBaudRate = 19200;
    QCOMPARE(tcgetattr(port.CommFileHandle(), &t), 0);
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    QCOMPARE(cfgetospeed(&t), speed_t(B4800));

    port.ClosePort();
    QVERIFY(port.OpenPort());
    QCOMPARE(tcgetattr(port.CommFileHandle(), &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
}

void TestTMyComport::xoffHoldsQueueCappedXonReleases() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    port.setComPortSwHandshaking(TComPortSwHandshaking::shXONXOFF);
    QVERIFY(port.OpenPort());
    QSignalSpy received(&port, &TMyComport::OnReceiveData);
    QSignalSpy errors(&port, &TMyComport::OnPortError);

    // The marker behind XOFF reaches the reader only after the line discipline took the XOFF.
    QVERIFY(pty.send(QByteArray("\x13M", 2)));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("M"));

    // The 60000 and 4000 byte blocks sit in the queue while output is held. A further 2000 bytes
    // would exceed the cap, so WriteData refuses it, emits one OnPortError naming 2000, and the
    // queue stays at 64000.
    const QByteArray held(60000, 'h');
    QVERIFY(port.WriteData(held));
    QVERIFY(port.WriteData(QByteArray(4000, 'i')));
    // Nothing leaves while the device said XOFF, so the next block would pass the cap.
    QVERIFY(!port.WriteData(QByteArray(2000, 'r')));
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("2000")));
    QCOMPARE(port.queuedBytes(), qsizetype(64000));

    // XON releases output. The master receives exactly the queued 64000 bytes in order, and after
    // that the refused block is accepted and sent.
    QVERIFY(pty.send(QByteArray("\x11", 1)));
    const QByteArray got = pty.receive(64000);
    QCOMPARE(got.size(), 64000);
    QCOMPARE(got, held + QByteArray(4000, 'i'));
    QVERIFY(port.WriteData(QByteArray(2000, 'r')));
    QCOMPARE(pty.receive(2000), QByteArray(2000, 'r'));
}

// ClosePort sends what is still queued, so all three blocks reach the master after close has
// returned.
void TestTMyComport::closeDrainsQueuedBlocks() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    QVERIFY(port.OpenPort());
    QVERIFY(port.WriteData(QByteArray("open")));
    QVERIFY(port.WriteData(QByteArray("then")));
    QVERIFY(port.WriteData(QByteArray("close")));
    port.ClosePort();
    QVERIFY(!port.isOpen());
    QCOMPARE(pty.receive(13, 2000), QByteArray("openthenclose"));
}

// XOFF holds the writer. ClosePort still returns after a bounded drain, leaving the port closed
// with writes refused, and OpenPort succeeds at once.
void TestTMyComport::closeWakesWriterHeldByFlowControl() {
    Pty pty;
    QVERIFY(pty.ok());
    TMyComport port;
    port.CommPort = pty.slavePath();
    port.setComPortSwHandshaking(TComPortSwHandshaking::shXONXOFF);
    QVERIFY(port.OpenPort());
    QSignalSpy received(&port, &TMyComport::OnReceiveData);
    QVERIFY(pty.send(QByteArray("\x13M", 2)));
    QVERIFY(received.wait(5000));
    QVERIFY(port.WriteData(QByteArray(100, 'x')));
    // The writer waits in poll for room that never comes; the close must still end it (after
    // the bounded drain) rather than hang.
    port.ClosePort();
    QVERIFY(!port.isOpen());
    QVERIFY(!port.WriteData(QByteArray("x")));
    // The port can be opened again at once.
    QVERIFY(port.OpenPort());
}

// The port opens a symlink, so a second pty can take over the same name. rename replaces the link
// atomically, so the name never points nowhere.
void TestTMyComport::hangUpReportedOnceAndReopened() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyDevice"));
    // Removes any leftover .new link, creates the new one beside the old, then renames it over the
    // old.
    auto pointLinkAt = [&](const QString& target) {
        const QString tmp = link + QStringLiteral(".new");
        QFile::remove(tmp);
        return QFile::link(target, tmp) && ::rename(qPrintable(tmp), qPrintable(link)) == 0;
    };
    auto first = std::make_unique<Pty>();
    QVERIFY(first->ok());
    QVERIFY(pointLinkAt(first->slavePath()));

    TMyComport port;
    port.CommPort = link;
    QVERIFY(port.OpenPort());
    QSignalSpy lost(&port, &TMyComport::portLost);
    QSignalSpy reopened(&port, &TMyComport::portReopened);
    QSignalSpy errors(&port, &TMyComport::OnPortError);

    // Closing the master hangs up the slave, after which portLost must fire and the port be
    // closed.
    first->closeMaster();
    QVERIFY(lost.wait(5000));
    QVERIFY(!port.isOpen());
    // The writer is gone with the line: a block is refused, not reported as queued.
    QVERIFY(!port.WriteData(QByteArray("lost")));

    // The adapter comes back under the same name; the retries (which fail until then) find it.
    Pty second;
    QVERIFY(second.ok());
    QVERIFY(pointLinkAt(second.slavePath()));
    // The port's retries reopen through the link once it points at the second pty. lost stays at
    // 1, and exactly one error line contains "断开".
    QVERIFY(reopened.wait(10000));
    QCOMPARE(lost.count(), 1);
    int lostLines = 0;
    for (const QList<QVariant>& e : errors)
        lostLines += e.at(0).toString().contains(QStringLiteral("断开")) ? 1 : 0;
    QCOMPARE(lostLines, 1);
    QVERIFY(port.isOpen());
    QVERIFY(port.WriteData(QByteArray("back")));
    QCOMPARE(second.receive(4), QByteArray("back"));
}

QTEST_GUILESS_MAIN(TestTMyComport)
#include "test_tmycomport.moc"
