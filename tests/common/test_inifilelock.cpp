// Two processes rewriting one INI file at once, as the playout and the editor do with Kavro.INI:
// every key each of them wrote is there at the end. The writers are this test program itself,
// started again with "--write".

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace kavro;

namespace {

// Thousands of writes each; KAVRO_INILOCK_WRITES asks for a longer run by hand.
int Writes() {
    const int asked = qEnvironmentVariableIntValue("KAVRO_INILOCK_WRITES");
    return asked > 0 ? asked : 2000;
}

QString KeyName(const QString& writer, int i) {
    return writer + QString::number(i);
}

// A grid of `rows` data rows whose cells name the round that wrote it.
GridTable RoundGrid(int round) {
    GridTable grid(3, 4);
    for (int r = 0; r < grid.rowCount(); ++r) {
        grid.setRow(r, {QString::number(r), QStringLiteral("round"), QString::number(round)});
    }
    return grid;
}

// The writer process: waits for a line on its input so that both writers start together, then
// writes `count` keys (or rewrites one grid section `count` times).
int RunWriter(const QString& kind, const QString& ini, const QString& writer, int count) {
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    try {
        for (int i = 0; i < count; ++i) {
            if (kind == QLatin1String("grid"))
                SaveGridToIni(ini, writer, RoundGrid(i));
            else
                WriteIniString(ini, QStringLiteral("Keys"), KeyName(writer, i), QString::number(i));
        }
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

}  // namespace

class TestIniFileLock : public QObject {
    Q_OBJECT

private slots:
    void concurrentWritersKeepEachOthersKeys_data() {
        QTest::addColumn<QString>("otherKind");
        QTest::newRow("two programs writing different keys") << "keys";
        QTest::newRow("a key writer beside a program saving a grid section") << "grid";
    }
    void concurrentWritersKeepEachOthersKeys() {
        QFETCH(QString, otherKind);
        // Each write is flushed to the disk; on a memory file system thousands take a second.
        const QString shm = QStringLiteral("/dev/shm");
        QTemporaryDir dir(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                              ? shm + QStringLiteral("/kavro-inilock-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/kavro-inilock-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("Kavro.INI"));
        WriteIniString(ini, QStringLiteral("LoadSet"), QStringLiteral("LoadTime"),
                       QStringLiteral("05:00:00"));

        const QString self = QCoreApplication::applicationFilePath();
        const int writes = Writes();
        const QString count = QString::number(writes);
        QProcess a;
        QProcess b;
        a.start(self, {QStringLiteral("--write"), QStringLiteral("keys"), ini, QStringLiteral("a"),
                       count});
        b.start(self, {QStringLiteral("--write"), otherKind, ini, QStringLiteral("b"), count});
        QVERIFY(a.waitForStarted());
        QVERIFY(b.waitForStarted());
        // QProcess writes only when waited on: both get their go before either is waited for.
        a.write("go\n");
        b.write("go\n");
        QVERIFY(a.waitForBytesWritten());
        QVERIFY(b.waitForBytesWritten());
        // Readers take no lock: while the writers rename new files over the old, every read
        // still finds the file whole.
        const auto running = [](QProcess& p) {
            p.waitForFinished(0);  // takes note of an exit without waiting
            return p.state() != QProcess::NotRunning;
        };
        for (int reads = 0; reads < 200 && (running(a) || running(b)); ++reads) {
            QCOMPARE(ReadIniString(ini, QStringLiteral("LoadSet"), QStringLiteral("LoadTime")),
                     QStringLiteral("05:00:00"));
        }
        for (QProcess* p : {&a, &b}) {
            if (p->state() != QProcess::NotRunning)
                QVERIFY(p->waitForFinished(120000));
        }
        QVERIFY2(a.exitStatus() == QProcess::NormalExit && a.exitCode() == 0,
                 a.readAllStandardError().constData());
        QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0,
                 b.readAllStandardError().constData());

        const IniFile result = IniFile::load(ini);
        QStringList lost;
        for (int i = 0; i < writes; ++i) {
            const QString key = KeyName(QStringLiteral("a"), i);
            if (result.value(QStringLiteral("Keys"), key) != QString::number(i))
                lost << key;
            if (otherKind == QLatin1String("keys") &&
                result.value(QStringLiteral("Keys"), KeyName(QStringLiteral("b"), i)) !=
                    QString::number(i)) {
                lost << KeyName(QStringLiteral("b"), i);
            }
        }
        QVERIFY2(lost.isEmpty(),
                 qPrintable(
                     QStringLiteral("%1 keys lost, first %2").arg(lost.size()).arg(lost.value(0))));
        QCOMPARE(result.value(QStringLiteral("LoadSet"), QStringLiteral("LoadTime")),
                 QStringLiteral("05:00:00"));
        if (otherKind == QLatin1String("grid")) {
            GridTable grid(1, 2);
            LoadGridFromIni(result, QStringLiteral("b"), grid);
            QCOMPARE(grid.rowCount(), 4);
            QCOMPARE(grid.cell(2, 3), QString::number(writes - 1));
        }
        // Only the settings file and the companion that carries its lock are left.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, (QStringList{"Kavro.INI", "Kavro.INI.lock"}));
    }

    void lockNeedsAFolderItCanOpen() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("no/such/folder/Kavro.INI"));
        QVERIFY_THROWS_EXCEPTION(FileError, WriteIniString(ini, "A", "k", "v"));
    }
};

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--write") == 0) {
        return RunWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         QString::fromLocal8Bit(argv[4]), std::atoi(argv[5]));
    }
    QCoreApplication app(argc, argv);
    TestIniFileLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_inifilelock.moc"
