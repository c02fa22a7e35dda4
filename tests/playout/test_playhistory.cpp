// The play history and the operation log: which day's file a record goes to, the numbering of
// the view, what chkRcdOper and chkRcdToFile let through, the operation list's limit, files that
// cannot be written, and writers killed in the middle of a record.
//
// Run with KAVRO_KILL_ROUNDS=1000 for the long reliability run (default 100 rounds).

#include "common/atomicfile.h"
#include "common/gridfiles.h"
#include "playout/historystation.h"
#include "playout/playhistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace kavro;

namespace {

const QDate kWriterDay(2026, 5, 6);

// What the writer child records as row n: channel and item follow from the number, so a line
// found in the file can be checked byte for byte (only date and time are free).
int writerChannel(int row) {
    return row % 8 + 1;
}
QString writerItem(int row) {
    // Every eighth record is long enough to span pages, so a kill can cut it inside its write.
    return row % 8 == 7 ? QString(4000, QChar(0x957F)) : QStringLiteral("音乐/第%1首.mp3").arg(row);
}

// The writer child: appends records to the day's history like a playout program, for ever.
int runHistoryWriter(const QString& stationDir) {
    WallClock clock;
    PlayHistory h(clock, stationDir);
    h.setDate(kWriterDay);
    h.setSyncToDisk(!qEnvironmentVariableIsSet("KAVRO_HISTORY_NOSYNC"));
    h.load();
    for (;;) {
        const GridTable& v = h.view();
        const int row = v.rowIsEmpty(v.rowCount() - 1) ? v.rowCount() - 1 : v.rowCount();
        if (!h.RecordHistory(writerChannel(row), writerItem(row), kActionStart))
            return 1;
    }
}

// The bytes of record `row` with '#' where a digit of date or time goes.
QByteArray recordTemplate(int row) {
    return toGbk(QStringLiteral("%1^^%2^^%3^^####-##-##^^##:##:##^^开始播出^^")
                     .arg(row, 4)
                     .arg(writerChannel(row))
                     .arg(writerItem(row)));
}

// 1: the line is record `row`; 0: it is a proper prefix of it (a cut-off record); -1: neither.
int matchRecord(const QByteArray& line, int row) {
    const QByteArray t = recordTemplate(row);
    if (line.size() > t.size())
        return -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool ok = t[i] == '#' ? (line[i] >= '0' && line[i] <= '9') : line[i] == t[i];
        if (!ok)
            return -1;
    }
    return line.size() == t.size() ? 1 : 0;
}

struct FileCheck {
    int whole = 0;
    int cut = 0;           // cut-off records followed by further lines
    bool cutTail = false;  // the file ends in a cut-off record
    QString error;
};

// Every line must be record n (n = its line number) or a cut-off start of it; only the last line
// may lack its line end.
FileCheck checkWriterFile(const QByteArray& bytes) {
    FileCheck r;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const bool last = i == lines.size() - 1;
        if (last && line.isEmpty())
            break;
        if (!last && !line.endsWith('\r')) {
            r.error = QStringLiteral("line %1 ends in a bare LF").arg(i + 1);
            return r;
        }
        if (!last)
            line.chop(1);
        else if (line.endsWith('\r'))
            line.chop(1);  // cut between CR and LF: the next append adds the LF
        const int m = matchRecord(line, static_cast<int>(i) + 1);
        if (m < 0) {
            r.error = QStringLiteral("line %1 is not record %1: %2")
                          .arg(i + 1)
                          .arg(fromGbk(line.left(80)));
            return r;
        }
        // A whole record that lost (part of) its line end counts as whole: the next record
        // supplies the line end first.
        if (m == 1)
            ++r.whole;
        else if (!last)
            ++r.cut;
        else
            r.cutTail = true;
    }
    return r;
}

}  // namespace

