// The printed pages of a table: paging with subtotals, totals and footers, the statistics
// report, column widths, zoom steps and report files.

#include "common/fileerror.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "stats/printpages.h"
#include "stats/reportfile.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// A fixed stamp keeps the footers stable: its date shows on every page, the full date and time in
// the report.
const QDateTime kStamp(QDate(2026, 5, 6), QTime(9, 8, 7));

// records rows: number, name, amount (amount = 1.5 each).
GridTable tableOf(int records) {
    // Three columns and records + 1 rows, since row 0 is the header.
    GridTable t(3, records + 1);
    t.setRow(0, {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("金额")});
    for (int r = 1; r <= records; ++r)
        t.setRow(r, {QString::number(r), QStringLiteral("节目%1").arg(r), QStringLiteral("1.5")});
    for (int c = 0; c < 3; ++c)
        t.setColWidth(c, 60);
    return t;
}

PrintLayout layoutFor(const GridTable& t) {
    PrintLayout l;
    l.title = QStringLiteral("测试报表");
    ResetColumns(l, t.colCount());
    // Only the amount column is summed, so the totals are records × 1.5, e.g. 40 records give
    // 60.00.
    l.sumColumns[2] = true;
    l.font = QFont(QStringLiteral("Noto Sans CJK SC"), 9);
    return l;
}

// Returns the texts drawn on page n, in drawing order, for comparison.
QStringList drawPage(const PrintPages& pages, int n) {
    QImage image(800, 1100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    return pages.drawListPage(painter, image.rect(), n);
}

}  // namespace

class TestPrintPages : public QObject {
    Q_OBJECT

private slots:
    // Page size is the layout's default; the 41-record rows show it holds 40 records.
    void paging_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("lastTexts");  // the texts after the page's records

