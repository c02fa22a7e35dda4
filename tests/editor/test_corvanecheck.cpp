// `Corvane --check FILE [--save] [--user NAME]`, run as scripts run it: the built program, no
// display, real schedule files in a station folder.
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "schedulefixtures.h"

#include <QProcess>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Lets QTest's data columns and QFETCH carry whole schedules as lists of rows.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// An unreadable or absent file reads as empty, so comparing before and after also covers a file
// that never existed.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Editor, auditor and audit time are filled so a save can be seen to replace the editor and clear
// both audit values.
void writeSchedule(const QString& path, const QList<QStringList>& rows) {
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"), scheduleOf(rows));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("编辑人员"), QStringLiteral("李四"));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("审核人员"), QStringLiteral("王审"));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("审核时间"),
                 QStringLiteral("2026-01-01 08:00:00"));
    ini.save(path);
}

// An exitCode of -1 means the program did not finish within 30 s; -2 means it did not exit
// normally.
struct Run {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// The program without a display; `shellPrefix` runs it under a shell line first (limits).
Run corvane(const QStringList& args, const QString& user = QStringLiteral("tester"),
            const QString& shellPrefix = QString()) {
    // KAVRO_BIN_DIR must name the folder of the built program.
    const QString bin = qEnvironmentVariable("KAVRO_BIN_DIR") + QStringLiteral("/Corvane");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the program gets no display to open. USER is the name --save falls
    // back to when --user is absent.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("USER"), user);
    p.setProcessEnvironment(env);
    if (shellPrefix.isEmpty()) {
        p.start(bin, args);
    } else {
        // sh runs the prefix (here ulimit and trap), then exec replaces the shell with the
        // program, with $0 bound to bin and $@ to args. The limits therefore apply to the program,
        // and the exit code is its own.
        p.start(
            QStringLiteral("/bin/sh"),
            QStringList{"-c", shellPrefix + QStringLiteral("; exec \"$0\" \"$@\""), bin} + args);
    }
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Empty lines are dropped, so silent output compares equal to an empty list.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Two timed entries, out of time order and one in the short form 8:00. They pass the check, and a
// save reorders them and fills in their end times.
const QList<QStringList> kSaveable{entry(kTypeTimedFile, "a.mp3", "12:00:00", "00:10:00", "noon"),
                                   entry(kTypeTimedFile, "b.mp3", "8:00", "00:10:00", "morning")};

}  // namespace

class TestCorvaneCheck : public QObject {
    Q_OBJECT

    Station m_station;
    QString m_file;

private slots:
    // Runs before every test function, so each one starts without a schedule file.
    void init() {
        m_file = m_station.path(QStringLiteral("Data/节目表.W01"));
        QFile::remove(m_file);
    }

