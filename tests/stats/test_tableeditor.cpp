// The table editor's behaviour and deleting days of history: the edits of the table copy, and
// who may delete which files.

#include "common/usertable.h"
#include "historyfixtures.h"
#include "stats/historydelete.h"
#include "stats/historyquery.h"
#include "stats/tableeditor.h"

#include "common/userfixtures.h"

#include <QFileInfo>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// Three columns and three rows: a header in row 0 and two data rows, with cells addressed as
// (column, row). The widths 10, 20 and 25 have a mean of 55/3, about 18.3, which the editor
// returns as 18.
GridTable table3x3() {
    GridTable t(3, 3);
    t.setRow(0, {"A", "B", "C"});
    t.setRow(1, {"1", "AAA", "x"});
    t.setRow(2, {"2", "bAb", "A"});
    t.setColWidth(0, 10);
    t.setColWidth(1, 20);
    t.setColWidth(2, 25);
    return t;
}

}  // namespace

Q_DECLARE_METATYPE(kavro::CellRange)

class TestTableEditor : public QObject {
    Q_OBJECT

private slots:
    // CellRange is left, top, right, bottom. The cells holding "A" are (0,0), (1,1), (1,2) and
    // (2,2), and each changed cell loses only its first "A".
    void replace_data() {
        QTest::addColumn<CellRange>("range");
        QTest::addColumn<QStringList>("column1");
        QTest::addColumn<int>("changed");
        QTest::newRow("only the first occurrence")
            << CellRange{1, 1, 1, 1} << QStringList{"B", "BAA", "bAb"} << 1;
        QTest::newRow("a block") << CellRange{0, 0, 2, 2} << QStringList{"B", "BAA", "bBb"} << 4;
        // The range is normalised to columns 1–2 and rows 1–2, which covers AAA, x, bAb and A.
        // Three of these contain an A.
        QTest::newRow("edges given the wrong way round")
            << CellRange{2, 2, 1, 1} << QStringList{"B", "BAA", "bBb"} << 3;
        // The range is clamped to columns 1–2 of row 2 only, so bAb and A change while AAA in row
        // 1 is outside the range.
        QTest::newRow("a range beyond the table is clamped")
            << CellRange{1, 2, 9999, 9999} << QStringList{"B", "AAA", "bBb"} << 2;
        // The range is clamped to columns 0–1 and rows 0–1, which changes A and AAA.
        QTest::newRow("negative edges are clamped")
            << CellRange{-5, -5, 1, 1} << QStringList{"B", "BAA", "bAb"} << 2;
    }
    void replace() {
        QFETCH(CellRange, range);
        QFETCH(QStringList, column1);
        QFETCH(int, changed);
        TableEditor e(table3x3());
        QCOMPARE(e.replaceFirstInRange(range, "A", "B"), changed);
        QStringList got;
        for (int r = 0; r < 3; ++r)
            got.append(e.table().cell(1, r));
        QCOMPARE(got, column1);
    }

    void averages() {
        TableEditor e(table3x3());
        e.averageColumnWidths();
        for (int c = 0; c < 3; ++c)
            QCOMPARE(e.table().colWidth(c), 18);
        e.setRowHeight(0, 10);
        e.setRowHeight(1, 20);
        e.setRowHeight(2, 25);
        // The row heights average to 18 in the same way as the widths.
        e.averageRowHeights();
        QCOMPARE(e.rowHeights(), (QList<int>{18, 18, 18}));
        // A width below kEditorMinSize is raised to it, and standardColumnWidths then applies that
        // value to every column.
        e.setStandardWidth(3);
        QCOMPARE(e.standardWidth(), kEditorMinSize);
        e.standardColumnWidths();
        QCOMPARE(e.table().colWidth(2), kEditorMinSize);
    }

    void rowsAreAlwaysAdded() {
        // A first data cell that is empty (column 1) must not cut the table to one row.
        GridTable t = table3x3();
        t.setCell(1, 1, QString());
        TableEditor e(t);
        // appendRow adds the row at the end, so the old last data row stays at index 2.
        e.appendRow();
        QCOMPARE(e.table().rowCount(), 4);
        QCOMPARE(e.table().row(2), (QStringList{"2", "bAb", "A"}));
        e.insertRow(1);
        QCOMPARE(e.table().rowCount(), 5);
        QCOMPARE(e.table().row(1), (QStringList{"", "", ""}));
        // After the insert, row 3 holds the old row 2, and its copy is appended as row 5. The
        // height list grows in step with each added row.
        e.copyRow(3);
        QCOMPARE(e.table().rowCount(), 6);
        QCOMPARE(e.table().row(5), (QStringList{"2", "bAb", "A"}));
        QCOMPARE(e.rowHeights().size(), 6);
        e.insertRow(0);  // never above the header
        QCOMPARE(e.table().row(0), (QStringList{"A", "B", "C"}));
    }