        // The subtotal row draws " " in the two unsummed columns and the sum in the amount column;
        // totals follow, then the footer.
        QTest::newRow("40 records: one page with subtotal, total and count")
            << 40 << 1 << 1
            << QStringList{" ",
                           " ",
                           "小记:60.00",
                           " ",
                           " ",
                           "共记:60.00",
                           "本页记录:40条",
                           "共有记录:40条",
                           "2026-05-06 第1页，共1页"};
        // A page that is not the last ends with its subtotal and a two-text footer, with no total
        // and no overall count.
        QTest::newRow("41 records: the first page has no total")
            << 41 << 1 << 2
            << QStringList{"40", "节目40",     "1.5",           " ",
                           " ",  "小记:60.00", "本页记录:40条", "2026-05-06 第1页，共2页"};
        // The last page holds record 41 alone: subtotal 1.50, total 61.50.
        QTest::newRow("41 records: the second page holds one record, its subtotal and the total")
            << 41 << 2 << 2
            << QStringList{"41",
                           "节目41",
                           "1.5",
                           " ",
                           " ",
                           "小记:1.50",
                           " ",
                           " ",
                           "共记:61.50",
                           "本页记录:1条",
                           "共有记录:41条",
                           "2026-05-06 第2页，共2页"};
        // With no records there is still one page carrying zero sums and counts.
        QTest::newRow("no records: one page with empty totals")
            << 0 << 1 << 1
            << QStringList{" ",
                           " ",
                           "小记:0.00",
                           " ",
                           " ",
                           "共记:0.00",
                           "本页记录:0条",
                           "共有记录:0条",
                           "2026-05-06 第1页，共1页"};
    }

    void paging() {
        QFETCH(int, records);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QStringList, lastTexts);
        const GridTable t = tableOf(records);
        const PrintPages pp(t, layoutFor(t), kStamp);
        QCOMPARE(pp.pageCount(), pages);
        const QStringList texts = drawPage(pp, page);
        QCOMPARE(texts.value(0), QStringLiteral("测试报表"));
        QCOMPARE(texts.mid(1, 3), (QStringList{"序号", "名称", "金额"}));
        QCOMPARE(texts.mid(texts.size() - lastTexts.size()), lastTexts);
        // Records on the page: with 41 records, page 2 holds min(40, 41 - 40) = 1.
        const int onPage = std::min(40, records - 40 * (page - 1));
        // Title, header, the records, subtotals, totals on the last page only, the footer.
        const bool last = page == pages;
        // For 41 records, page 1 gives 1 + 3 + 120 + 3 + 0 + 2 = 129 texts and page 2 gives 1 + 3
        // + 3 + 3 + 3 + 3 = 16.
        QCOMPARE(texts.size(), 1 + 3 + 3 * onPage + 3 + (last ? 3 : 0) + (last ? 3 : 2));
    }

    void pageCount_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        // No records still make one page.
        QTest::newRow("none") << 0 << 40 << 1;
        QTest::newRow("exact") << 80 << 40 << 2;
        QTest::newRow("one over") << 81 << 40 << 3;
        // A page size of 1 is raised to 10, so 25 records need ceil(25 / 10) = 3 pages.
        QTest::newRow("rows below the minimum count as 10") << 25 << 1 << 3;
    }
    void pageCount() {
        QFETCH(int, records);
        QFETCH(int, rows);
        QFETCH(int, pages);
        const GridTable t = tableOf(records);
        PrintLayout l = layoutFor(t);
        l.rowsPerPage = rows;
        QCOMPARE(PrintPages(t, l, kStamp).pageCount(), pages);
    }

    // With no printed column the list page draws no text at all.
    void noPrintColumnLeavesThePageWhite() {
        const GridTable t = tableOf(3);
        PrintLayout l = layoutFor(t);
        l.printColumns = {false, false, false};
        QVERIFY(drawPage(PrintPages(t, l, kStamp), 1).isEmpty());
        // The report is checked only after the sum flags are cleared too, so it has no column to
        // show.
        l.sumColumns = {false, false, false};
        QImage image(100, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        QVERIFY(PrintPages(t, l, kStamp).drawReport(painter, image.rect()).isEmpty());
    }

    // The report draws the title, each summed column's header, the total 41 × 1.5 = 61.50, the
    // record count and the full stamp.
    void report() {
        const GridTable t = tableOf(41);
        const PrintPages pp(t, layoutFor(t), kStamp);
        QImage image(800, 1100, QImage::Format_RGB32);
        QPainter painter(&image);
        QCOMPARE(pp.drawReport(painter, image.rect()),
                 (QStringList{"测试报表", "金额", "共记:61.50", "共有记录:41条",
                              "2026-05-06 09:08:07"}));
    }

    // Edges start at the left given to columnEdges and end at left plus width.
    void columnWidths_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("edges");
        // Widths 10, 30 and 60 add up to 100, so over a width of 100 the edges fall at 50, 60, 90
        // and 150.
        QTest::newRow("by screen width") << QList<int>{10, 30, 60} << QList<int>{50, 60, 90, 150};
        // A zero sum splits 100 into thirds: 83.33 and 116.67 give 83 and 116, so inner edges are
        // truncated.
        QTest::newRow("widths adding up to 0 share equally")
            << QList<int>{0, 0, 0} << QList<int>{50, 83, 116, 150};
        // A proportional split of 2, 2, 2 gives the same thirds, so these edges match the zero
        // row.
        QTest::newRow("the report's default width 2 shares equally")
            << QList<int>{2, 2, 2} << QList<int>{50, 83, 116, 150};
    }
    void columnWidths() {
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, edges);
        GridTable t = tableOf(1);
        for (int c = 0; c < 3; ++c)
            t.setColWidth(c, widths[c]);
        QCOMPARE(PrintPages(t, layoutFor(t), kStamp).columnEdges({0, 1, 2}, 50, 100.0), edges);
    }

    // Tolerances are used where the value comes from repeated steps; the exact results 3.0 and 1.0
    // are compared directly.
    void zoomSteps() {
        double z = kZoomFull;
        for (int i = 0; i < 8; ++i)
            z = ZoomIn(z);
        QVERIFY(qAbs(z - 4.29982) < 0.001);
        QCOMPARE(ZoomIn(z), 3.0);
        QCOMPARE(ZoomOut(1.1), 1.0);
        QVERIFY(qAbs(ZoomOut(3.0) - 2.5) < 1e-9);
    }

    // Every layout field set below differs from layoutFor's output, so a field dropped on save or
    // load shows up.
    void reportRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.rpt"));
        Report r;
        r.table = tableOf(3);
        r.table.setCell(1, 2, QStringLiteral("含^^分隔"));
        r.table.setColWidth(1, 123);
        r.layout = layoutFor(r.table);
        r.layout.alignments = {2, 1, 0};
        r.layout.printColumns = {true, false, true};
        r.layout.rowsPerPage = 33;
        r.layout.marginPercent = 12;
        r.layout.printGrid = true;
        r.layout.portrait = true;
        SaveReport(path, r);
        // Saving again over the same path must replace the file, not fail or append.
        SaveReport(path, r);  // over an existing file
        const Report back = LoadReport(path);
        QCOMPARE(back.table.rowCount(), 4);
        QCOMPARE(back.table.row(0), r.table.row(0));
        QCOMPARE(back.table.row(3), r.table.row(3));
        QCOMPARE(back.table.colWidth(1), 123);
        QCOMPARE(back.layout.title, r.layout.title);
        QCOMPARE(back.layout.alignments, r.layout.alignments);
        QCOMPARE(back.layout.printColumns, r.layout.printColumns);
        QCOMPARE(back.layout.sumColumns, r.layout.sumColumns);
        QCOMPARE(back.layout.rowsPerPage, 33);
        QCOMPARE(back.layout.marginPercent, 12);
        QVERIFY(back.layout.printGrid);
        QVERIFY(back.layout.portrait);
        // Any extension becomes ".rpt", a missing one is added, and upper case is lowered.
        QCOMPARE(ReportPathFor(QStringLiteral("/x/a.txt")), QStringLiteral("/x/a.rpt"));
        QCOMPARE(ReportPathFor(QStringLiteral("/x/a")), QStringLiteral("/x/a.rpt"));
        QCOMPARE(ReportPathFor(QStringLiteral("/x/a.RPT")), QStringLiteral("/x/a.rpt"));
    }

    // Hand-written INI values outside the allowed ranges must be clamped on load instead of used
    // as they are.
    void reportFromElsewhereIsClamped() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.rpt"));
        IniFile ini;
        // Cells are "^^"-terminated, so both rows give two columns.
        ini.setValue(QStringLiteral("Grid"), QStringLiteral("Row0"), QStringLiteral("A^^B^^"));
        ini.setValue(QStringLiteral("Grid"), QStringLiteral("Row1"), QStringLiteral("1^^2^^"));
        ini.setValue(QStringLiteral("Table"), QStringLiteral("RowsPerPage"), QStringLiteral("500"));
        ini.setValue(QStringLiteral("Table"), QStringLiteral("PrintLap"), QStringLiteral("-3"));
        ini.setValue(QStringLiteral("Table"), QStringLiteral("ColWidth-0"), QStringLiteral("-9"));
        // Column 0 has no Align key and gets 0; the 7 for column 1 becomes 2.
        ini.setValue(QStringLiteral("Align"), QStringLiteral("Col-1"), QStringLiteral("7"));
        ini.save(path);
        const Report r = LoadReport(path);
        QCOMPARE(r.layout.rowsPerPage, kMaxRowsPerPage);
        QCOMPARE(r.layout.marginPercent, kMinMarginPercent);
        QCOMPARE(r.table.colWidth(0), 0);
        // Column 1 has no width key and gets the report default; column 0's -9 becomes 0.
        QCOMPARE(r.table.colWidth(1), kReportDefaultColWidth);
        QCOMPARE(r.layout.alignments, (QList<int>{0, 2}));
        // Without print flags in the file, no column is printed.
        QCOMPARE(r.layout.printColumns, (QList<bool>{false, false}));
        // A missing report file raises FileError instead of returning an empty report.
        QVERIFY_THROWS_EXCEPTION(FileError, LoadReport(dir.filePath(QStringLiteral("none.rpt"))));
    }
};

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, so the offscreen platform is used and QPainter and
    // fonts work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestPrintPages t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_printpages.moc"