    // Exit 0 means the check passed and 1 means it refused. Time conflicts are printed but leave
    // the exit at 0. out is the exact standard output.
    void checkExitStatus_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("saveable schedule: 0, nothing written")
            << kSaveable << false << 0 << QStringList{};
        QTest::newRow("missing audio file: 1")
            << QList<QStringList>{entry(kTypeTimedFile, "nofile.mp3", "08:00", "00:10:00")} << false
            << 1 << QStringList{"行数：1  音频播放文件不存在：nofile.mp3"};
        QTest::newRow("refused with --save: 1, nothing written")
            << QList<QStringList>{entry(kTypeTimedFile, "", "08:00", "00:10:00")} << true << 1
            << QStringList{"行数：1  音频播放文件没有填写！"};
        QTest::newRow("conflicts are reported and still 0")
            << QList<QStringList>{entry(kTypeTimedFile, "a.mp3", "08:00:00", "01:00:00"),
                                  entry(kTypeTimedFile, "b.mp3", "08:30:00", "01:00:00")}
            << false << 0
            << QStringList{
                   "★错误！下列节目段之间有时间交叉冲突，可能导致无法按正常计划播放节目表：",
                   "   【08:00:00--09:00:00】---【08:30:00--09:30:00】"};
    }
    // In every row the file stays byte for byte unchanged: without --save nothing is written, and
    // a refused --save writes nothing either.
    void checkExitStatus() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(bool, save);
        QFETCH(int, exitCode);
        QFETCH(QStringList, out);
        writeSchedule(m_file, rows);
        const QByteArray before = readBytes(m_file);
        QStringList args{"--home", m_station.folder(), "--check", m_file};
        if (save)
            args << "--save";
        const Run r = corvane(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, out);
        QCOMPARE(readBytes(m_file), before);
    }

    void saveWritesTheCheckedSchedule_data() {
        QTest::addColumn<QStringList>("userArgs");
        QTest::addColumn<QString>("editor");
        QTest::newRow("--user names the editor") << QStringList{"--user", "王五"} << "王五";
        QTest::newRow("else the system user") << QStringList{} << "tester";
    }
    // The file is given relative to the current folder. The success line must still show its
    // absolute path (m_file).
    void saveWritesTheCheckedSchedule() {
        QFETCH(QStringList, userArgs);
        QFETCH(QString, editor);
        writeSchedule(m_file, kSaveable);
        // A relative FILE is taken from the current folder, the audio paths from --home.
        QDir::setCurrent(m_station.folder());
        const Run r = corvane(
            QStringList{"--home", m_station.folder(), "--check", "Data/节目表.W01", "--save"} +
            userArgs);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringList{"保存文件成功 " + m_file});

        const ScheduleFile f = LoadScheduleFile(m_file);
        // Sorted by start time. Each estimated end is start plus length: 08:00:00 + 00:10:00 =
        // 08:10:00.
        QCOMPARE(columnOf(f.grid, kColRemark), (QStringList{"morning", "noon"}));
        QCOMPARE(columnOf(f.grid, kColEstEnd), (QStringList{"08:10:00", "12:10:00"}));
        QCOMPARE(f.editor, editor);
        QVERIFY(QDateTime::fromString(f.editTime, "yyyy-MM-dd HH:mm:ss").isValid());
        // A save clears the audit, so the schedule has to be approved again.
        QCOMPARE(f.auditor, QString());
        QCOMPARE(f.auditTime, QString());

        // Checking the saved schedule again finds nothing to change.
        const QByteArray saved = readBytes(m_file);
        // A second check of the saved file prints nothing and writes nothing.
        const Run again = corvane({"--home", m_station.folder(), "--check", m_file});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, QStringList{});
        QCOMPARE(readBytes(m_file), saved);
    }

    // A disk that refuses the write (here a file-size limit, which holds for root too).
    void failedWriteNeverReportsSuccess() {
        // 200 extra rows make the file larger than ulimit -f 8 allows. trap '' XFSZ ignores the
        // size signal, so the write fails with an error instead of killing the process. Exit 3,
        // the error on stderr and an untouched original are all required.
        QList<QStringList> rows = kSaveable;
        for (int i = 0; i < 200; ++i)
            rows << entry(kTypeSeqFile, "c.mp3", "", "00:01:00", "a remark long enough");
        writeSchedule(m_file, rows);
        const QByteArray before = readBytes(m_file);
        const Run r = corvane({"--home", m_station.folder(), "--check", m_file, "--save"}, "tester",
                              QStringLiteral("trap '' XFSZ; ulimit -f 8"));
        QCOMPARE(r.exitCode, 3);
        QVERIFY(!r.out.join('\n').contains("保存文件成功"));
        QVERIFY2(r.err.contains("保存文件失败"), qPrintable(r.err));
        QCOMPARE(readBytes(m_file), before);
    }

    // Every row must exit with 2 and name the reason on stderr.
    void unreadableInputOrWrongArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("file that is a folder") << QStringList{"--check", "Data"} << "cannot read";
        QTest::newRow("missing file")
            << QStringList{"--check", "Data/none.W01", "--save"} << "no such file";
        QTest::newRow("--check without a file") << QStringList{"--check"} << "needs a value";
        QTest::newRow("unknown argument")
            << QStringList{"--check", "Data/节目表.W01", "--frobnicate"} << "unknown argument";
        QTest::newRow("--save without --check") << QStringList{"--save"} << "go with --check";
    }
    // The real schedule is written first so that the unknown-argument row fails on its argument
    // rather than on the file. The current folder is set so the relative paths resolve.
    void unreadableInputOrWrongArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        writeSchedule(m_file, kSaveable);
        QDir::setCurrent(m_station.folder());
        const Run r = corvane(QStringList{"--home", m_station.folder()} + args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(why), qPrintable(r.err));
        // A --save on a file that does not exist must not create it.
        QVERIFY(!QFile::exists(m_station.path("Data/none.W01")));
    }

    // Both print to standard output and exit with 0.
    void helpAndVersion() {
        const Run help = corvane({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.join('\n').contains("--check FILE"));
        const Run version = corvane({"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.value(0).startsWith("Corvane "));
    }
};

QTEST_GUILESS_MAIN(TestCorvaneCheck)
#include "test_corvanecheck.moc"