class TestPlayHistory : public QObject {
    Q_OBJECT
private slots:
    void recordGoesToTheProgrammeDaysFile_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("recordAt");  // reached by setting the clock
        QTest::addColumn<QString>("loadTime");
        QTest::addColumn<bool>("autoLoad");
        QTest::addColumn<QString>("file");
        const QDate may1(2014, 5, 1), may2(2014, 5, 2);
        QTest::newRow("03:00 after midnight goes to the previous day's file")
            << QDateTime(may1, QTime(12, 0)) << QDateTime(may2, QTime(3, 0)) << "06:00:00" << true
            << "2014-05-01";
        QTest::newRow("a start at 03:00 writes the previous day's file")
            << QDateTime(may2, QTime(3, 0)) << QDateTime(may2, QTime(3, 0)) << "06:00:00" << true
            << "2014-05-01";
        QTest::newRow("after LoadTime the day's own file")
            << QDateTime(may2, QTime(7, 0)) << QDateTime(may2, QTime(7, 0)) << "06:00:00" << true
            << "2014-05-02";
        QTest::newRow("no LoadTime: the day begins at midnight")
            << QDateTime(may2, QTime(0, 30)) << QDateTime(may2, QTime(0, 30)) << "" << true
            << "2014-05-02";
        QTest::newRow("AutoLoadJM off keeps the first day's file")
            << QDateTime(may1, QTime(12, 0)) << QDateTime(QDate(2014, 5, 3), QTime(8, 0))
            << "06:00:00" << false << "2014-05-01";
    }

    void recordGoesToTheProgrammeDaysFile() {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, recordAt);
        QFETCH(QString, loadTime);
        QFETCH(bool, autoLoad);
        QFETCH(QString, file);
        test::EngineStation s;
        if (!loadTime.isEmpty())
            s.st.set("LoadSet", "LoadTime", loadTime);
        s.st.set("SHUTDOWN", "AutoLoadJM", autoLoad ? "YES" : "NO");
        QVERIFY(s.start(start));
        if (recordAt != start) {
            s.jump(recordAt.addSecs(-2));
            s.advanceSeconds(2);  // two housekeeping ticks at the new time
        }
        QVERIFY(s.engine->RecordHistory(2, QStringLiteral("D:\\音乐\\早间新闻.mp3"), kActionStart));
        const QString text = test::ReadGbk(s.st.file("Played/" + file + ".His"));
        QCOMPARE(text, QStringLiteral("   1^^2^^D:\\音乐\\早间新闻.mp3^^") +
                           recordAt.date().toString(Qt::ISODate) + QStringLiteral("^^") +
                           recordAt.time().toString("hh:mm:ss") +
                           QStringLiteral("^^开始播出^^\r\n"));
        QCOMPARE(QDir(s.st.file("Played")).entryList(QDir::Files).size(), 1);
    }

    void firstRecordReusesTheEmptyRowSecondAddsOne() {
        test::EngineStation s;
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(8, 0))));
        PlayHistory& h = s.engine->history();
        QCOMPARE(h.view().rowCount(), 2);
        QVERIFY(h.view().rowIsEmpty(1));
        QSignalSpy added(&h, &PlayHistory::recordAdded);
        QVERIFY(s.engine->RecordHistory(1, "a.mp3", kActionStart));
        QCOMPARE(h.view().rowCount(), 2);
        s.advanceSeconds(1.5);
        QVERIFY(s.engine->RecordHistory(8, "a.mp3", kActionFinished));
        QCOMPARE(h.view().rowCount(), 3);
        QCOMPARE(h.view().cell(kHisColNumber, 1), QStringLiteral("   1"));
        QCOMPARE(h.view().cell(kHisColNumber, 2), QStringLiteral("   2"));
        QCOMPARE(h.view().cell(kHisColChannel, 2), QStringLiteral("8"));
        QCOMPARE(h.view().cell(kHisColTime, 2), QStringLiteral("08:00:01"));
        QCOMPARE(h.view().currentRow(), 2);
        QCOMPARE(added.size(), 2);
        // The file and the view agree, and a restart numbers on from the file.
        GridTable fromFile(6, 2);
        LoadGridFromText(fromFile, h.path());
        QCOMPARE(fromFile.rowCount(), 3);
        QCOMPARE(fromFile.row(2), h.view().row(2));
        QVERIFY(h.load());
        QVERIFY(s.engine->RecordHistory(3, "b.mp3", kActionStop));
        QCOMPARE(h.view().cell(kHisColNumber, 3), QStringLiteral("   3"));
    }

    void playerHistoryTakesTheItemFromThePlayersFile() {
        test::EngineStation s;
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(8, 0))));
        s.engine->history().playerFile = [](int channel, int player) {
            return QStringLiteral("ch%1-player%2.mp3").arg(channel).arg(player);
        };
        QVERIFY(s.engine->RecordPlayerHistory(4, kTimeSignalPlayer, kActionTimeSignal));
        QCOMPARE(s.engine->history().view().row(1),
                 QStringList({"   1", "4", "ch4-player1.mp3", "2026-05-06", "08:00:00", "报时"}));
    }

    void itemWithTheSeparatorKeepsLaterRecordsSixCells() {
        // "^^" in an item splits into an extra cell when read back; records appended after it
        // must still have exactly six cells.
        test::EngineStation s;
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(8, 0))));
        QVERIFY(s.engine->RecordHistory(1, "a^^b.mp3", kActionStart));
        QVERIFY(s.engine->history().load());
        QVERIFY(s.engine->RecordHistory(1, "c.mp3", kActionStart));
        const QStringList lines = test::ReadGbk(s.engine->history().path()).split("\r\n");
        QCOMPARE(CountCells(lines[0]), 7);
        QCOMPARE(CountCells(lines[1]), 6);
    }

    void loggingFollowsRcdOperAndRcdToFile_data() {
        QTest::addColumn<QString>("rcdOper");
        QTest::addColumn<QString>("rcdToFile");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("inFile");
        QTest::newRow("both on: list and file") << "YES"
                                                << "YES" << true << true;
        QTest::newRow("list only") << "YES"
                                   << "NO" << true << false;
        QTest::newRow("chkRcdOper off logs nothing even with chkRcdToFile")
            << "NO"
            << "YES" << false << false;
        QTest::newRow("both off") << "NO"
                                  << "NO" << false << false;
    }

    void loggingFollowsRcdOperAndRcdToFile() {
        QFETCH(QString, rcdOper);
        QFETCH(QString, rcdToFile);
        QFETCH(bool, inList);
        QFETCH(bool, inFile);
        test::EngineStation s;
        s.st.set("SHUTDOWN", "chkRcdOper", rcdOper);
        s.st.set("SHUTDOWN", "chkRcdToFile", rcdToFile);
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(7, 0, 1, 250))));
        OperationLog& log = s.engine->log();
        QSignalSpy lines(&log, &OperationLog::lineAdded);
        s.engine->LogOperation(QStringLiteral("音频文件播放成功:D:\\音乐\\早间新闻.mp3"));
        const QString line = QStringLiteral("07:00:01.250:音频文件播放成功:D:\\音乐\\早间新闻.mp3");
        QCOMPARE(log.operationList().contains(line), inList);
        QCOMPARE(lines.size(), inList ? 1 : 0);
        const QString file = test::ReadGbk(log.logPath());
        QCOMPARE(file.contains(line + "\r\n"), inFile);
        if (!inFile)
            QVERIFY(!QFileInfo::exists(log.logPath()) || !file.contains(line));
        if (!inList)
            QVERIFY(log.operationList().isEmpty());  // not even the start-up lines
        // An empty message is one blank on the list, never a file line.
        s.engine->LogOperation(QString());
        QCOMPARE(log.operationList().endsWith(" "), inList);
        QCOMPARE(test::ReadGbk(log.logPath()), file);
    }

    void operationListIsEmptiedPastAThousandLines() {
        test::StationFixture st;
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
        KavroSettings settings(st.ini());
        OperationLog log(clock, settings, st.path());
        QSignalSpy cleared(&log, &OperationLog::listCleared);
        for (int i = 1; i <= 1000; ++i)
            log.LogOperation(QString::number(i));
        QCOMPARE(log.operationList().size(), 1000);
        QCOMPARE(cleared.size(), 0);
        log.LogOperation("1001");
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(log.operationList(), QStringList{"09:00:00.000:1001"});
    }

    // A file that cannot be written costs that record and one line on the operation list; the
    // engine keeps running and the next record, once the file can be written, goes through.
    void unwritableHistoryCostsOnlyThatRecord_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("folder is a regular file (read-only folder)") << "notdir";
        QTest::newRow("full disk") << "full";
    }

    void unwritableHistoryCostsOnlyThatRecord() {
        QFETCH(QString, fault);
        test::EngineStation s;
        s.st.set("SHUTDOWN", "chkRcdToFile", "YES");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(8, 0))));
        PlayHistory& h = s.engine->history();
        QVERIFY(s.engine->RecordHistory(1, "before.mp3", kActionStart));
        const QString played = s.st.file("Played");
        if (fault == "notdir") {
            QVERIFY(QDir(played).removeRecursively());
            QFile f(played);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QFile::remove(h.path()));
            QVERIFY(QFile::link("/dev/full", h.path()));
        }
        const int listBefore = s.engine->log().operationList().size();
        QSignalSpy failed(&h, &PlayHistory::writeFailed);
        QVERIFY(!s.engine->RecordHistory(1, "lost.mp3", kActionStart));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(h.view().rowCount(), 2);  // the view shows what the file holds
        const QStringList& list = s.engine->log().operationList();
        QCOMPARE(list.size(), listBefore + 1);
        QVERIFY2(list.last().contains(QStringLiteral("播出记录写入失败:") + h.path()),
                 qPrintable(list.last()));
        // The failure reached the log file, which still works.
        QVERIFY(
            test::ReadGbk(s.engine->log().logPath()).contains(QStringLiteral("播出记录写入失败")));
        s.advanceSeconds(3);
        QVERIFY(s.engine->isRunning());

        // Mended: the next record tries again and lands.
        if (fault == "notdir") {
            QVERIFY(QFile::remove(played));
            QVERIFY(QDir().mkpath(played));
            QFile f(h.path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(toGbk("   1^^1^^before.mp3^^2026-05-06^^08:00:00^^开始播出^^\r\n"));
        } else {
            QVERIFY(QFile::remove(h.path()));
            QFile f(h.path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(toGbk("   1^^1^^before.mp3^^2026-05-06^^08:00:00^^开始播出^^\r\n"));
        }
        QVERIFY(s.engine->RecordHistory(1, "after.mp3", kActionStart));
        const QStringList lines = test::ReadGbk(h.path()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("   2^^1^^after.mp3^^")));
    }

    void unwritableLogCostsThatLineAndOneNotice() {
        test::EngineStation s;
        s.st.set("SHUTDOWN", "chkRcdToFile", "YES");
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(8, 0))));
        OperationLog& log = s.engine->log();
        const QString folder = s.st.file("操作记录");
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy failed(&log, &OperationLog::writeFailed);
        const int before = log.operationList().size();
        log.LogOperation("one");
        log.LogOperation("two");
        QCOMPARE(failed.size(), 2);
        QCOMPARE(log.operationList().size(), before + 4);
        QVERIFY(log.operationList().last().contains(QStringLiteral(":操作记录文件写入失败:")));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        log.LogOperation("three");
        QCOMPARE(failed.size(), 2);
        QCOMPARE(test::ReadGbk(log.logPath()), QStringLiteral("08:00:00.000:three\r\n"));
    }

    // A writer killed inside a record leaves its start as the last line. The file loads, the cut
    // line keeps its place, and the next record starts on a line of its own.
    void cutOffLastLineLoadsAndTakesTheNextRecord_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("cut inside the item") << QByteArray("   3^^1^^\xd2\xf4\xc0\xd6/\xb0\xeb");
        QTest::newRow("cut inside a double-byte character") << QByteArray("   3^^1^^\xd2");
        QTest::newRow("cut between CR and LF")
            << toGbk("   3^^1^^c.mp3^^2026-05-06^^07:59:59^^开始播出^^\r");
    }

    void cutOffLastLineLoadsAndTakesTheNextRecord() {
        QFETCH(QByteArray, tail);
        test::EngineStation s;
        const QString path = s.st.file("Played/2026-05-06.His");
        QDir().mkpath(s.st.file("Played"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(toGbk("   1^^1^^a.mp3^^2026-05-06^^07:00:00^^开始播出^^\r\n"
                      "   2^^1^^a.mp3^^2026-05-06^^07:03:00^^播出完毕^^\r\n") +
                tail);
        f.close();
        QVERIFY(s.start(QDateTime(QDate(2026, 5, 6), QTime(8, 0))));
        PlayHistory& h = s.engine->history();
        QCOMPARE(h.view().rowCount(), 4);
        QVERIFY(s.engine->RecordHistory(2, "d.mp3", kActionStart));
        const QByteArray bytes = readWholeFile(path);
        QVERIFY(bytes.endsWith(toGbk("\r\n   4^^2^^d.mp3^^2026-05-06^^08:00:00^^开始播出^^\r\n")));
        GridTable g(6, 2);
        LoadGridFromText(g, path);
        QCOMPARE(g.rowCount(), 5);
        QCOMPARE(g.cell(kHisColItem, 4), QStringLiteral("d.mp3"));
    }

    // Reliability: a child writing records is killed (SIGKILL) at random moments. After every
    // kill the file holds only whole records plus at most one cut-off last line, loads, and the
    // next writer's first record starts on a fresh line with the next number.
    void killedWritersLeaveWholeRecords() {
        const int rounds = qEnvironmentVariableIsSet("KAVRO_KILL_ROUNDS")
                               ? qEnvironmentVariableIntValue("KAVRO_KILL_ROUNDS")
                               : 100;
        constexpr int kRoundsPerFile = 50;  // keeps each writer's start-up load short
        QTemporaryDir base;
        QRandomGenerator rng(20260506);
        QElapsedTimer timer;
        timer.start();
        int whole = 0, cutInside = 0, cutTails = 0, finalTails = 0;
        QString dir;
        for (int round = 0; round < rounds; ++round) {
            if (round % kRoundsPerFile == 0) {
                dir = base.filePath(QString::number(round));
                QVERIFY(QDir().mkpath(dir + "/Played"));
            }
            const QString path = HistoryFilePath(dir, kWriterDay);
            const qint64 before = QFileInfo(path).size();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KAVRO_HISTORY_WRITER", dir);
            // Every other writer skips the sync to the disk, as the operation log does: its
            // time then goes on writing, so kills land inside records and cut them.
            if (round % 2)
                env.insert("KAVRO_HISTORY_NOSYNC", "1");
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForStarted());
            // Kill once the file has grown past a random size: a random moment in the stream.
            const qint64 target = before + 1 + rng.bounded(40000);
            while (QFileInfo(path).size() < target && child.state() == QProcess::Running)
                QThread::usleep(100);
            // Growth is seen just after a write; a random delay spreads the kills over the
            // writer's whole cycle (building, writing, syncing a record).
            QThread::usleep(rng.bounded(3000));
            QCOMPARE(child.state(), QProcess::Running);
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());

            const FileCheck c = checkWriterFile(readWholeFile(path));
            QVERIFY2(c.error.isEmpty(),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(c.error)));
            GridTable g(6, 2);
            LoadGridFromText(g, path);
            QCOMPARE(g.rowCount() - 1, c.whole + c.cut + (c.cutTail ? 1 : 0));
            if (c.cutTail)
                ++cutTails;
            if ((round + 1) % kRoundsPerFile == 0 || round + 1 == rounds) {
                whole += c.whole;
                cutInside += c.cut;
                finalTails += c.cutTail ? 1 : 0;
            }
        }
        // Every cut-off tail a kill left was followed by the next writer's record on a fresh
        // line (the line-number check above), so the cut lines inside the files are exactly the
        // tails seen, less those still at the end of a file.
        QCOMPARE(cutInside + finalTails, cutTails);
        qInfo(
            "kill test: %d rounds, %d whole records, %d cut-off lines (%d left at a file's "
            "end), %.1f s",
            rounds, whole, cutTails, finalTails, timer.elapsed() / 1000.0);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("KAVRO_HISTORY_WRITER"))
        return runHistoryWriter(qEnvironmentVariable("KAVRO_HISTORY_WRITER"));
    QCoreApplication app(argc, argv);
    TestPlayHistory t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_playhistory.moc"
