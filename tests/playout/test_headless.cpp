#include "audio/audiotestutil.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "common/textcodec.h"
#include "playout/kavroprocess.h"
#include "playout/stationfixture.h"
#include "serial/ptyfixture.h"
#include "serial/serialdevicetable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cmath>

using namespace kavro;

namespace {
QString readGbk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
}

// One line of an operation log: "HH:mm:ss.zzz:text".
struct LogLine {
    QTime at;
    QString text;
};
QList<LogLine> logLines(const QString& path) {
    QList<LogLine> out;
    for (const QString& line : readGbk(path).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << LogLine{QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")), line};
    return out;
}
QList<LogLine> find(const QList<LogLine>& lines, const QString& text) {
    QList<LogLine> out;
    for (const LogLine& l : lines)
        if (l.text.contains(text))
            out << l;
    return out;
}
}  // namespace

class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    void startsLoadsByLoadTimeAndShutsDownInOrder() {
        test::StationFixture st;
        st.set("LoadSet", "LoadTime", "06:00:00");
        st.set("SHUTDOWN", "chkRcdToFile", "YES");
        st.set("SHUTDOWN", "AutoLoadJM", "YES");
        // Without a screen nobody can log in: the password check at start must not hold the run.
        st.set("SHUTDOWN", "chkNeedPassWord", "YES");
        st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2"});
        st.writeSchedule("星期二.W01");
        st.writeSchedule("星期三.W01");
        const QString out = st.file("aircheck");

        QProcess p;
        test::StartKavro(p, st.path(),
                         {"--aircheck", out, "--clock", "2026-05-06 05:59:50", "--speed", "20",
                          "--run-for", "40"});
        QVERIFY(p.waitForFinished(240000));
        const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        const QStringList his = readGbk(st.file("his.txt")).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(his.first().endsWith(QStringLiteral("  正在启动播出系统...")));
        QVERIFY(his.last().endsWith(QStringLiteral("  播出机启动完成!")));

        // The program runs on a simulated clock that keeps going in real time, so how much clock
        // time start-up and each tick take depends on how busy the machine is. The checks below
        // judge the run by its own records (what was loaded when, and in which day's log),
        // never by where a busy machine let the clock get to.
        const QList<LogLine> before = logLines(st.file("操作记录/2026-05-05.TXT"));
        const QList<LogLine> after = logLines(st.file("操作记录/2026-05-06.TXT"));
        const QTime loadTime(6, 0);
        const QString tuesdayTable =
            QStringLiteral("01频道装入节目表:") + st.file("Data/星期二.W01");
        const QString wednesdayTable =
            QStringLiteral("01频道装入节目表:") + st.file("Data/星期三.W01");
        const QList<LogLine> tuesdayLoads = find(before + after, tuesdayTable);
        const QList<LogLine> wednesdayLoads = find(before + after, wednesdayTable);
        // Wednesday's programme day begins at LoadTime, never earlier.
        QVERIFY(!wednesdayLoads.isEmpty());
        QVERIFY2(wednesdayLoads.first().at >= loadTime, qPrintable(wednesdayLoads.first().text));
        const LogLine exit = find(after, QStringLiteral(":正常退出播出系统!")).value(0);
        QVERIFY(exit.at.isValid());
        QVERIFY(after.last().text.endsWith(QStringLiteral(":") + QString(27, '*')));
        const LogLine started = find(before + after, QStringLiteral(":播出机启动完成!")).value(0);
        QVERIFY(started.at.isValid());
        if (started.at < loadTime) {
            // Started before LoadTime (as on any machine not loaded to a standstill): Wednesday
            // morning still plays Tuesday's programme day, in Tuesday's log, until the boundary
            // switches to Wednesday's, whose log has the rest.
            QCOMPARE(tuesdayLoads.size(), 1);
            QVERIFY(tuesdayLoads.first().at < loadTime);
            QCOMPARE(find(before, tuesdayTable).size(), 1);
            QCOMPARE(find(after, wednesdayTable).size(), wednesdayLoads.size());
            QVERIFY(!find(before, QStringLiteral(":播出机启动完成!")).isEmpty());
            QVERIFY(!find(after, QStringLiteral("节目日变更为2026-05-06")).isEmpty());
            QVERIFY2(stdoutText.indexOf(wednesdayTable) > stdoutText.indexOf(tuesdayTable),
                     qPrintable(stdoutText));
        } else {
            // Start-up itself ran past LoadTime: whatever it loaded first, Wednesday's table is
            // the last word and Tuesday's never follows it.
            qInfo("start-up finished at %s, after LoadTime", qPrintable(started.text));
            for (const LogLine& t : tuesdayLoads)
                QVERIFY(t.at <= wednesdayLoads.last().at);
        }
        QVERIFY(stdoutText.contains(QStringLiteral("播出记录文件:") +
                                    st.file("Played/2026-05-06.His")));

        // The run lasted at least the 40 clock seconds asked for, which beat the default longest
        // run of 30, and no longer than the records show from the clock's start to the exit.
        const int run = ReadIniString(st.ini(), "SHUTDOWN", "MaxRunTime").toInt();
        const int recorded = int(std::ceil(QTime(5, 59, 50).msecsTo(exit.at) / 1000.0));
        QVERIFY2(run >= 40 && run <= recorded,
                 qPrintable(QStringLiteral("%1 of at most %2").arg(run).arg(recorded)));

        // The two bound channels recorded their devices at the clock's pace (16-bit stereo at
        // 44100 Hz) from set-up to shutdown: at least from the end of start-up to the exit, and
        // not more than from the clock's start to the exit, plus a margin for the shutdown
        // that follows the exit record (10 clock seconds: half a real second at speed 20).
        // Unbound devices recorded nothing.
        const qint64 bytesPerSecond = 44100 * 4;
        const qint64 least = started.at.msecsTo(exit.at) * bytesPerSecond / 1000;
        const qint64 most = (QTime(5, 59, 50).msecsTo(exit.at) + 10000) * bytesPerSecond / 1000;
        for (const char* name : {"device-01.wav", "device-02.wav"}) {
            const qint64 bytes = QFileInfo(QDir(out).filePath(name)).size() - 44;
            QVERIFY2(bytes >= least && bytes <= most,
                     qPrintable(QStringLiteral("%1: %2 bytes, expected %3..%4")
                                    .arg(name)
                                    .arg(bytes)
                                    .arg(least)
                                    .arg(most)));
        }
        QVERIFY(!QFileInfo::exists(QDir(out).filePath("device-03.wav")));
    }

    // A rehearsal of the station's wiring: the page's port COM3 is mapped in [COMM] to a pty the
    // test holds as the "device". At 10:00:00 a device entry opens device 1 (A1, then its
    // follow-up B1) and its after-play text closes device 2 (C2); a two-second file at 10:00:05
    // closes device 1 (C1, and the follow-up again) when it ends.
    void deviceEntriesSwitchAPtyDeviceInARehearsal() {
        test::Pty pty;
        QVERIFY(pty.ok());
        test::StationFixture st;
        st.set("LoadSet", "LoadTime", "06:00:00");
        st.set("SHUTDOWN", "chkRcdToFile", "YES");
        st.set("SHUTDOWN", "spFadeOut", "0");
        st.set("SHUTDOWN", "spFadeIn", "0");
        st.set("START", "chkPlayFree", "NO");
        st.set("START", "ComDevFn", QStringLiteral("设备.SWT"));
        st.set("COMM", "COMM1", QStringLiteral("COM3"));
        st.set("COMM", "COM3", pty.slavePath());
        st.setDevices({"(01)虚拟声卡1"});

        SerialDeviceTable devices;
        devices.setDeviceCount(2);
        devices.setCell(kSwtColOpen, 1, QStringLiteral("A1"));
        devices.setCell(kSwtColCommand2, 1, QStringLiteral("B1"));
        devices.setCell(kSwtColClose, 1, QStringLiteral("C1"));
        devices.setCell(kSwtColClose, 2, QStringLiteral("C2"));
        devices.save(st.file(QStringLiteral("设备.SWT")));

        QDir(st.path()).mkpath(QStringLiteral("音乐"));
        const QString tone = QStringLiteral("音乐/tone.wav");
        const QString toneError = test::makeTone(st.file(tone), 440, 2.0, 0.5);
        QVERIFY2(toneError.isEmpty(), qPrintable(toneError));
        GridTable g(14, 3);
        g.setCell(kColType, 1, kTypeDevice);
        g.setCell(kColFile, 1, QStringLiteral("1"));
        g.setCell(kColStartTime, 1, QStringLiteral("10:00:00"));
        g.setCell(kColOnOff, 1, QStringLiteral("开启"));
        g.setCell(kColRemark, 1, QStringLiteral("发射机"));
        g.setCell(kColAfterPlay, 1, QStringLiteral("2,关闭"));
        g.setCell(kColType, 2, kTypeTimedFile);
        g.setCell(kColFile, 2, tone);
        g.setCell(kColStartTime, 2, QStringLiteral("10:00:05"));
        g.setCell(kColLength, 2, QStringLiteral("00:00:02"));
        g.setCell(kColMode, 2, QStringLiteral("立体声"));
        g.setCell(kColAfterPlay, 2, QStringLiteral("1,关闭"));
        for (int r = 1; r <= 2; ++r) {
            g.setCell(0, r, QStringLiteral("%1").arg(r, 4));
            g.setCell(kColEstStart, r, g.cell(kColStartTime, r));
        }
        const QString schedule = st.file(QStringLiteral("Data/节目表.W01"));
        SaveGridToIni(schedule, QStringLiteral("节目内容"), g);
        WriteIniString(schedule, QStringLiteral("编辑"), QStringLiteral("审核人员"),
                       QStringLiteral("审核员"));

        QProcess p;
        test::StartKavro(p, st.path(),
                         {"--clock", "2026-05-06 09:59:30", "--speed", "10", "--run-for", "50"});
        // The device is read while the program runs: once it closes the port the pty hangs up.
        QByteArray bytes;
        while (!p.waitForFinished(50))
            bytes += pty.receive(5, 50);
        bytes += pty.receive(5, 0);
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));

        const QList<LogLine> log = logLines(st.file("操作记录/2026-05-06.TXT"));
        const LogLine started = find(log, QStringLiteral(":播出机启动完成!")).value(0);
        QVERIFY(started.at.isValid());
        // A restart never goes back to a device entry that is past, so a start-up that ran past
        // 10:00:00 would leave nothing to check.
        QVERIFY2(started.at < QTime(10, 0), qPrintable(started.text));

        // Every command reached the device, in the order the schedule switched them.
        QCOMPARE(bytes.toHex(), QByteArray("a1b1c2c1b1"));

        QVERIFY(find(log, QStringLiteral("(未发送)")).isEmpty());
        const QList<LogLine> entry = find(log, QStringLiteral("开启/关闭设备:发送指令：A1  B1"));
        const QList<LogLine> switched = find(log, QStringLiteral("定时启动设备[1] 【发射机】开启"));
        const QList<LogLine> closed2 = find(log, QStringLiteral("开启/关闭设备:发送指令：C2"));
        const QList<LogLine> fileEnd = find(log, QStringLiteral("文件播放结束，关闭播放:tone.wav"));
        const QList<LogLine> closed1 = find(log, QStringLiteral("开启/关闭设备:发送指令：C1  B1"));
        for (const QList<LogLine>* l : {&entry, &switched, &closed2, &fileEnd, &closed1})
            QCOMPARE(l->size(), 1);
        QVERIFY2(entry[0].at >= QTime(10, 0), qPrintable(entry[0].text));
        QVERIFY(switched[0].at >= entry[0].at);
        QVERIFY(closed2[0].at >= entry[0].at);
        QVERIFY2(fileEnd[0].at >= QTime(10, 0, 7), qPrintable(fileEnd[0].text));
        QVERIFY(closed1[0].at >= fileEnd[0].at);

        // The history has the switch, at its second, with the row's 开/闭 cell as the action.
        const QStringList his = readGbk(st.file("Played/2026-05-06.His")).split("\r\n");
        QStringList deviceRecords;
        for (const QString& line : his)
            if (line.contains(QStringLiteral("定时启动设备")))
                deviceRecords << line;
        QCOMPARE(deviceRecords.size(), 1);
        const QStringList fields = deviceRecords[0].split(QStringLiteral("^^"));
        QCOMPARE(fields.value(1), QStringLiteral("1"));
        QCOMPARE(fields.value(2), QStringLiteral("定时启动设备[1] 【发射机】"));
        QCOMPARE(fields.value(3), QStringLiteral("2026-05-06"));
        QVERIFY2(QTime::fromString(fields.value(4), QStringLiteral("HH:mm:ss")) >= QTime(10, 0),
                 qPrintable(deviceRecords[0]));
        QCOMPARE(fields.value(5), QStringLiteral("开启"));
    }

    void tooFewDevicesEndsWithAClearMessage() {
        test::StationFixture st;
        QProcess p;
        p.setProgram(test::KavroBinary());
        p.setArguments({"--home", st.path(), "--headless", "--virtual-devices", "1"});
        p.start();
        QVERIFY(p.waitForFinished(120000));
        QVERIFY(p.exitCode() != 0);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("--virtual-devices") && err.contains("VirtualDevices"),
                 qPrintable(err));
    }

    void badStationInputStillStarts() {
        test::StationFixture st;
        const QString home = st.file("garbled");
        QDir().mkpath(home + "/Data");
        QFile ini(home + "/Kavro.INI");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("garbage line\r\n[[[\r\n=novalue\r\n[Audio]\r\nVirtualDevices=3\r\n");
        ini.close();
        QFile season(home + "/换季时间.TXT");
        QVERIFY(season.open(QIODevice::WriteOnly));
        season.write(toGbk("春季^^99-99^^^^\r\n夏季^^xx"));  // impossible and cut off
        season.close();
        QProcess p;
        p.setProgram(test::KavroBinary());
        p.setArguments({"--home", home, "--headless", "--run-for", "0"});
        p.start();
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);  // three virtual devices from [Audio] VirtualDevices

        QProcess fresh;
        fresh.setProgram(test::KavroBinary());
        fresh.setArguments({"--home", st.file("missing"), "--headless", "--virtual-devices", "2",
                            "--run-for", "0"});
        fresh.start();
        QVERIFY(fresh.waitForFinished(120000));
        QCOMPARE(fresh.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(fresh.readAllStandardError()).contains(st.file("missing")));
        QVERIFY(QFileInfo(st.file("missing/Data")).isDir());
    }

    void commandLineErrorsAreReported() {
        QProcess p;
        p.setProgram(test::KavroBinary());
        p.setArguments({"--headless", "--clock", "yesterday"});
        p.start();
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 64);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains("--clock"));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"
