// The statistics window, the print preview and the table editor on real files, offscreen.

#include "../historyfixtures.h"
#include "common/inifile.h"
#include "common/userfixtures.h"
#include "stats/reportfile.h"
#include "stats/windows/tfrmedittable.h"
#include "stats/windows/tfrmprinttab.h"
#include "stats/windows/tfrmtallyra.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace kavro;
using namespace kavro::test;

namespace {

// A header row followed by n rows numbered 1..n, each named 节目 plus its number, with the amount 2.
GridTable records(int n) {
    GridTable t(3, n + 1);
    t.setRow(0, {"序号", "名称", "金额"});
    for (int r = 1; r <= n; ++r)
        t.setRow(r, {QString::number(r), QStringLiteral("节目%1").arg(r), "2"});
    return t;
}

// Runs `act` on the modal table editor as soon as it shows.
void onEditor(const std::function<void(TFrmEditTable*)>& act) {
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFrmEditTable*>(w); e && e->isVisible())
                return act(e);
        QFAIL("no table editor showing");
    });
}

int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Same counting as in the export tests: page objects only, never the /Pages tree node.
    return static_cast<int>(
        QString::fromLatin1(f.readAll()).count(QRegularExpression("/Type\\s*/Page(?![a-zA-Z])")));
}

}  // namespace

class TestStatsWindows : public QObject {
    Q_OBJECT

private slots:
    void tallyraQueries() {
        HistoryStation st;
        st.writeDay(
            "2026-05-01",
            {{"1", "早间新闻.mp3", "07:00:00", "开始播出"}, {"2", "b.mp3", "08:00:00", "播出完毕"}},
            ".his");
        st.writeDay("2026-05-02", {{"1", "c.mp3", "23:59:59", "报时"}});
        // The file backup.His has no date as its name and does not appear in days(). The two dated
        // files are listed in date order.
        st.writeRaw("backup.His", "x");
        LoginSession session;
        TFrmTallyra w(st.path(), session, st.path() + "/Tallyra.INI");
        QCOMPARE(w.days(), (QList<QDate>{QDate(2026, 5, 1), QDate(2026, 5, 2)}));

        // An empty "contains" file filter and the action 全部 match everything, so only channel = 1
        // filters, and it keeps one record from each day.
        w.setFilters("2026-05-01", "2026-05-02", "=", "1", "包含", "", "全部", "00:00:00",
                     "23:59:59");
        w.btnQueryClick();
        QCOMPARE(w.statusText(), QStringLiteral("统计完毕！共有记录[2]条"));
        QCOMPARE(w.result().cell(kStatsColFile, 1), QStringLiteral("c.mp3"));

        // The dates are given the wrong way round and are not swapped. The two 2026-05-01 records
        // fall inside the times and would otherwise match.
        w.setFilters("2026-05-02", "2026-05-01", "包含", "", "包含", "", "全部", "00:00:00",
                     "23:59:58");
        w.btnQueryClick();
        QCOMPARE(w.statusText(), QStringLiteral("没有找到相应记录！"));

        // A double-click on a day loads all of that day's records, whatever the filters say.
        w.sgDaysDblClick(0);
        QCOMPARE(w.result().rowCount(), 2);

        GridTable printed;
        // The hook replaces the preview window, so the test receives the table that would be
        // printed: the captions row plus the two loaded records.
        w.openPrintPreview = [&](const GridTable& t) { printed = t; };
        w.btnPrintClick();
        QCOMPARE(printed.row(0), StatsCaptions());
        QCOMPARE(printed.rowCount(), 3);
        QCOMPARE(printed.cell(kStatsColFile, 1), QStringLiteral("早间新闻.mp3"));
    }