    void columns() {
        TableEditor e(table3x3());
        // The copied column goes to the end and takes its width of 20 with it.
        e.copyColumn(1);
        QCOMPARE(e.table().row(0), (QStringList{"A", "B", "C", "B"}));
        QCOMPARE(e.table().colWidth(3), 20);
        // The inserted empty column gets kEditorDefaultWidth, and the old widths shift one place
        // to the right.
        e.insertColumn(0);
        QCOMPARE(e.table().row(1), (QStringList{"", "1", "AAA", "x", "AAA"}));
        QCOMPARE(e.table().colWidth(0), kEditorDefaultWidth);
        QCOMPARE(e.table().colWidth(1), 10);
        e.deleteColumn(0);
        QCOMPARE(e.table().row(1), (QStringList{"1", "AAA", "x", "AAA"}));
        QCOMPARE(e.table().colWidth(3), 20);
    }

    void moves() {
        TableEditor e(table3x3());
        e.setRowHeight(1, 30);
        // The row keeps its height of 30 when it moves.
        e.moveRow(1, 2);
        QCOMPARE(e.table().row(2), (QStringList{"1", "AAA", "x"}));
        QCOMPARE(e.rowHeights().value(2), 30);
        e.moveRow(1, 0);  // never onto the header
        QCOMPARE(e.table().row(0), (QStringList{"A", "B", "C"}));
        // Column 0 moves to the end and its width of 10 goes with it, so width 20 is now first.
        e.moveColumn(0, 2);
        QCOMPARE(e.table().row(0), (QStringList{"B", "C", "A"}));
        QCOMPARE(e.table().colWidth(2), 10);
        QCOMPARE(e.table().colWidth(0), 20);
    }

    void deletingKeepsOneDataRow() {
        TableEditor e(table3x3());
        // The second delete hits the last data row, which is emptied instead of removed, so the
        // table keeps one data row.
        e.deleteRow(1);
        e.deleteRow(1);
        QCOMPARE(e.table().rowCount(), 2);
        QVERIFY(e.table().rowIsEmpty(1));
        e.deleteRow(0);  // the header stays
        QCOMPARE(e.table().cell(0, 0), QStringLiteral("A"));
    }

    void fixedRowsAndColumns() {
        TableEditor e(table3x3());
        // With three rows and three columns, the fixed counts are clamped to 0..2, one less than
        // each size.
        QCOMPARE(e.clampFixedRows(9), 2);
        QCOMPARE(e.clampFixedColumns(-1), 0);
        QCOMPARE(e.clampFixedColumns(4), 2);
    }

    // The editor edits its own copy. Destroying it without taking its table back leaves the
    // original as it was.
    void cancelLeavesTheOriginal() {
        const GridTable original = table3x3();
        {
            TableEditor e(original);
            e.replaceFirstInRange({0, 0, 2, 2}, "A", "Z");
            e.appendColumn();
        }
        QCOMPARE(original.colCount(), 3);
        QCOMPARE(original.cell(1, 1), QStringLiteral("AAA"));
    }

    // The permission follows the role in the user table at the moment of deletion, not the role
    // the session claims. The factory login is allowed although the table does not list it.
    void deleteDays_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sessionRole");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator in the table") << "admin" << kRoleAdmin << true;
        QTest::newRow("factory login") << kFactoryUserName << kRoleAdmin << true;
        QTest::newRow("demoted since the login") << "demoted" << kRoleAdmin << false;
        QTest::newRow("operator") << "op" << kRoleOperator << false;
        QTest::newRow("removed from the table") << "gone" << kRoleAdmin << false;
    }
    void deleteDays() {
        QFETCH(QString, user);
        QFETCH(QString, sessionRole);
        QFETCH(bool, allowed);
        HistoryStation st;
        // The table makes admin an administrator and both demoted and op operators, and it has no
        // entry for gone.
        writeBytes(UserTablePath(st.path()),
                   userLine("admin", "1", kRoleAdmin, "11111111") +
                       userLine("demoted", "1", kRoleOperator, "11111111") +
                       userLine("op", "1", kRoleOperator, "11111111"));
        // The two history days are written with different extensions. The .bak and .txt files
        // share the day's name but are not history files.
        st.writeDay("2026-05-01", {{"1", "a", "07:00:00", "报时"}});
        st.writeDay("2026-05-02", {{"1", "a", "07:00:00", "报时"}}, ".his");
        st.writeRaw("2026-05-01.His.bak", "keep");
        st.writeRaw("2026-05-01.txt", "keep");
        LoginSession s;
        s.CurrentUser = user;
        s.CurrentRole = sessionRole;
        s.IsSystemAdmin = sessionRole == kRoleAdmin;
        // 2026-05-09 has no file, yet it adds nothing to deleted or failures, so a missing day is
        // skipped quietly.
        const DeleteDaysOutcome out = DeleteHistoryDays(
            st.path(), {QDate(2026, 5, 1), QDate(2026, 5, 2), QDate(2026, 5, 9)}, s);
        QCOMPARE(out.refused, !allowed);
        QCOMPARE(out.deleted.size(), allowed ? 2 : 0);
        QVERIFY(out.failures.isEmpty());
        QCOMPARE(ListHistoryDays(st.path()).size(), allowed ? 0 : 2);
        // The look-alike files in Played survive in every case, so only true history files are
        // deleted.
        QVERIFY(QFileInfo::exists(st.path() + "/Played/2026-05-01.His.bak"));
        QVERIFY(QFileInfo::exists(st.path() + "/Played/2026-05-01.txt"));
    }
};

QTEST_GUILESS_MAIN(TestTableEditor)
#include "test_tableeditor.moc"
