/*
 * Checks how the station folder is chosen and how stored file names are mapped onto real files,
 * mostly through Qt Test data-driven rows. Each *_data method builds named rows whose columns the
 * matching test method reads back with QFETCH, so a column added to one must be added to the other
 * with the same name and type. storedPaths builds a fresh temporary folder for each row holding
 * three files, so its expected names are the spellings on disk. The stored names differ from them
 * only in case, separators, drive prefix or dot-dot parts. The other tests each work in their own
 * temporary folder.
 */
#include "common/stationpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

class TestStationPaths : public QObject {
    Q_OBJECT
private slots:
    // Column order follows the argument order of StationFolder: home option, then environment
    // value, then executable folder. The rows show the first non-empty one winning after
    // normalisation, so "/srv/b/./x/.." comes back as "/srv/b" and the trailing slash of "/srv/a/"
    // is dropped.
    void stationFolderChoice_data() {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--home wins") << "/srv/a/"
                                     << "/srv/b"
                                     << "/srv/a";
        QTest::newRow("then KAVRO_HOME") << ""
                                         << "/srv/b/./x/.."
                                         << "/srv/b";
        QTest::newRow("then the executable's folder") << ""
                                                      << ""
                                                      << "/opt/kavro/bin";
        // The relative home is resolved against the process's current folder as it is when the row
        // is built, so the expectation holds only while the current folder is not changed before
        // the test method runs.
        QTest::newRow("relative --home from the current folder")
            << "st"
            << "" << QDir::current().absoluteFilePath("st");
    }
    void stationFolderChoice() {
        QFETCH(QString, home);
        QFETCH(QString, env);
        QFETCH(QString, expected);
        QCOMPARE(StationFolder(home, env, "/opt/kavro/bin"), expected);
    }

    // Each expectation is either absolute or names a path under the temporary folder that
    // storedPaths creates. The test joins the relative ones to that folder before comparing.
    void storedPaths_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");  // relative to the station folder unless absolute
        QTest::newRow("exact relative name") << "报时文件/08点整.Wav"
                                             << "报时文件/08点整.Wav";
        QTest::newRow("backslashes") << "报时文件\\08点整.Wav"
                                     << "报时文件/08点整.Wav";
        // The stored extension differs in case from the created file's, so the match is made by
        // comparing each path component without case, and the on-disk spelling is what comes back.
        QTest::newRow("other case, component by component") << "报时文件\\08点整.WAV"
                                                            << "报时文件/08点整.Wav";
        QTest::newRow("folder in other case") << "data\\user.DAT"
                                              << "Data/User.dat";
        // The drive prefix is not kept: the rest of the path is looked up inside the station
        // folder, so "D:\\节目\\a.mp3" maps to the created "节目/A.mp3".
        QTest::newRow("drive letter read from the station folder") << "D:\\节目\\a.mp3"
                                                                   << "节目/A.mp3";
        QTest::newRow("lower-case drive, forward slashes") << "d:/节目/A.MP3"
                                                           << "节目/A.mp3";
        // When no file matches, the normalised name with forward slashes is returned under the
        // station folder, not an empty string.
        QTest::newRow("missing file keeps the asked-for name") << "节目\\none.mp3"
                                                               << "节目/none.mp3";
        // The ".." is resolved before the lookup, so "Data\\..\\" drops out and only the last
        // folder is searched.
        QTest::newRow("dot-dot is resolved") << "Data\\..\\节目\\a.mp3"
                                             << "节目/A.mp3";
        QTest::newRow("absolute linux path is kept") << "/nonexistent/x.mp3"
                                                     << "/nonexistent/x.mp3";
    }
    void storedPaths() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("报时文件");
        QDir(dir.path()).mkpath("Data");
        QDir(dir.path()).mkpath("节目");
        for (const char* name : {"报时文件/08点整.Wav", "Data/User.dat", "节目/A.mp3"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Absolute expectations are compared as they stand, and the rest are joined to this row's
        // temporary folder, which has a new name on every run.
        const QString want = expected.startsWith('/') ? expected : dir.filePath(expected);
        QCOMPARE(ResolveStationPath(stored, dir.path()), want);
    }

    // The three files differ only in case, so they are distinct files only on a case-sensitive
    // file system. An exact match wins. Otherwise a case-insensitive match is returned, which the
    // second check pins to "A.txt". A missing name or a relative path gives an empty string.
    void exactCaseIsPreferredOverOtherMatches() {
        QTemporaryDir dir;
        for (const char* name : {"a.TXT", "A.txt", "a.txt"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(FindPathIgnoringCase(dir.filePath("a.txt")), dir.filePath("a.txt"));
        QCOMPARE(FindPathIgnoringCase(dir.filePath("A.TXT")), dir.filePath("A.txt"));
        QCOMPARE(FindPathIgnoringCase(dir.filePath("b.txt")), QString());
        QCOMPARE(FindPathIgnoringCase("relative/a.txt"), QString());
    }

    // The settings name is the executable's base name with ".INI" added, keeping the executable's
    // case. When a file of that name in another case already exists in the folder, its spelling is
    // returned instead.
    void settingsPathKeepsTheProgramsNameCase() {
        QTemporaryDir dir;
        // On a case-sensitive system the playout program's own file must be Kavro.INI itself.
        QCOMPARE(DefaultSettingsPath(dir.path(), "/opt/kavro/bin/Kavro"),
                 dir.filePath("Kavro.INI"));
        // A settings file brought from a Windows station in capitals is found and kept.
        QFile f(dir.filePath("CORVANE.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(DefaultSettingsPath(dir.path(), "/opt/kavro/bin/Corvane"),
                 dir.filePath("CORVANE.INI"));
    }
};

// QTEST_GUILESS_MAIN supplies main() with only a QCoreApplication, and the generated .moc must be
// included because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestStationPaths)
#include "test_stationpaths.moc"
