/*
 * Exercises the file helpers on real files in a QTemporaryDir. The tests cover listing by
 * extension, extension tests, forced deletion, sizes and folder creation, and the two functions
 * that fill a GridTable from a folder listing or delete the files named in its rows. Each test
 * first creates its files, then compares the return values and checks on disk which files are
 * kept.
 */
#include "common/filehelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kavro;

namespace {
// On failure QVERIFY2 returns only from this helper, so the calling test carries on.
void touch(const QString& path, const QByteArray& content = "x") {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}
}  // namespace

class TestFileHelpers : public QObject {
    Q_OBJECT
private slots:
    void listFilesMatchesTheExtensionInAnyCase() {
        QTemporaryDir dir;
        touch(dir.filePath("b.W01"));
        touch(dir.filePath("a.w01"));
        touch(dir.filePath(".hidden.W01"));
        touch(dir.filePath("c.W011"));
        touch(dir.filePath("d.W02"));
        QDir(dir.path()).mkdir("folder.W01");
        // Case is ignored but the whole extension must match, so c.W011 and the folder folder.W01
        // are left out. Hidden files count, and the names come back sorted and without the folder
        // path.
        QCOMPARE(ListFiles(dir.path(), "W01"), QStringList({".hidden.W01", "a.w01", "b.W01"}));
        // A trailing separator on the folder and a lower-case extension give the same three files.
        QCOMPARE(ListFiles(dir.path() + "/", "w01").size(), 3);
        // A missing folder gives an empty list rather than a failure.
        QCOMPARE(ListFiles(dir.filePath("missing"), "W01"), QStringList());
    }

