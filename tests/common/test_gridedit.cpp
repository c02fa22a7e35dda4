/*
 * Exercises the grid-editing helpers on GridTable: numbering, row and column edits, single-row and
 * whole-grid copies, condition filters, sorting in GBK byte order, duration and number sums, and
 * column fitting. Grids are built from lists of rows with gridOf and read back with cellsOf, row 0
 * being the header. GridTable takes columns before rows, both in its constructor and in cell(col,
 * row). Row edits are also checked for where they leave the current row.
 */
#include "common/gridedit.h"
#include "common/gridfixtures.h"
#include "common/textcodec.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace kavro;

namespace {

using test::cellsOf;
using test::gridOf;

// Reads one column from top to bottom, header included, so expectations list the header first.
QStringList column(const GridTable& g, int col) {
    QStringList out;
    for (int r = 0; r < g.rowCount(); ++r)
        out.append(g.cell(col, r));
    return out;
}

using Rows = QList<QStringList>;
// Each data row is distinct, so a row that is moved, lost or doubled shows in the compare.
const Rows kThree = {{"No", "Name"}, {"1", "a"}, {"2", "b"}, {"3", "c"}};

}  // namespace

class TestGridEdit : public QObject {
    Q_OBJECT
private slots:
    void numberRowsPadsToWidth() {
        GridTable g(2, 11);
        // Numbers column 0 from row 1, padding with spaces to width 4: row 1 gives "   1", row 10
        // gives "  10", and the header cell stays empty.
        NumberRows(g, 0, 1, u' ', 4);
        QCOMPARE(g.cell(0, 1), QStringLiteral("   1"));
        QCOMPARE(g.cell(0, 2), QStringLiteral("   2"));
        QCOMPARE(g.cell(0, 10), QStringLiteral("  10"));
        QCOMPARE(g.cell(0, 0), QString());
    }

    void rowOperations_data() {
        // op picks the edit: 0 delete, 1 insert, 2 append, 3 swap with row 3, 4 copy onto row 3,
        // anything else clear; current is the row expected to be current afterwards.
        QTest::addColumn<Rows>("before");
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("index");
        QTest::addColumn<Rows>("after");
        QTest::addColumn<int>("current");
        const Rows one = {{"No", "Name"}, {"1", "a"}};
        // The table never drops below the header plus one data row, so deleting the last remaining
        // row empties its cells instead.
        QTest::newRow("delete the only row clears it and keeps two rows")
            << one << 0 << 1 << Rows{{"No", "Name"}, {"", ""}} << 1;
        QTest::newRow("delete the last row selects the one above")
            << kThree << 0 << 3 << Rows{{"No", "Name"}, {"1", "a"}, {"2", "b"}} << 2;
        QTest::newRow("delete a middle row shifts up")
            << kThree << 0 << 1 << Rows{{"No", "Name"}, {"2", "b"}, {"3", "c"}} << 1;
        QTest::newRow("delete the header is refused") << kThree << 0 << 0 << kThree << 1;
        QTest::newRow("insert before a row")
            << kThree << 1 << 2
            << Rows{{"No", "Name"}, {"1", "a"}, {"", ""}, {"2", "b"}, {"3", "c"}} << 2;
        QTest::newRow("insert at an empty row does nothing")
            << Rows{{"No", "Name"}, {"", ""}} << 1 << 1 << Rows{{"No", "Name"}, {"", ""}} << 1;
        // Row 1's second cell is empty, so the table counts as empty: appending shrinks it to the
        // header and row 1, keeping row 1's cells, rather than adding a row.
        QTest::newRow("append to an empty table reuses row 1")
            << Rows{{"No", "Name"}, {"9", ""}, {"x", ""}} << 2 << 0
            << Rows{{"No", "Name"}, {"9", ""}} << 1;
        // With data present a fourth data row is added and becomes current.
        QTest::newRow("append adds an empty row")
            << kThree << 2 << 0 << kThree + Rows{{"", ""}} << 4;
        QTest::newRow("swap") << kThree << 3 << 1
                              << Rows{{"No", "Name"}, {"3", "c"}, {"2", "b"}, {"1", "a"}} << 1;
        QTest::newRow("copy within")
            << kThree << 4 << 1 << Rows{{"No", "Name"}, {"1", "a"}, {"2", "b"}, {"1", "a"}} << 1;
        QTest::newRow("clear") << kThree << 5 << 0 << Rows{{"No", "Name"}, {"", ""}} << 1;
    }
    void rowOperations() {
        QFETCH(Rows, before);
        QFETCH(int, op);
        QFETCH(int, index);
        QFETCH(Rows, after);
        QFETCH(int, current);
        GridTable g = gridOf(before);
        // Every case starts with row 1 current, so the expected current row shows how the edit
        // moved it.
        g.setCurrentRow(1);
        switch (op) {
            case 0:
                DeleteRow(g, index);
                break;
            case 1:
                InsertEmptyRow(g, index);
                break;
            case 2:
                AppendEmptyRow(g);
                break;
            case 3:
                SwapRows(g, index, 3);
                break;
            case 4:
                CopyRowWithin(g, index, 3);
                break;
            default:
                ClearGrid(g);
        }
        QCOMPARE(cellsOf(g), after);
        QCOMPARE(g.currentRow(), current);
    }

