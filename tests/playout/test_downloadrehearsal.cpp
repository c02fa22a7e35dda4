// A remote station's rehearsal: the headless playout program, at its download time, starts the
// built downloader, which fetches channel 3 from a real FTP server, tells the playout program to
// reload it and ends; the playout program reloads the channel from the fetched schedule.

#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/ftpserverfixture.h"
#include "playout/kavroprocess.h"
#include "playout/stationfixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace kavro;

class TestDownloadRehearsal : public QObject {
    Q_OBJECT
private slots:
    // Builds channel 3's remote tree on the FTP server, points the station at it, runs the playout
    // program from a clock 15 seconds before the 12:01:00 download time, and judges the run by its
    // standard output and the reloaded schedule.
    void timedDownloadReloadsTheChannel() {
        FtpServerFixture server(QFINDTESTDATA("../downloader/ftpserver.py"));
        QVERIFY(server.ok());
        const QString chl = server.root() + QStringLiteral("/台/03频道");
        WriteFile(chl + QStringLiteral("/节目广告时段表3.jgs"), "slots\r\n");
        WriteFile(chl + QStringLiteral("/节目广告3.jgg"), "\r\n");
        // Column 0 holds the row number right-aligned to four characters; row 1 is the only entry.
        GridTable grid(14, 2);
        grid.setCell(0, 1, QStringLiteral("   1"));
        grid.setCell(kColType, 1, kTypeSeqFile);
        grid.setCell(kColFile, 1, QStringLiteral("D:\\节目\\新闻.mp3"));
        grid.setCell(kColLength, 1, QStringLiteral("00:03:00"));
        IniFile schedule;
        SaveGridToIni(schedule, QStringLiteral("节目内容"), grid);
        schedule.setValue(QStringLiteral("编辑"), QStringLiteral("审核人员"),
                          QStringLiteral("审核员"));
        WriteFile(chl + QStringLiteral("/星期三.W03"), schedule.toBytes());
        WriteFile(chl + QStringLiteral("/播出文件/新闻.mp3"), "news");

        test::StationFixture st;
        st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2", "(03)虚拟声卡3"});
        st.set("START", "chkEanbleFTP", "YES");
        st.set("START", "chkAutoDownToday", "YES");
        st.set("START", "edTodayTime", "12:01:00");
        st.set("START", "chkDownChl", "001");
        st.set("START", "chkOverExit", "YES");
        WriteFernlowSettings(st.file(QStringLiteral("Fernlow.INI")), server.port(),
                             QStringLiteral("/台"));

        QProcess p;
        // --run-for 300 bounds the clock run; the wait loop below usually ends it sooner by
        // terminate().
        test::StartKavro(p, st.path(), {"--clock", "2026-05-06 12:00:45", "--run-for", "300"});
        QByteArray out;
        QVERIFY2(test::WaitForStarted(p, out), out.constData());
        const QByteArray reloaded = QStringLiteral("开始重新加载单个节目表：频道3").toUtf8();
        const QByteArray ended = QStringLiteral("下载程序已结束 退出码0").toUtf8();
        QElapsedTimer t;
        t.start();
        // Polls stdout in 200 ms waits until both the reload and the downloader's clean exit are
        // seen, 120 real seconds pass, or the process stops on its own.
        while (!(out.contains(reloaded) && out.contains(ended)) && t.elapsed() < 120000 &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        p.terminate();
        // Output that arrives between the last poll and the exit is read after the wait, so the
        // checks below see all of it.
        QVERIFY(p.waitForFinished(30000));
        out += p.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        QVERIFY2(out.contains(QStringLiteral(" 启动节目下载程序").toUtf8()), qPrintable(text));
        QVERIFY2(out.contains(reloaded), qPrintable(text));
        QVERIFY2(out.contains(ended), qPrintable(text));

        GridTable rows(14, 2);
        LoadGridFromIni(st.file(QStringLiteral("Data/星期三.W03")), QStringLiteral("节目内容"),
                        rows);
        QCOMPARE(rows.cell(kColFile, 1),
                 st.file(QStringLiteral("播出文件/03频道/播出文件/新闻.mp3")));
        // The bytes are the ones written on the server, so the file was fetched, not just renamed
        // in the table.
        QCOMPARE(ReadFile(rows.cell(kColFile, 1)), QByteArray("news"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadRehearsal)
#include "test_downloadrehearsal.moc"
