#include "common/inifile.h"
#include "common/textcodec.h"
#include "playout/kavroprocess.h"
#include "playout/stationfixture.h"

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