    void tallyraDeletes_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("tableRole");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("deleted");
        // role is what the session claims and sets the button state. tableRole is what the user
        // table says and decides whether the delete happens.
        QTest::newRow("administrator") << kRoleAdmin << kRoleAdmin << true << true;
        QTest::newRow("demoted after the login") << kRoleAdmin << kRoleOperator << true << false;
        QTest::newRow("operator") << kRoleOperator << kRoleOperator << false << false;
    }
    void tallyraDeletes() {
        QFETCH(QString, role);
        QFETCH(QString, tableRole);
        QFETCH(bool, enabled);
        QFETCH(bool, deleted);
        HistoryStation st;
        writeBytes(UserTablePath(st.path()), userLine("张三", "1", tableRole, "11111111"));
        st.writeDay("2026-05-01", {{"1", "a.mp3", "07:00:00", "开始播出"}});
        st.writeDay("2026-05-02", {{"1", "a.mp3", "07:00:00", "开始播出"}});
        LoginSession session;
        session.CurrentUser = "张三";
        session.CurrentRole = role;
        session.IsSystemAdmin = role == kRoleAdmin;
        TFrmTallyra w(st.path(), session, st.path() + "/Tallyra.INI");
        w.applySession();
        auto* btn = w.findChild<QPushButton*>("btnDelete");
        QCOMPARE(btn->isEnabled(), enabled);
        QString asked, told;
        // Confirmation is always given, so the outcome depends only on the permission check. The
        // title and the text are joined so both can be checked at once.
        w.confirm = [&](const QString& title, const QString& text) {
            asked = title + text;
            return true;
        };
        w.showMessage = [&](const QString& m) { told = m; };
        w.selectDays({QDate(2026, 5, 1)});
        // The handler is called directly even when the button is disabled. It still asks first. A
        // refusal keeps both days and shows a message, while a success shows none.
        w.btnDeleteClick();
        QCOMPARE(asked, QStringLiteral("确认删除删除历史资料后，将不能再恢复！！"));
        QCOMPARE(w.days().size(), deleted ? 1 : 2);
        QCOMPARE(told.isEmpty(), deleted);
    }

    void accessibleNames() {
        HistoryStation st;
        LoginSession session;
        TFrmTallyra w(st.path(), session, st.path() + "/Tallyra.INI");
        TFrmPrintTab p(st.path() + "/Tallyra.INI", st.path() + "/Report", false);
        TFrmEditTable e(records(2));
        // For every print-preview widget the accessible name must equal its object name. The
        // editor's and the window's widgets are only checked for existence.
        for (const char* name :
             {"sg", "clbDetail", "clbTJ", "edRowsPerPage", "spLap", "chkPrintGrid",
              "chkPrintTileGrid", "edTitle", "edPages", "spCurrentPage", "lbPrint", "lbSolution",
              "imgShow", "btnShowProcess", "btnFont"}) {
            auto* widget = p.findChild<QWidget*>(name);
            QVERIFY2(widget, name);
            QCOMPARE(widget->accessibleName(), QString::fromLatin1(name));
        }
        for (const char* name : {"sg", "spWidth", "spHeight", "spFixedRow", "spFixedCol", "spVL",
                                 "spVT", "spVR", "spVB", "edOldStr", "edNewStr"})
            QVERIFY2(e.findChild<QWidget*>(name), name);
        for (const char* name :
             {"sgDays", "sgResult", "btnQuery", "btnDelete", "cbAction", "StatusBar1"})
            QVERIFY2(w.findChild<QWidget*>(name), name);
        // With the third constructor argument false, the export button is hidden.
        QVERIFY(!p.findChild<QPushButton*>("btnExport")->isVisibleTo(&p));
    }

    void printPreview() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Tallyra.INI");
        // Constructing the preview creates the Report folder if it does not exist.
        TFrmPrintTab p(ini, dir.filePath("Report"), true);
        QVERIFY(QDir(dir.filePath("Report")).exists());
        QCOMPARE(p.findChild<QLabel*>("lbPrint")->text(), p.printerName());
        p.setTable(records(41));
        p.setTitle("测试");
        p.btnShowProcessClick();
        // 41 records do not fit on one page, so they need two.
        QCOMPARE(p.pageCount(), 2);
        p.setCurrentPage(2);
        QVERIFY(p.previewTexts().contains(QStringLiteral("共有记录:41条")));
        QVERIFY(p.previewTexts().last().endsWith(QStringLiteral("第2页，共2页")));
        // Each zoom-in multiplies by 1.2: 1.2^8 is about 4.2998. The ninth step gives 3.0, so the
        // zoom does not keep growing.
        for (int i = 0; i < 8; ++i)
            p.btnZoomInClick();
        QVERIFY(qAbs(p.zoom() - 4.2998) < 0.001);
        p.btnZoomInClick();
        QCOMPARE(p.zoom(), 3.0);
        p.btnZoomFullClick();
        QCOMPARE(p.zoom(), 1.0);

        // At 20 rows per page, 41 records need 3 pages (20 + 20 + 1). The value is written to the
        // INI file straight away.
        p.findChild<QSpinBox*>("edRowsPerPage")->setValue(20);
        QCOMPARE(p.pageCount(), 3);
        QCOMPARE(ReadIniString(ini, "打印设置", "RowsPerPage"), QStringLiteral("20"));

        // Reports: saved with the extension forced, opened back.
        p.askSavePath = [&](const QString&, const QString&, const QString&) {
            return dir.filePath("r1.txt");
        };
        p.btnSaveReportClick();
        QVERIFY(QFile::exists(dir.filePath("r1.rpt")));
        QCOMPARE(LoadReport(dir.filePath("r1.rpt")).layout.rowsPerPage, 20);
        // The table is shrunk first, so the 42 rows after opening (header plus 41 records) must
        // come from the report.
        p.setTable(records(1));
        p.askOpenPath = [&](const QString&, const QString&, const QString&) {
            return dir.filePath("r1.rpt");
        };
        p.btnOpenReportClick();
        QCOMPARE(p.table().rowCount(), 42);
        QCOMPARE(p.windowTitle(), QStringLiteral("报表装载完毕，") + dir.filePath("r1.rpt"));

        // No printer on a headless machine: the list goes to a PDF file.
        if (p.printerName() == kNoPrinterName) {
            p.askSavePath = [&](const QString&, const QString&, const QString&) {
                return dir.filePath("l.pdf");
            };
            p.btnPrintListClick();
            // The PDF uses the current layout of 20 rows per page, so it has 3 pages like the
            // preview.
            QCOMPARE(pdfPages(dir.filePath("l.pdf")), 3);
        }
    }

    void movingAColumnMovesTheTable() {
        QTemporaryDir dir;
        TFrmPrintTab p(dir.filePath("Tallyra.INI"), dir.filePath("Report"), false);
        p.setTable(records(2));
        p.btnShowProcessClick();
        auto* header = p.findChild<QTableView*>("sg")->horizontalHeader();
        // Dragging a header section reorders the table data itself. The header is then reset so
        // that visual and logical order match again.
        header->moveSection(0, 2);
        QCOMPARE(p.table().row(0), (QStringList{"名称", "金额", "序号"}));
        QCOMPARE(p.table().row(1), (QStringList{"节目1", "2", "1"}));
        QCOMPARE(header->visualIndex(0), 0);
        // The preview entries after the first one show the column captions in the new order.
        QVERIFY(p.previewTexts().mid(1, 3) == (QStringList{"名称", "金额", "序号"}));
    }

    void tableEditorConfirmAndCancel() {
        QTemporaryDir dir;
        TFrmPrintTab p(dir.filePath("Tallyra.INI"), dir.filePath("Report"), false);
        p.setTable(records(3));
        p.btnShowProcessClick();
        // The first editor is cancelled after a replace and an added row, so the table keeps its
        // header plus 3 records and the original text.
        onEditor([](TFrmEditTable* e) {
            e->editor().replaceFirstInRange({0, 0, 2, 3}, "节目", "X");
            e->findChild<QPushButton*>("btnAddRow")->click();
            e->findChild<QPushButton*>("btnCancel")->click();
        });
        p.btnEditTableClick();
        QCOMPARE(p.table().rowCount(), 4);
        QCOMPARE(p.table().cell(1, 1), QStringLiteral("节目1"));

        onEditor([](TFrmEditTable* e) {
            // btnEditState turns on the replace controls. The range starting at column 1, row 1 is
            // clamped to the table, so the first 节目 in each name becomes X.
            e->findChild<QPushButton*>("btnEditState")->click();
            QVERIFY(e->replaceEnabled());
            e->findChild<QSpinBox*>("spVL")->setValue(1);
            e->findChild<QSpinBox*>("spVT")->setValue(1);
            e->findChild<QSpinBox*>("spVR")->setValue(9999);
            e->findChild<QSpinBox*>("spVB")->setValue(9999);
            e->findChild<QLineEdit*>("edOldStr")->setText("节目");
            e->findChild<QLineEdit*>("edNewStr")->setText("X");
            e->findChild<QPushButton*>("btnReplace")->click();
            e->findChild<QPushButton*>("btnAddRow")->click();
            // OK applies both the replacements and the added row, so the table grows from 4 to 5
            // rows.
            e->findChild<QPushButton*>("btnOk")->click();
        });
        p.btnEditTableClick();
        QCOMPARE(p.table().rowCount(), 5);
        QCOMPARE(p.table().cell(1, 1), QStringLiteral("X1"));
        QCOMPARE(p.table().cell(1, 3), QStringLiteral("X3"));
    }
};

QTEST_MAIN(TestStatsWindows)
#include "test_statswindows.moc"