    void appendGridRowsReusesAnEmptyFirstRow() {
        GridTable target = gridOf({{"No", "Name"}, {"", ""}});
        // The target's only data row is empty, so the three source rows take its place instead of
        // following a blank row.
        AppendGridRows(gridOf(kThree), target);
        QCOMPARE(cellsOf(target), kThree);
        // A source row whose first cell is empty is skipped, so this call adds nothing.
        AppendGridRows(gridOf({{"No", "Name"}, {"", "ignored"}}), target);
        QCOMPARE(cellsOf(target), kThree);
        // A real row lands after the three already there, at index 4.
        AppendGridRows(gridOf({{"No", "Name"}, {"4", "d"}}), target);
        QCOMPARE(target.row(4), (QStringList{"4", "d"}));
    }

    void copyRowKeepsTargetCellsBeyondTheSource() {
        GridTable target = gridOf({{"a", "b", "c"}, {"x", "y", "z"}});
        // Only the source's two cells are copied; the target's third cell keeps "z".
        CopyRow(gridOf({{"h", "h"}, {"1", "2"}}), 1, target, 1);
        QCOMPARE(target.row(1), (QStringList{"1", "2", "z"}));
        GridTable narrow(1, 2);
        // Into a one-column target just the first cell fits.
        CopyRow(target, 1, narrow, 1);
        QCOMPARE(narrow.row(1), QStringList{"1"});
    }

    void copyGridTakesColumnsAndWidths() {
        GridTable source = gridOf(kThree);
        source.setColWidth(1, 200);
        GridTable target(5, 9);
        // The target starts with five columns and nine rows and ends with the source's shape,
        // cells and column widths.
        CopyGrid(source, target);
        QCOMPARE(cellsOf(target), kThree);
        QCOMPARE(target.colWidth(1), 200);
    }

