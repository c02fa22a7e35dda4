// The statistics program's command line: arguments, exit codes and the last line, run as the
// real program on a station folder.

#include "historyfixtures.h"
#include "stats/statscli.h"

#include <QProcess>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// Outcome of one run of the program: exitCode stays -1 when the process does not finish within the
// wait, and becomes -2 when it ends abnormally instead of exiting normally.
struct Run {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Starts the program under the folder named by KAVRO_BIN_DIR and blocks for up to 60000 ms. On
// success it collects standard output as lines and standard error as one string.
Run tallyra(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The display variables are removed so that the child runs without a graphical session, as it
    // would on a server.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("KAVRO_BIN_DIR") + QStringLiteral("/Tallyra"), args);
    Run r;
    // On timeout the empty Run is returned with exitCode -1, so any comparison against a real exit
    // code fails.
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // SkipEmptyParts drops the empty piece after the trailing newline, so out.last() is the last
    // printed line.
    r.out =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

class TestStatsCli : public QObject {
    Q_OBJECT

private slots:
    // Each row is an argument list that the parser and the built program must both reject.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no --to") << QStringList{"--from", "2026-05-01"};
        // 2026-02-30 has the right shape but is not a real day, so it must fail as a date and not
        // just as a pattern.
        QTest::newRow("not a date") << QStringList{"--from", "2026-02-30", "--to", "2026-05-01"};
        QTest::newRow("date without dashes")
            << QStringList{"--from", "20260501", "--to", "2026-05-01"};
        QTest::newRow("unknown operator")
            << QStringList{"--from", "2026-05-01", "--to", "2026-05-01", "--channel", "==", "1"};
        QTest::newRow("operator without value")
            << QStringList{"--from", "2026-05-01", "--to", "2026-05-01", "--file", "包含"};
        QTest::newRow("bad time") << QStringList{"--from",     "2026-05-01",  "--to",
                                                 "2026-05-01", "--time-from", "7:00"};
        QTest::newRow("unknown export format")
            << QStringList{"--from", "2026-05-01", "--to", "2026-05-01", "--export", "a.xls"};
        QTest::newRow("unknown argument")
            << QStringList{"--from", "2026-05-01", "--to", "2026-05-01", "-x"};
    }
    // The parser is checked in-process first, including that it gives a message. The same list
    // then goes to the real program, so parser and program must agree on kExitBadArguments.
    void badArguments() {
        QFETCH(QStringList, args);
        StatsCommand c;
        QString error;
        QVERIFY(!ParseStatsCommand(args, &c, &error));
        QVERIFY(!error.isEmpty());
        const Run r = tallyra(args);
        QCOMPARE(r.exitCode, kExitBadArguments);
    }

    void parsesEveryOption() {
        StatsCommand c;
        QString error;
        QVERIFY2(ParseStatsCommand(
                     {"--home",    "/s",    "--from",      "2026-05-01", "--to",      "2026-05-31",
                      "--channel", ">=",    "2",           "--file",     "包含",      " 新闻 ",
                      "--action",  "报时",  "--time-from", "06:00:00",   "--time-to", "24:30:00",
                      "--export",  "a.pdf", "--export",    "b.xlsx"},
                     &c, &error),
                 qPrintable(error));
        QCOMPARE(c.home, QStringLiteral("/s"));
        QCOMPARE(c.query.from, QDate(2026, 5, 1));
        QCOMPARE(c.query.to, QDate(2026, 5, 31));
        QCOMPARE(c.query.channelOp, CompareOp::GreaterEqual);
        QCOMPARE(c.query.channel, QStringLiteral("2"));
        QCOMPARE(c.query.fileOp, CompareOp::Contains);
        // The file value was given with surrounding spaces and comes back trimmed.
        QCOMPARE(c.query.file, QStringLiteral("新闻"));
        QCOMPARE(c.query.action, QStringLiteral("报时"));
        QCOMPARE(c.query.timeFrom, QStringLiteral("06:00:00"));
        // 24:30:00 is accepted as given, so the time range may run past midnight.
        QCOMPARE(c.query.timeTo, QStringLiteral("24:30:00"));
        // A repeated --export adds each path in order instead of replacing the earlier one.
        QCOMPARE(c.exportPaths, (QStringList{"a.pdf", "b.xlsx"}));
    }

    void runsTheQuery() {
        HistoryStation st;
        st.writeDay(
            QStringLiteral("2026-05-01"),
            {{"1", "早间新闻.mp3", "07:00:00", "开始播出"}, {"2", "b.mp3", "07:00:01", "开始播出"}},
            QStringLiteral(".his"));
        // The filter channel = 1 keeps only the first of the two records written for that day.
        Run r = tallyra({"--home", st.path(), "--from", "2026-05-01", "--to", "2026-05-01",
                         "--channel", "=", "1"});
        QCOMPARE(r.exitCode, kExitOk);
        // Each record line begins with a right-padded index, followed by the channel, the file,
        // the day, the time and the action, separated by tabs.
        QCOMPARE(r.out.value(0),
                 QStringLiteral("   1\t1\t早间新闻.mp3\t2026-05-01\t07:00:00\t开始播出"));
        QCOMPARE(r.out.last(), QStringLiteral("统计完毕！共有记录[1]条"));

        // A range with no history files prints only the not-found line and still exits kExitOk.
        r = tallyra({"--home", st.path(), "--from", "2026-05-02", "--to", "2026-05-09"});
        QCOMPARE(r.exitCode, kExitOk);
        QCOMPARE(r.out, QStringList{"没有找到相应记录！"});

        const QString csv = st.path() + QStringLiteral("/out.csv");
        r = tallyra({"--home", st.path(), "--from", "2026-05-01", "--to", "2026-05-01", "--file",
                     "包含", "新闻", "--export", csv});
        QCOMPARE(r.exitCode, kExitOk);
        QCOMPARE(r.out.last(), QStringLiteral("统计完毕！共有记录[1]条"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The CSV written by --export begins with the same three-byte prefix that the exporter
        // puts first.
        QVERIFY(f.readAll().startsWith("\xEF\xBB\xBF"));

        // Without a filter both records match, and the count line is still printed. Only the
        // failed export to a missing folder turns the exit code into kExitFailed.
        r = tallyra({"--home", st.path(), "--from", "2026-05-01", "--to", "2026-05-01", "--export",
                     st.path() + QStringLiteral("/no/such/folder/a.xlsx")});
        QCOMPARE(r.exitCode, kExitFailed);
        QCOMPARE(r.out.last(), QStringLiteral("统计完毕！共有记录[2]条"));

        // --help and --version need no --from or --to and exit kExitOk.
        r = tallyra({"--help"});
        QCOMPARE(r.exitCode, kExitOk);
        QVERIFY(r.out.join(QLatin1Char('\n')).contains(QStringLiteral("--export")));
        r = tallyra({"--version"});
        QCOMPARE(r.exitCode, kExitOk);
        QVERIFY(r.out.value(0).startsWith(QStringLiteral("Tallyra ")));
    }
};

QTEST_GUILESS_MAIN(TestStatsCli)
#include "test_statscli.moc"