    void fileExt_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("is");
        QTest::addColumn<bool>("textOrIni");
        QTest::newRow("upper and lower case") << "a/b.txt"
                                              << ".TXT" << true << true;
        QTest::newRow("ext given without dot") << "b.Ini"
                                               << "ini" << true << true;
        QTest::newRow("dot in a folder name is no extension") << "x.txt/readme"
                                                              << ".txt" << false << false;
        // Backslashes also separate folders, so b has no extension, and that matches an empty one.
        QTest::newRow("windows separators") << "D:\\x.txt\\b"
                                            << "" << true << false;
        QTest::newRow("a lone dot is not a text file") << "a."
                                                       << "." << true << false;
        QTest::newRow("a part of TXT is not a text file") << "a.TX"
                                                          << ".TX" << true << false;
        // ".IN" occurs in the list text "*.TXT;*.INI" but is no text: whole extensions only.
        QTest::newRow("a part of INI is not a text file") << "a.IN"
                                                          << ".IN" << true << false;
        QTest::newRow("longer extension") << "a.TXTX"
                                          << ".TXT" << false << false;
        QTest::newRow("wav") << "报时文件/08点整.Wav"
                             << ".wav" << true << false;
    }
    void fileExt() {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(bool, is);
        QFETCH(bool, textOrIni);
        QCOMPARE(FileExtIs(path, ext), is);
        QCOMPARE(IsTextOrIniFile(path), textOrIni);
    }

    void deleteFileForce() {
        QTemporaryDir dir;
        const QString path = dir.filePath("ro.His");
        touch(path);
        // Owner read-only: the delete must still succeed.
        QFile::setPermissions(path, QFile::ReadOwner);
        QVERIFY(DeleteFileForce(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(DeleteFileForce(path));  // already gone counts as done
        // A folder is refused and left in place.
        QVERIFY(!DeleteFileForce(dir.path()));
        QVERIFY(QDir(dir.path()).exists());
        // A file in a folder we may not change is reported, not claimed deleted.
        QDir(dir.path()).mkdir("locked");
        const QString kept = dir.filePath("locked/a.His");
        touch(kept);
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
        // Root can delete without write permission on the folder, so the refusal can only be
        // checked as another user.
        if (::geteuid() != 0) {
            QVERIFY(!DeleteFileForce(kept));
            QVERIFY(QFile::exists(kept));
        }
        // Write permission is given back so that QTemporaryDir can remove the tree when it cleans
        // up.
        QFile::setPermissions(dir.filePath("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void sizesAndFolders() {
        QTemporaryDir dir;
        touch(dir.filePath("f"), "12345");
        QCOMPARE(FileSize(dir.filePath("f")), qint64(5));
        // Both a missing path and a folder give -1.
        QCOMPARE(FileSize(dir.filePath("none")), qint64(-1));
        QCOMPARE(FileSize(dir.path()), qint64(-1));
        const QString deep = dir.filePath("Played/2024/05");
        QVERIFY(!FolderExists(deep));
        QVERIFY(ForceFolders(deep));
        QVERIFY(FolderExists(deep));
        QVERIFY(ForceFolders(deep));  // existing is fine
        QVERIFY(!FolderExists(dir.filePath("f")));
        // ForceFolders fails when a part of the path is a regular file.
        QVERIFY(!ForceFolders(dir.filePath("f/sub")));  // a file is in the way
    }

    void listFilesToGridRefillsTheDataRows() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("Played");
        touch(dir.filePath("Played/20240502.His"));
        touch(dir.filePath("Played/20240501.his"));
        GridTable grid(3, 6);
        grid.setCell(1, 5, "old");
        // The listing rewrites the table from row 1, so the old cell in row 5 goes with the shrink
        // to row 0 plus one row per file.
        QCOMPARE(ListFilesToGrid(grid, dir.path(), "Played", "His"), 2);
        QCOMPARE(grid.rowCount(), 3);
        // Names are shown without their extension and in sorted order, whatever the case of the
        // extension.
        QCOMPARE(grid.cell(0, 1), QString("20240501"));
        QCOMPARE(grid.cell(0, 2), QString("20240502"));
        QCOMPARE(grid.currentRow(), 2);

        QCOMPARE(ListFilesToGrid(grid, dir.path(), "Empty", "His"), 0);
        // With no files the table keeps an empty row 1 and ends at two rows, not one.
        QCOMPARE(grid.rowCount(), 2);  // the empty table
        QCOMPARE(grid.cell(0, 1), QString());
    }

    void deleteListedFiles() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("Played");
        touch(dir.filePath("Played/20240501.His"));
        touch(dir.filePath("Played/20240502.His"));
        touch(dir.filePath("20240503.His"));
        touch(dir.filePath("keep.His"));
        GridTable grid(1, 6);
        grid.setCell(0, 1, "20240501");
        grid.setCell(0, 2, "20240502");
        grid.setCell(0, 3, "../keep");
        grid.setCell(0, 4, "");
        grid.setSelectedRows({1, 3, 4});
        // Column 0 holds the names, and the return lists the cells whose files were not deleted.
        const QStringList failed = DeleteListedFiles(grid, 0, dir.path(), "Played", "His");
        // The empty cell in row 4 is skipped without being reported, and row 2 is not selected, so
        // its file stays.
        QCOMPARE(failed, QStringList{"../keep"});
        QVERIFY(!QFile::exists(dir.filePath("Played/20240501.His")));
        QVERIFY(QFile::exists(dir.filePath("Played/20240502.His")));
        QVERIFY(QFile::exists(dir.filePath("keep.His")));

        // Without a subfolder the cell is a Chinese date naming a compact-date file.
        grid.setCell(0, 1, "2024年05月03日");
        grid.setCell(0, 2, "not a date");
        grid.setSelectedRows({1, 2});
        // A cell that does not read as a date is reported and nothing is deleted for it.
        QCOMPARE(DeleteListedFiles(grid, 0, dir.path(), "", "His"), QStringList{"not a date"});
        QVERIFY(!QFile::exists(dir.filePath("20240503.His")));

        // No selection: the current row.
        grid.setSelectedRows({});
        grid.setCell(0, 2, "20240502");
        grid.setCurrentRow(2);
        QVERIFY(DeleteListedFiles(grid, 0, dir.path(), "Played", "His").isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("Played/20240502.His")));
    }
};

QTEST_GUILESS_MAIN(TestFileHelpers)
#include "test_filehelpers.moc"
