/*
 * Tests saving and loading GridTable contents. Each row is a line of cells, each followed by "^^";
 * INI files keep a table in one section as keys Row0, Row1 and so on, while text files are GBK
 * with CRLF and hold data rows only. Line parsing is checked on both QString and raw GBK bytes,
 * then the loaders' rules for row and column counts, random round trips, appends, and failed
 * writes that must throw FileError naming the path and leave the old file intact. All files sit in
 * one QTemporaryDir shared by the tests, so a test reusing a name removes or overwrites it first.
 */
#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/filesizelimit.h"
#include "common/gridfiles.h"
#include "common/gridfixtures.h"
#include "common/inifile.h"
#include "common/textcodec.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <csignal>

using namespace kavro;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // On failure QVERIFY returns from this helper, and the calling test goes on with the failure
    // recorded.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

using test::cellsOf;
using test::FileSizeLimit;
using test::gridOf;

// Builds 0 to 11 characters, half of them lowercase letters and the rest from a fixed Chinese set
// or printable ASCII, which includes the caret.
QString randomCell(QRandomGenerator& rng) {
    static const QString kChinese = QStringLiteral("定时文件播出频道广告报时节目插播转播宋体啊一");
    QString cell;
    const int n = rng.bounded(0, 12);
    for (int i = 0; i < n; ++i) {
        switch (rng.bounded(4)) {
            case 0:
                cell += kChinese[rng.bounded(kChinese.size())];
                break;
            case 1:
                cell += QChar(static_cast<char16_t>(rng.bounded(0x20, 0x7F)));
                break;
            default:
                cell += QChar(static_cast<char16_t>(rng.bounded('a', 'z' + 1)));
        }
    }
    // No "^^" inside a cell and no caret at its end: neither can be stored.
    cell.replace(QStringLiteral("^^"), QStringLiteral("^x"));
    // A replaced run such as "^^^" becomes "^x^" and can still end in a caret, which this step
    // covers.
    if (cell.endsWith(u'^'))
        cell.append(u'x');
    return cell;
}

}  // namespace

class TestGridFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void rowToLineEndsEveryCellWithSeparator() {
        const GridTable g = gridOf({{"序号", "类型", "备注"}, {"1", "a", ""}});
        // Every cell, the last and the empty one included, is followed by "^^", so "1", "a", ""
        // gives "1^^a^^^^".
        QCOMPARE(RowToLine(g, 1), QStringLiteral("1^^a^^^^"));
    }

    // Each line is read into a grid of `cols` columns, as a QString and as stored GBK bytes.
    void lineToRow_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QStringList>("cells");
        // Row 1 is prefilled with "old" below, so columns the line does not reach must come back
        // empty.
        QTest::newRow("short line leaves later columns empty")
            << "1^^a^^^^" << 5 << QStringList{"1", "a", "", "", ""};
        QTest::newRow("two carets in a cell split it")
            << "x^^y^^" << 3 << QStringList{"x", "y", ""};
        // In a run of three carets the first two form the separator, so the third starts the next
        // cell.
        QTest::newRow("trailing caret moves to the next cell")
            << "a^^^b^^" << 2 << QStringList{"a", "^b"};
        QTest::newRow("cells beyond the columns are dropped")
            << "a^^b^^c^^" << 2 << QStringList{"a", "b"};
        QTest::newRow("last cell without separator") << "a^^b" << 3 << QStringList{"a", "b", ""};
        QTest::newRow("chinese cells")
            << "1^^定时文件播出^^^^" << 3 << QStringList{"1", "定时文件播出", ""};
        // 0xB05E is one character whose trail byte is a caret: no separator may start inside it.
        QTest::newRow("caret as gbk trail byte is no separator")
            << fromGbk("\xB0\x5E^b^^c^^") << 3 << QStringList{fromGbk("\xB0\x5E^b"), "c", ""};
    }
    void lineToRow() {
        QFETCH(QString, line);
        QFETCH(int, cols);
        QFETCH(QStringList, cells);
        GridTable g(cols, 2);
        g.setRow(1, QStringList(cols, QStringLiteral("old")));
        LineToRow(line, g, 1);
        QCOMPARE(g.row(1), cells);
        QCOMPARE(g.colCount(), cols);

        const QByteArray bytes = toGbk(line);
        GridTable lazy(cols, 2);
        // The byte path reads the same line as GBK from an offset and length and must give the
        // same cells.
        lazy.setRowFromGbkLine(1, bytes, 0, bytes.size());
        QCOMPARE(lazy.row(1), cells);
    }

    void countCells_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one") << "^^" << 1;
        // Separators are counted, each taking two carets: three carets hold one, four hold two.
        QTest::newRow("three carets hold one separator") << "^^^" << 1;
        QTest::newRow("four carets hold two") << "^^^^" << 2;
        QTest::newRow("row line") << "1^^定时^^^^" << 3;
        // The first caret is the trail byte of the two-byte character, leaving one caret, too few
        // for a separator.
        QTest::newRow("gbk trail caret") << fromGbk("\xB0\x5E^") << 0;
    }
    void countCells() {
        QFETCH(QString, line);
        QFETCH(int, count);
        QCOMPARE(CountCells(line), count);
        const QByteArray bytes = toGbk(line);
        QCOMPARE(countCellsGbk(bytes.constData(), bytes.size()), count);
    }

    void sectionWithoutRow0LeavesGridUntouched() {
        const QString ini = path("norow0.ini");
        // The section has Row1 but no Row0, and the Row0 of another section does not count.
        writeBytes(ini, "[Sched]\r\nRow1=1^^a^^\r\n[Other]\r\nRow0=x^^\r\n");
        GridTable g = gridOf({{"h1", "h2"}, {"1", "x"}, {"2", "y"}});
        LoadGridFromIni(ini, "Sched", g);
        QCOMPARE(cellsOf(g), (QList<QStringList>{{"h1", "h2"}, {"1", "x"}, {"2", "y"}}));
        // A missing file also leaves the grid as it was.
        LoadGridFromIni(path("missing.ini"), "Sched", g);
        QCOMPARE(g.rowCount(), 3);
    }

    void sectionSetsRowCountWhateverTheGridHad_data() {
        QTest::addColumn<int>("rowsBefore");
        QTest::newRow("grid of 40 rows shrinks") << 40;
        QTest::newRow("grid of 4 rows grows") << 4;
    }
    void sectionSetsRowCountWhateverTheGridHad() {
        QFETCH(int, rowsBefore);
        const QString ini = path("rows12.ini");
        // Twelve saved rows, three columns wide.
        GridTable saved(3, 12);
        for (int r = 0; r < 12; ++r)
            saved.setRow(r, {QString::number(r), QStringLiteral("节目%1").arg(r), ""});
        SaveGridToIni(ini, "Sched", saved);
        GridTable g(2, rowsBefore);
        g.setFixedRows(1);
        // Loading sets twelve rows and three columns from the section whether the grid had 40 or 4
        // rows, and keeps the one fixed row.
        LoadGridFromIni(ini, "Sched", g);
        QCOMPARE(g.rowCount(), 12);
        QCOMPARE(g.colCount(), 3);
        QCOMPARE(g.fixedRows(), 1);
        QCOMPARE(cellsOf(g), cellsOf(saved));
    }

    void columnCountGrowsFromRow0AndNeverShrinks() {
        const QString ini = path("cols.ini");
        // Row0 holds two cells and Row1 four.
        writeBytes(ini, "[S]\nRow0=a^^b^^\nRow1=1^^2^^3^^4^^\n");
        GridTable g(5, 2);
        LoadGridFromIni(ini, "S", g);
        // A five-column grid keeps all five columns and Row1 fills the first four.
        QCOMPARE(g.colCount(), 5);
        QCOMPARE(g.row(1), (QStringList{"1", "2", "3", "4", ""}));
        GridTable narrow(1, 2);
        LoadGridFromIni(ini, "S", narrow);
        // A one-column grid grows to Row0's two columns, and Row1's third and fourth cells are
        // dropped.
        QCOMPARE(narrow.colCount(), 2);
        QCOMPARE(narrow.row(1), (QStringList{"1", "2"}));
    }

    // A 2047-byte read buffer used to cut long rows silently; values are now read whole.
    void longRowLineReadsBackWhole() {
        const QString ini = path("long.ini");
        GridTable g(40, 2);
        for (int c = 0; c < 40; ++c) {
            g.setCell(c, 0, QStringLiteral("列%1").arg(c));
            // Each data cell holds over 80 characters, so the 40 cells make a line of more than
            // 3000 GBK bytes, as checked next.
            g.setCell(c, 1, QStringLiteral("文件%1/").arg(c) + QString(80, QChar(u'x')));
        }
        QVERIFY(toGbk(RowToLine(g, 1)).size() > 3000);
        SaveGridToIni(ini, "Long", g);
        GridTable back(1, 2);
        LoadGridFromIni(ini, "Long", back);
        QCOMPARE(cellsOf(back), cellsOf(g));
    }

    void saveErasesTheLongerOlderTable() {
        const QString ini = path("shrink.ini");
        // The first save writes nine rows and the second two.
        SaveGridToIni(ini, "S", GridTable(2, 9));
        SaveGridToIni(ini, "S", gridOf({{"a", "b"}, {"1", "2"}}));
        // The second save must remove Row2 to Row8, and loading then gives two rows even into a
        // 30-row grid.
        QVERIFY(!IniFile::load(ini).hasKey("S", "Row2"));
        GridTable g(2, 30);
        LoadGridFromIni(ini, "S", g);
        QCOMPARE(g.rowCount(), 2);
    }

    void loneRow0StillGivesTwoRows() {
        const QString ini = path("lone.ini");
        // Row1 has an empty value, without even separators.
        writeBytes(ini, "[S]\r\nRow0=a^^b^^\r\nRow1=\r\nRow2=x^^\r\n");
        GridTable g(2, 5);
        LoadGridFromIni(ini, "S", g);
        // The empty Row1 ends the table, so Row2 is not read, yet the header and one empty data
        // row remain.
        QCOMPARE(cellsOf(g), (QList<QStringList>{{"a", "b"}, {"", ""}}));
    }

    void rowKeysMatchWithoutCaseFirstOneWins() {
        const QString ini = path("case.ini");
        // Section and key names match in any case, and of the two Row1 keys the first in the file
        // is used.
        writeBytes(ini, "[sched]\r\nROW0=h^^\r\nrow1=first^^\r\nRow1=second^^\r\n");
        GridTable g(1, 2);
        LoadGridFromIni(ini, "SCHED", g);
        QCOMPARE(cellsOf(g), (QList<QStringList>{{"h"}, {"first"}}));
    }

    void missingOrEmptyTextFileGivesHeaderAndOneEmptyRow_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("one empty line") << true << QByteArray("\r\n");
    }
    void missingOrEmptyTextFileGivesHeaderAndOneEmptyRow() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, bytes);
        const QString file = path("empty.txt");
        // Removed first because the shared directory keeps files between data rows.
        QFile::remove(file);
        if (exists)
            writeBytes(file, bytes);
        GridTable g = gridOf({{"名称", "路径"}, {"a", "b"}, {"c", "d"}});
        // The header stays, the old data rows go and one empty row is left; the return value
        // counts invalid GBK bytes, here 0.
        QCOMPARE(LoadGridFromText(g, file), 0);
        QCOMPARE(cellsOf(g), (QList<QStringList>{{"名称", "路径"}, {"", ""}}));
    }

    void textFileLinesAndLineEnds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("invalid");
        QTest::addColumn<QList<QStringList>>("rows");
        // The first line has three cells, so the one-column grid widens to three and the shorter
        // line gets an empty last cell.
        QTest::newRow("crlf, first line widens the grid")
            << QByteArray("1^^a^^b^^\r\n2^^c^^\r\n") << 0
            << QList<QStringList>{{"h", "", ""}, {"1", "a", "b"}, {"2", "c", ""}};
        // A lone LF and a lone CR each end a line too.
        QTest::newRow("lf and lone cr")
            << QByteArray("1^^a^^\n2^^b^^\r3^^c^^") << 0
            << QList<QStringList>{{"h", ""}, {"1", "a"}, {"2", "b"}, {"3", "c"}};
        // A last line without a line ending still loads.
        QTest::newRow("cut-off last line still loads")
            << QByteArray("1^^a^^\r\n2^^b") << 0
            << QList<QStringList>{{"h", ""}, {"1", "a"}, {"2", "b"}};
        // The 0xFF byte and the lead byte cut off by the line end are each counted once and become
        // U+FFFD, giving 2.
        QTest::newRow("invalid gbk is counted and replaced")
            << QByteArray("1^^a\xFF^^\r\n2^^\xCB\r\n") << 2
            << QList<QStringList>{{"h", ""}, {"1", "a\uFFFD"}, {"2", "\uFFFD"}};
    }
    void textFileLinesAndLineEnds() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, invalid);
        QFETCH(QList<QStringList>, rows);
        const QString file = path("lines.txt");
        writeBytes(file, bytes);
        GridTable g(1, 2);
        // Text files hold data rows only, so the header cell "h" must survive the load.
        g.setCell(0, 0, "h");
        QCOMPARE(LoadGridFromText(g, file), invalid);
        QCOMPARE(cellsOf(g), rows);
    }

    void hugeLineAndCaretRunsDoNotHang() {
        QByteArray bytes;
        // Reserved up front because the loop appends about 1.5 million times.
        bytes.reserve(10 * 1024 * 1024 + 16);
        while (bytes.size() < 10 * 1024 * 1024)
            bytes.append("ab^^^\xB6\xA8");
        bytes.append("\r\nlast");
        const QString file = path("huge.txt");
        writeBytes(file, bytes);
        GridTable g(1, 2);
        // The file is one huge line plus "last", so with the header there are three rows.
        QCOMPARE(LoadGridFromText(g, file), 0);
        QCOMPARE(g.rowCount(), 3);
        // Each repeat holds one separator, and the loop runs until 10485760 bytes, taking 10485760
        // / 7 rounded up repeats; since 10485760 is not a multiple of 7 that is 1497965 + 1 =
        // 1497966.
        QCOMPARE(g.colCount(), 10 * 1024 * 1024 / 7 + 1);
        QCOMPARE(g.cell(0, 1), QStringLiteral("ab"));
        // The third caret and the two-byte character carry over into the next cell, ahead of its
        // "ab".
        QCOMPARE(g.cell(1, 1), QStringLiteral("^定ab"));
        QCOMPARE(g.cell(0, 2), QStringLiteral("last"));
    }

    void randomGridsRoundTrip_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 25; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void randomGridsRoundTrip() {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        const int cols = rng.bounded(1, 16);
        const int rows = rng.bounded(2, 60);
        // One to 15 columns and 2 to 59 rows.
        GridTable g(cols, rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                g.setCell(c, r, randomCell(rng));
        // A data row whose first cell is empty is still a row; an all-empty line must load too.
        const QString ini = path("round.ini");
        // A comment line and another section sit in the file before the save and must survive it,
        // which is checked after loading.
        writeBytes(ini, "; station settings\r\n[Other]\r\nKey=1\r\n");
        SaveGridToIni(ini, "Grid", g);
        GridTable fromIni(1, 2);
        LoadGridFromIni(ini, "Grid", fromIni);
        QCOMPARE(cellsOf(fromIni), cellsOf(g));
        QCOMPARE(ReadIniString(ini, "Other", "Key"), QStringLiteral("1"));

        const QString txt = path("round.txt");
        SaveGridToText(g, txt);
        GridTable fromText(1, 2);
        QCOMPARE(LoadGridFromText(fromText, txt), 0);
        // Text files hold no header, so the column count comes from the data lines alone.
        QCOMPARE(fromText.colCount(), cols);
        // Row 0 is copied from the source because the text file never stored it.
        fromText.setRow(0, g.row(0));
        QCOMPARE(cellsOf(fromText), cellsOf(g));
    }

    void textFileIsGbkWithCrLf() {
        const QString file = path("gbk.txt");
        SaveGridToText(gridOf({{"h", "h"}, {"1", "宋体"}, {"2", ""}}), file);
        // The header row is not written, and each data row is its RowToLine text in GBK ending
        // with CRLF.
        QCOMPARE(readBytes(file), QByteArray("1^^\xCB\xCE\xCC\xE5^^\r\n2^^^^\r\n"));
    }

    void appendAfterCutOffLineStartsAFreshLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The row's two cells plus the extra cell "end" form one line, each followed by its
        // separator.
        QTest::newRow("missing file is created") << QByteArray() << QByteArray("9^^x^^end^^\r\n");
        QTest::newRow("whole lines")
            << QByteArray("1^^a^^\r\n") << QByteArray("1^^a^^\r\n9^^x^^end^^\r\n");
        // A file ending mid-line gets CRLF first, so the new row starts a line of its own.
        QTest::newRow("cut-off line")
            << QByteArray("1^^a^^\r\n2^^b") << QByteArray("1^^a^^\r\n2^^b\r\n9^^x^^end^^\r\n");
        // A file ending in a lone CR only gets the LF that completes it.
        QTest::newRow("cut between cr and lf")
            << QByteArray("1^^a^^\r") << QByteArray("1^^a^^\r\n9^^x^^end^^\r\n");
    }
    void appendAfterCutOffLineStartsAFreshLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString file = path("history.His");
        QFile::remove(file);
        if (!before.isEmpty())
            writeBytes(file, before);
        AppendGridRowToText(gridOf({{"h", "h"}, {"9", "x"}}), 1, file, "end");
        QCOMPARE(readBytes(file), after);
        GridTable g(3, 2);
        LoadGridFromText(g, file);
        // Read back, the extra cell lands in the third column of the last row.
        QCOMPARE(g.row(g.rowCount() - 1), (QStringList{"9", "x", "end"}));
    }

    void appendLineWritesGbkAndCreatesTheFile() {
        const QString file = path("log.TXT");
        QFile::remove(file);
        // Each call creates the file if needed and adds the line in GBK followed by CRLF.
        AppendLineToText(file, QStringLiteral("08:00:00.000:宋体"));
        AppendLineToText(file, QStringLiteral("second"));
        QCOMPARE(readBytes(file), QByteArray("08:00:00.000:\xCB\xCE\xCC\xE5\r\nsecond\r\n"));
    }

    // Root ignores permissions, so an unwritable place is a folder path through a regular file.
    void writeIntoUnwritablePlaceThrowsNamingThePath_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("grid text") << 0;
        QTest::newRow("grid section") << 1;
        QTest::newRow("ini key") << 2;
        QTest::newRow("append") << 3;
    }
    void writeIntoUnwritablePlaceThrowsNamingThePath() {
        QFETCH(int, kind);
        writeBytes(path("plainfile"), "x");
        // "plainfile" is a regular file, so a path through it cannot be created or opened.
        const QString target = path("plainfile/Kavro.INI");
        const GridTable g(2, 2);
        try {
            switch (kind) {
                case 0:
                    SaveGridToText(g, target);
                    break;
                case 1:
                    SaveGridToIni(target, "S", g);
                    break;
                case 2:
                    WriteIniString(target, "S", "K", "V");
                    break;
                default:
                    AppendLineToText(target, "x");
            }
            // Reached only when the write returned without throwing.
            QFAIL("no FileError");
        } catch (const FileError& e) {
            QCOMPARE(e.path(), target);
            // The reason must mention a directory, and its text is printed when it does not.
            QVERIFY2(e.reason().contains("directory", Qt::CaseInsensitive), qPrintable(e.reason()));
        }
    }

    void failedWriteLeavesOldFileWhole_data() {
        QTest::addColumn<bool>("ini");
        QTest::newRow("grid text") << false;
        QTest::newRow("grid section") << true;
    }
    void failedWriteLeavesOldFileWhole() {
        QFETCH(bool, ini);
        QTemporaryDir dir;
        // Both cases start from the same bytes and differ only in file name and writer.
        const QString file = dir.filePath(ini ? "Kavro.INI" : "table.jgg");
        const QByteArray old = "[S]\r\nRow0=old^^\r\nRow1=1^^\r\n";
        writeBytes(file, old);
        GridTable big(10, 3000);
        // Each cell is six Chinese characters, twelve GBK bytes plus two for "^^", so a row is 140
        // bytes and 3000 rows about 420000, far beyond the 64 KiB limit set below.
        for (int r = 0; r < big.rowCount(); ++r)
            big.setRow(r, QStringList(10, QStringLiteral("定时文件播出")));
        {
            // The limit holds only inside this block, so the checks after it can read the file.
            FileSizeLimit limit(64 * 1024);
            try {
                if (ini)
                    SaveGridToIni(file, "S", big);
                else
                    SaveGridToText(big, file);
                QFAIL("no FileError");
            } catch (const FileError& e) {
                QCOMPARE(e.path(), file);
                QVERIFY(!e.reason().isEmpty());
            }
        }
        // The old bytes must be unchanged after the failed write.
        QCOMPARE(readBytes(file), old);
        // No temporary file is left; an INI file keeps the companion that carries its lock.
        QStringList expected{QFileInfo(file).fileName()};
        if (ini)
            expected << QFileInfo(FileUpdateLock::lockPath(file)).fileName();
        // Hidden files are listed too, so a dot-named leftover would also fail the compare.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
    }

    void rewriteKeepsPermissionsAndFollowsSymlink() {
        const QString real = path("real.ini");
        const QString link = path("link.ini");
        writeBytes(real, "[A]\r\nk=1\r\n");
        // Only the owner may read and write, so a rewrite that reset permissions would show below.
        QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(link);
        QVERIFY(QFile::link(real, link));
        WriteIniString(link, "A", "k", "2");
        // The rewrite changes the target's contents and leaves the link a link.
        QVERIFY(QFileInfo(link).isSymLink());
        // Section and key names are matched without regard to case.
        QCOMPARE(ReadIniString(real, "a", "K"), QStringLiteral("2"));
        // Writers through the link and through the file's own name take one lock.
        QCOMPARE(FileUpdateLock::lockPath(link), real + QStringLiteral(".lock"));
        const QFile::Permissions perms = QFile::permissions(real);
        QVERIFY(perms & QFile::WriteOwner);
        // The owner keeps write access and no read access is added for group or others.
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther)));
    }
};

QTEST_GUILESS_MAIN(TestGridFiles)
#include "test_gridfiles.moc"
