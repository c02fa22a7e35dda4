// Exports of a table: .xlsx read back from its shared strings, CSV bytes, the PDF's pages, and
// failures that leave no file behind.

#include "common/fileerror.h"
#include "common/gridtable.h"
#include "stats/printpages.h"
#include "stats/tableexport.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// The texts of the shared strings table, in order (Python's zipfile reads the workbook's part).
QStringList sharedStrings(const QString& xlsx) {
    QProcess unzip;
    unzip.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile; "
             "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('xl/sharedStrings.xml'))"),
         xlsx});
    // The failure text is returned as a one-item list, so the following comparison fails and shows
    // the text.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {QStringLiteral("reading the workbook failed")};
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    QStringList out;
    // Captures the text of each <t> element, with or without attributes. The text must not contain
    // further tags.
    static const QRegularExpression t(QStringLiteral("<t(?: [^>]*)?>([^<]*)</t>"));
    for (auto it = t.globalMatch(xml); it.hasNext();) {
        QString s = it.next().captured(1);
        // &amp; is decoded last, so a stored "&amp;lt;" becomes "&lt;" and not "<".
        s.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.append(s);
    }
    return out;
}

// Each byte is read as one Latin-1 character, so binary streams cannot break the count. The
// negative lookahead skips "/Type /Pages", so only page objects are counted. Returns -1 when the
// file cannot be opened.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString bytes = QString::fromLatin1(f.readAll());
    return static_cast<int>(
        bytes.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))));
}

// The header is followed by records data rows, numbered with three digits (7 becomes "007"). The
// third column holds a comma and quotes.
GridTable sample(int records) {
    GridTable t(3, records + 1);
    t.setRow(0, {QStringLiteral("编号"), QStringLiteral("文件名"), QStringLiteral("说明")});
    for (int r = 1; r <= records; ++r)
        t.setRow(r, {QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0')),
                     QStringLiteral("D:\\音乐\\歌%1.mp3").arg(r), QStringLiteral("a,\"b\"")});
    return t;
}

}  // namespace

class TestTableExport : public QObject {
    Q_OBJECT

private slots:
    void xlsxCellsAreText() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导出.xlsx"));
        GridTable t = sample(2);
        // "1.50" and a leading apostrophe must survive as typed, just like "001", which shows
        // every cell is written as text and not as a number.
        t.setCell(2, 2, QStringLiteral("1.50"));
        t.setCell(1, 2, QStringLiteral("'引号"));
        QStringList warnings;
        WriteXlsx(path, t, QStringLiteral("统计"), &warnings);
        QVERIFY(warnings.isEmpty());
        // The shared strings appear in row order, header first, and each distinct text appears
        // once.
        QCOMPARE(sharedStrings(path),
                 (QStringList{"编号", "文件名", "说明", "001", "D:\\音乐\\歌1.mp3", "a,\"b\"",
                              "002", "'引号", "1.50"}));
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    }

    void xlsxCutsOverlongCells() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xlsx"));
        GridTable t = sample(1);
        // The cell in column 2 of data row 1 is filled with ten characters more than the xlsx
        // limit.
        t.setCell(2, 1, QString(kXlsxMaxCellChars + 10, QChar(0x4E2D)));
        QStringList warnings;
        WriteXlsx(path, t, QStringLiteral("统计"), &warnings);
        QCOMPARE(warnings.size(), 1);
        // The warning counts rows and columns from 1, so column index 2 of data row 1 is reported
        // as the first row, third column.
        QVERIFY(warnings[0].contains(QStringLiteral("第1行第3列")));
        const QStringList strings = sharedStrings(path);
        // Index 5 is that cell: three header strings, then "001" and the path, then the long text
        // cut to the limit.
        QCOMPARE(strings.value(5).size(), kXlsxMaxCellChars);
    }

    void xlsxFailureLeavesNoFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/a.xlsx"));
        // The parent folder does not exist, so WriteXlsx throws FileError. It leaves neither the
        // target nor its .part file behind.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 WriteXlsx(path, sample(1), QStringLiteral("x"), nullptr));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    }

    void csvBytes() {
        GridTable t = sample(1);
        t.setCell(2, 1, QStringLiteral("两行\n文本"));
        // Line ends are CRLF, backslashes stay as they are, and a field containing a newline is
        // quoted.
        QCOMPARE(CsvBytes(t),
                 QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral("编号,文件名,说明\r\n001,D:\\音乐\\歌1.mp3,\"两行\n文本\"\r\n")
                         .toUtf8());
        // The empty table's placeholder row is no record.
        GridTable empty(2, 2);
        empty.setRow(0, {QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(CsvBytes(empty), QByteArray("\xEF\xBB\xBF"
                                             "a,b\r\n"));
    }

    void pdfPageCount_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pages");
        // With the layout from ResetColumns, the page break falls between 40 and 41 records. With
        // no records there is still one page holding the header.
        QTest::newRow("40 records one page") << 40 << 1;
        QTest::newRow("41 records two pages") << 41 << 2;
        QTest::newRow("no records one page") << 0 << 1;
    }
    void pdfPageCount() {
        QFETCH(int, records);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.pdf"));
        PrintLayout layout;
        ResetColumns(layout, 3);
        ExportTable(path, sample(records), layout, QDateTime::currentDateTime(), nullptr);
        QCOMPARE(pdfPages(path), pages);
    }

    void exportFormats() {
        // The extension is matched without regard to case. The ".xls" extension is Unknown, and
        // ExportTable throws FileError for it.
        QCOMPARE(ExportFormatOf(QStringLiteral("/a/b.XLSX")), ExportFormat::Xlsx);
        QCOMPARE(ExportFormatOf(QStringLiteral("b.csv")), ExportFormat::Csv);
        QCOMPARE(ExportFormatOf(QStringLiteral("b.Pdf")), ExportFormat::Pdf);
        QCOMPARE(ExportFormatOf(QStringLiteral("b.xls")), ExportFormat::Unknown);
        QTemporaryDir dir;
        PrintLayout layout;
        QVERIFY_THROWS_EXCEPTION(FileError, ExportTable(dir.filePath(QStringLiteral("a.xls")),
                                                        sample(1), layout, QDateTime(), nullptr));
    }
};

int main(int argc, char** argv) {
    // The platform is chosen when QGuiApplication is constructed, so the variable must be set
    // before that. The GUI application gives PDF painting its fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestTableExport t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_tableexport.moc"