    void filters_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("names");
        // Each case filters column 1 of a fixed source; names lists the target's column 1, header
        // first.
        QTest::newRow("equal") << "="
                               << "b" << QStringList{"Name", "b"};
        // Comparisons follow GBK byte order, so the Chinese cell counts as greater than any ASCII
        // letter.
        QTest::newRow("greater") << ">"
                                 << "a" << QStringList{"Name", "b", QStringLiteral("定时")};
        QTest::newRow("greater or equal")
            << ">="
            << "b" << QStringList{"Name", "b", QStringLiteral("定时")};
        QTest::newRow("less") << "<"
                              << "b" << QStringList{"Name", "a"};
        QTest::newRow("less or equal") << "<="
                                       << "b" << QStringList{"Name", "a", "b"};
        QTest::newRow("contains") << QStringLiteral("包含") << QStringLiteral("时")
                                  << QStringList{"Name", QStringLiteral("定时")};
        QTest::newRow("differs") << "<>"
                                 << "b" << QStringList{"Name", "a", QStringLiteral("定时")};
        // When no row matches, the target still holds the header and one empty data row.
        QTest::newRow("no match gives one empty row") << "="
                                                      << "zz" << QStringList{"Name", ""};
        QTest::newRow("unknown operator matches nothing") << "~"
                                                          << "a" << QStringList{"Name", ""};
    }
    void filters() {
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QStringList, names);
        const GridTable source =
            gridOf({{"No", "Name"}, {"1", "a"}, {"2", "b"}, {"3", QStringLiteral("定时")}});
        // The target starts with one column and seven rows and is reshaped by the filter, keeping
        // one fixed header row.
        GridTable target(1, 7);
        FilterRowsByCondition(source, target, 1, op, value);
        QCOMPARE(column(target, 1), names);
        QCOMPARE(target.fixedRows(), 1);
        if (op == u"=") {
            GridTable equal(1, 7);
            // The dedicated equality filter must build the same grid as the "=" operator.
            FilterRowsEqual(source, equal, 1, value);
            QCOMPARE(cellsOf(equal), cellsOf(target));
        }
    }

    // Byte order of the GBK texts: 啊 (B0A1) sorts before 一 (D2BB) although its Unicode value is
    // larger, and ASCII sorts before both.
    void sortFollowsGbkByteOrder() {
        GridTable g = gridOf({{"No", "Name"},
                              {"1", QStringLiteral("一")},
                              {"2", QStringLiteral("啊")},
                              {"3", "b"},
                              {"4", QStringLiteral("定时")},
                              {"5", "B"}});
        // Sorts rows 1 to 5 inclusive by column 1; "B" comes before "b" because uppercase letters
        // have smaller byte values.
        SortRowsAscending(g, 1, 1, 5);
        QCOMPARE(column(g, 1), (QStringList{"Name", "B", "b", QStringLiteral("啊"),
                                            QStringLiteral("定时"), QStringLiteral("一")}));
        // Column 0 follows its keys, so whole rows moved and not just the sorted column.
        QCOMPARE(column(g, 0), (QStringList{"No", "5", "3", "2", "4", "1"}));
        SortRowsDescending(g, 1, 1, 5);
        // All keys differ, so descending order is the exact reverse of ascending.
        QCOMPARE(column(g, 0), (QStringList{"No", "1", "4", "2", "3", "5"}));
    }

    void sortOrdersRandomRangesLikeAReferenceSort_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 20; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void sortOrdersRandomRangesLikeAReferenceSort() {
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);
        static const QString kChars = QStringLiteral("ab定时一啊0:9");
        // Between 2 and 299 rows; each key has 0 to 3 characters from a small set, so empty and
        // repeated keys are common.
        const int rows = rng.bounded(2, 300);
        GridTable g(2, rows);
        for (int r = 0; r < rows; ++r) {
            QString key;
            for (int i = rng.bounded(0, 4); i > 0; --i)
                key += kChars[rng.bounded(kChars.size())];
            // Column 1 stores each row's original index, used below to trace where every row went.
            g.setRow(r, {key, QString::number(r)});
        }
        const int first = rng.bounded(0, rows);
        // first and last are inclusive, may be equal and may include row 0, so one-row ranges and
        // the header row get sorted too.
        const int last = rng.bounded(first, rows);
        const GridTable before = g;
        SortRowsAscending(g, 0, first, last);
        QStringList expected = column(before, 0);
        // The reference orders keys by their GBK bytes; it need not be stable since only keys are
        // compared, and tied keys are equal strings.
        std::sort(expected.begin() + first, expected.begin() + last + 1,
                  [](const QString& a, const QString& b) { return toGbk(a) < toGbk(b); });
        QCOMPARE(column(g, 0), expected);
        // Whole rows moved: each key still sits beside its own row number.
        for (int r = 0; r < rows; ++r)
            QCOMPARE(g.cell(0, r), before.cell(0, g.cell(1, r).toInt()));
    }

    void sortingAlreadySortedLongTableIsSafe() {
        // One column holding a header and 100000 data rows.
        GridTable g(1, 100001);
        // Keys are six-digit zero-padded numbers, so string order equals numeric order, and every
        // third row holds "000000", giving a long, mostly ordered column full of equal keys.
        for (int r = 1; r < g.rowCount(); ++r)
            g.setCell(0, r, QString::asprintf("%06d", r % 3 ? r : 0));
        // Sorting it descending and then ascending must finish and leave each key no greater than
        // the next.
        SortRowsDescending(g, 0, 1, g.rowCount() - 1);
        SortRowsAscending(g, 0, 1, g.rowCount() - 1);
        for (int r = 2; r < g.rowCount(); ++r)
            QVERIFY(g.cell(0, r - 1) <= g.cell(0, r));
    }

    void sumDurations_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("total");
        // A value with two parts is read as hours and minutes, one part as hours alone.
        QTest::newRow("hours and minutes only") << QStringList{"10:30"} << "10:30:00";
        QTest::newRow("hours only") << QStringList{"45"} << "45:00:00";
        // "abc" adds nothing and spaces around each part are ignored, giving one hour, one minute
        // and one second.
        QTest::newRow("letters count nothing") << QStringList{"abc", " 1: 1 : 1 "} << "01:01:01";
        QTest::newRow("hours are not wrapped") << QStringList{"24:00:00", "01:01:01"} << "25:01:01";
        // Hours grow past two digits instead of wrapping: 99:59:59 plus one second is 100:00:00.
        QTest::newRow("three digit hours") << QStringList{"99:59:59", "00:00:01"} << "100:00:00";
    }
    void sumDurations() {
        QFETCH(QStringList, cells);
        QFETCH(QString, total);
        GridTable g(2, static_cast<int>(cells.size()) + 2);
        // Either sentinel would add 99 hours to the total if rows outside the range were included.
        g.setCell(1, 0, "99:00:00");  // header and the row after the range are not summed
        g.setCell(1, g.rowCount() - 1, "99:00:00");
        for (int i = 0; i < cells.size(); ++i)
            g.setCell(1, i + 1, cells[i]);
        // Sums column 1 over rows 1 to n inclusive.
        QCOMPARE(SumDurations(g, 1, 1, static_cast<int>(cells.size())), total);
    }

    void sumNumbersSkipsNonNumbers() {
        const GridTable g = gridOf({{"n"}, {"1.5"}, {"x"}, {" 2 "}, {""}});
        // "1.5" and " 2 " count, the spaces being ignored, while "x" and the empty cell are
        // skipped: 1.5 + 2 = 3.5.
        QCOMPARE(SumNumbers(g, 0), 3.5);
    }

    void columnOperations() {
        GridTable g = gridOf({{"A", "B", "C"}, {"1", "2", "3"}});
        // Inserting before column 1 shifts "2" and "3" right; each later step works on the
        // previous result.
        InsertColumn(g, 1);
        QCOMPARE(g.row(1), (QStringList{"1", "", "2", "3"}));
        DeleteColumn(g, 0);
        // After deleting column 0 the inserted column's empty header comes first.
        QCOMPARE(g.row(0), (QStringList{"", "B", "C"}));
        CopyColumn(g, 2, 0);
        // Copying column 2 onto column 0 puts "3" in row 1's first cell.
        QCOMPARE(g.row(1), (QStringList{"3", "2", "3"}));
        AddColumn(g);
        QCOMPARE(g.colCount(), 4);
        GridTable one = gridOf({{"A"}, {"1"}});
        DeleteColumn(one, 0);
        // Deleting the only column keeps one empty column rather than none.
        QCOMPARE(cellsOf(one), (Rows{{""}, {""}}));
        // HeaderToCheckList gives the cells of row 0.
        QCOMPARE(HeaderToCheckList(gridOf(kThree)), (QStringList{"No", "Name"}));
    }

    void headerAndFirstColumn() {
        GridTable g(1, 3);
        // Setting the header widens the one-column grid to two columns.
        SetHeaderRow(g, {"No", QStringLiteral("节目")});
        QCOMPARE(g.colCount(), 2);
        // The grid has three rows, so the fourth value is dropped and the row count does not grow.
        SetFirstColumn(g, {"x", "1", "2", "3"});
        QCOMPARE(column(g, 0), (QStringList{"x", "1", "2"}));
    }

    void fitColumn_data() {
        QTest::addColumn<bool>("scrollBar");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<int>("width");
        // 500 - (64 + 64) - 3 - 1 = 368
        QTest::newRow("lines, no scroll bar") << false << true << 367;
        // Without vertical lines the column gets 370, three pixels more than the 367 it gets with
        // them.
        QTest::newRow("no lines") << false << false << 370;
        // A visible vertical scroll bar takes a further 17 pixels: 367 - 17 = 350.
        QTest::newRow("scroll bar") << true << true << 350;
    }
    void fitColumn() {
        QFETCH(bool, scrollBar);
        QFETCH(bool, lines);
        QFETCH(int, width);
        GridTable g(3, 2);
        // The widget state is set through these fields, so no window is needed.
        g.width = 500;
        g.vScrollBarVisible = scrollBar;
        g.verticalLines = lines;
        // Column 1 takes the width left over by the other columns.
        FitColumn(g, 1);
        QCOMPARE(g.colWidth(1), width);
        // The grid has columns 0 to 2 only, so fitting column 3 must change nothing.
        FitColumn(g, 3);
        QCOMPARE(g.colWidth(1), width);
    }
};

QTEST_GUILESS_MAIN(TestGridEdit)
#include "test_gridedit.moc"
