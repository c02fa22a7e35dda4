#include "common/inifile.h"
#include "common/textcodec.h"
#include "playout/kavroprocess.h"
#include "playout/stationfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace kavro;

namespace {
QString readGbk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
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
        QVERIFY(p.waitForFinished(60000));
        const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        // 05:59:50 is before LoadTime: Wednesday morning still plays Tuesday's programme day,
        // until the boundary switches to Wednesday's.
        const QString tuesday = QStringLiteral("01频道装入节目表:") + st.file("Data/星期二.W01");
        const QString wednesday = QStringLiteral("01频道装入节目表:") + st.file("Data/星期三.W01");
        QVERIFY2(stdoutText.contains(tuesday), qPrintable(stdoutText));
        QVERIFY2(stdoutText.indexOf(wednesday) > stdoutText.indexOf(tuesday),
                 qPrintable(stdoutText));
        QVERIFY(stdoutText.contains(QStringLiteral("播出记录文件:") +
                                    st.file("Played/2026-05-06.His")));

        const QStringList his = readGbk(st.file("his.txt")).split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(his.first().endsWith(QStringLiteral("  正在启动播出系统...")));
        // Start-up runs a little clock time at speed 20 (more on a busy machine); it still ends
        // before LoadTime.
        QVERIFY2(his.last().startsWith(QStringLiteral("05:59:5")) &&
                     his.last().endsWith(QStringLiteral("  播出机启动完成!")),
                 qPrintable(his.last()));

        // The log files follow the programme day: start-up in Tuesday's, the exit in Wednesday's.
        const QString before = readGbk(st.file("操作记录/2026-05-05.TXT"));
        QVERIFY(before.contains(QStringLiteral(":播出机启动完成!")));
        QVERIFY(!before.contains(wednesday));
        const QString after = readGbk(st.file("操作记录/2026-05-06.TXT"));
        QVERIFY(after.contains(QStringLiteral("06:00:00.")));
        QVERIFY(after.contains(wednesday));
        QVERIFY(after.contains(QStringLiteral(":正常退出播出系统!\r\n")));
        QVERIFY(after.contains(QStringLiteral(":") + QString(27, '*') + QStringLiteral("\r\n")));
        // The run of 40 clock seconds beat the default longest run of 30.
        QCOMPARE(ReadIniString(st.ini(), "SHUTDOWN", "MaxRunTime").toInt(), 40);

        // The two bound channels recorded their devices from set-up to shutdown: about the
        // 40 clock seconds of the run (16-bit stereo at 44100 Hz); unbound devices recorded
        // nothing.
        for (const char* name : {"device-01.wav", "device-02.wav"}) {
            const qint64 bytes = QFileInfo(QDir(out).filePath(name)).size() - 44;
            QVERIFY2(bytes > 35 * 44100 * 4 && bytes < 45 * 44100 * 4,
                     qPrintable(QStringLiteral("%1: %2 bytes").arg(name).arg(bytes)));
        }
        QVERIFY(!QFileInfo::exists(QDir(out).filePath("device-03.wav")));
    }

    void tooFewDevicesEndsWithAClearMessage() {
        test::StationFixture st;
        QProcess p;
        p.setProgram(test::KavroBinary());
        p.setArguments({"--home", st.path(), "--headless", "--virtual-devices", "1"});
        p.start();
        QVERIFY(p.waitForFinished(20000));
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
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);  // three virtual devices from [Audio] VirtualDevices

        QProcess fresh;
        fresh.setProgram(test::KavroBinary());
        fresh.setArguments({"--home", st.file("missing"), "--headless", "--virtual-devices", "2",
                            "--run-for", "0"});
        fresh.start();
        QVERIFY(fresh.waitForFinished(20000));
        QCOMPARE(fresh.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(fresh.readAllStandardError()).contains(st.file("missing")));
        QVERIFY(QFileInfo(st.file("missing/Data")).isDir());
    }

    void commandLineErrorsAreReported() {
        QProcess p;
        p.setProgram(test::KavroBinary());
        p.setArguments({"--headless", "--clock", "yesterday"});
        p.start();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 64);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains("--clock"));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"
