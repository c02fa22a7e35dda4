// The editor's schedule grid as drawn by the shared palette, sampled from offscreen renders: the
// design colours when Kavro.INI has no keys, an operator's choice written at once and drawn at
// the next paint, and the cell texts (indents, file names, web radio sources).
#include "common/inifile.h"
#include "common/inifonts.h"
#include "common/scheduletypes.h"
#include "common/windows/gridsampling.h"
#include "common/windows/schedulegriddelegate.h"
#include "editor/panels/gridcolorpanel.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// A two-column-wide schedule of the given types in a table view with the editor's look.
struct GridRig {
    QStandardItemModel model;
    QTableView view;
    // The delegate returned by ApplyScheduleGridLook is kept so a test can hand it a new palette
    // later.
    ScheduleGridDelegate* delegate = nullptr;

    // In each row the type column gets the given type, the file column a Windows path and every
    // other column "x".
    GridRig(const QStringList& types, const ScheduleGridPalette& palette) {
        model.setColumnCount(kScheduleColumns);
        for (int r = 0; r < types.size(); ++r) {
            QList<QStandardItem*> row;
            for (int c = 0; c < kScheduleColumns; ++c)
                row << new QStandardItem(c == kColType   ? types[r]
                                         : c == kColFile ? QStringLiteral("D:\\音乐\\歌.mp3")
                                                         : QStringLiteral("x"));
            model.appendRow(row);
        }
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // The view is made wide so the columns the tests sample lie inside the viewport.
        view.resize(1200, 300);
        delegate = ApplyScheduleGridLook(&view, palette, true);
        view.show();
    }
    QImage grab() {
        // Pending events are processed first, so queued updates are painted before the viewport is
        // grabbed.
        QCoreApplication::processEvents();
        return grabViewport(&view);
    }
};

}  // namespace

class TestGridColours : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every test that needs default colours removes this file first, so it starts without keys.
    QString ini() const { return m_dir.filePath(QStringLiteral("Kavro.INI")); }

private slots:
    void withoutKeysTheDesignColoursAreDrawn() {
        QFile::remove(ini());
        GridRig rig({kTypeTimedFile, kTypeTimedFile, kTypeSeqFileInsert, kTypeTimedRelay},
                    LoadEditorGridPalette(ini()));
        QVERIFY(QTest::qWaitForWindowExposed(&rig.view));
        // Clearing the selection and current index keeps every row drawn unhighlighted while the
        // design colours are sampled.
        rig.view.clearSelection();
        rig.view.setCurrentIndex(QModelIndex());
        QImage g = rig.grab();
        // Rows 0 and 1 have the same type, but their cells are expected to be dominated by
        // slightly different colours. hasColour only needs some pixels of a colour to appear in
        // the cell.
        QCOMPARE(dominantColour(g, cellRect(&rig.view, 0, kColType)), QColor(12, 12, 12));
        QCOMPARE(dominantColour(g, cellRect(&rig.view, 1, kColType)), QColor(11, 11, 11));
        QVERIFY(hasColour(g, cellRect(&rig.view, 0, kColType), QColor(255, 0, 0)));
        QVERIFY(hasColour(g, cellRect(&rig.view, 2, kColType), QColor(0, 128, 0)));
        QVERIFY(hasColour(g, cellRect(&rig.view, 3, kColType), QColor(0, 128, 64)));
        // Column 0 is a title cell.
        QCOMPARE(dominantColour(g, cellRect(&rig.view, 0, kColSerial)), QColor(32, 32, 32));

        // After row 1 is selected, its remark cell takes the selection colour, while its type cell
        // still shows the red of its type.
        rig.view.selectRow(1);
        g = rig.grab();
        QCOMPARE(dominantColour(g, cellRect(&rig.view, 1, kColRemark)), QColor(32, 32, 180));
        QVERIFY(hasColour(g, cellRect(&rig.view, 1, kColType), QColor(255, 0, 0)));
    }

    // A click on a colour panel writes the colour at once; the grid is drawn in it at the next
    // paint, and the panel's text is the inverse colour.
    void choosingAColourWritesItAndRepaints() {
        QFile::remove(ini());
        const QColor chosen(40, 90, 200);
        // The lambda stands in for the colour chooser and always returns chosen, so no dialog
        // opens.
        GridColorPanel panel(ini(), nullptr, [&](const QColor&, const QString&) { return chosen; });
        GridRig rig({kTypeTimedFile, kTypeSeqFile}, panel.gridPalette());
        // The rig was built with a copy of the panel's palette. Only this connection hands it a
        // new choice and requests a repaint.
        connect(&panel, &GridColorPanel::gridPaletteChanged, &rig.view,
                [&](const ScheduleGridPalette& p) {
                    rig.delegate->setGridPalette(p);
                    rig.view.viewport()->update();
                });
        QVERIFY(QTest::qWaitForWindowExposed(&rig.view));
        rig.view.clearSelection();

        panel.panel(QStringLiteral("plDSWJBC"))->click();
        QCOMPARE(ReadColorKeys(ini(), kGridColorSection, "plDSWJBC", QColor()), chosen);
        // The colour is stored as separate component keys. The red one, plDSWJBCR, holds 40.
        QCOMPARE(ReadIniString(ini(), "GridColor", "plDSWJBCR"), QStringLiteral("40"));
        // The row colour chosen here is what later dominates the remark cell.
        panel.panel(QStringLiteral("plRow"))->click();

        const QImage g = rig.grab();
        QVERIFY(hasColour(g, cellRect(&rig.view, 0, kColType), chosen));
        QVERIFY(!hasColour(g, cellRect(&rig.view, 0, kColType), QColor(255, 0, 0)));
        QCOMPARE(dominantColour(g, cellRect(&rig.view, 0, kColRemark)), chosen);
        // The inverse is each component taken from 255: 255-40=215, 255-90=165, 255-200=55.
        QCOMPARE(InverseColour(chosen), QColor(215, 165, 55));
        QVERIFY(panel.panel("plRow")->styleSheet().contains(QColor(215, 165, 55).name()));
        // A fresh editor reads what was chosen.
        QCOMPARE(LoadEditorGridPalette(ini()).row, chosen);
    }

    void cancelledDialogWritesNothing() {
        QFile::remove(ini());
        // An invalid QColor from the chooser means cancelled. Nothing is written, and the INI file
        // is not even created.
        GridColorPanel panel(ini(), nullptr,
                             [](const QColor&, const QString&) { return QColor(); });
        panel.panel(QStringLiteral("plHead"))->click();
        QVERIFY(!QFile::exists(ini()));
    }

    void gridFontSetsRowHeightAndNumberColumn() {
        GridRig rig({kTypeTimedFile}, ScheduleGridPalette::EditorDefaults());
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSize(20);
        ApplyScheduleGridFont(&rig.view, font);
        const QFontMetrics m(font);
        // The row height is the font's text height plus 6. The serial column's width is the
        // advance of " 序号" plus 6.
        QCOMPARE(rig.view.rowHeight(0), ScheduleGridTextHeight(font) + 6);
        QVERIFY(rig.view.rowHeight(0) >= m.boundingRect(QStringLiteral("序号")).height() + 6);
        QCOMPARE(rig.view.columnWidth(kColSerial),
                 m.horizontalAdvance(QStringLiteral(" 序号")) + 6);
    }

    void cellTexts_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("playout");
        // The editor palette indents timed inserts by four spaces and sequential inserts by eight,
        // where the playout palette uses three and six. File cells show only the text after the
        // last backslash or slash. A web radio source and other columns are left whole, even with
        // a backslash in them.
        QTest::newRow("timed insert indented")
            << int(kColType) << kTypeTimedFileInsert << "    " + kTypeTimedFileInsert
            << "   " + kTypeTimedFileInsert;
        QTest::newRow("sequential insert indented further")
            << int(kColType) << kTypeSeqRelayInsert << "        " + kTypeSeqRelayInsert
            << "      " + kTypeSeqRelayInsert;
        QTest::newRow("programme not indented")
            << int(kColType) << kTypeSeqFile << kTypeSeqFile << kTypeSeqFile;
        QTest::newRow("windows path shows its file name")
            << int(kColFile) << "D:\\节目\\早间\\新闻.mp3"
            << "新闻.mp3"
            << "新闻.mp3";
        QTest::newRow("relative path shows its file name") << int(kColFile) << "音乐/歌.mp3"
                                                           << "歌.mp3"
                                                           << "歌.mp3";
        QTest::newRow("web radio source shown whole")
            << int(kColFile) << "网络电台,http://radio.example/live"
            << "网络电台,http://radio.example/live"
            << "网络电台,http://radio.example/live";
        QTest::newRow("other columns as they are") << int(kColRemark) << "a\\b"
                                                   << "a\\b"
                                                   << "a\\b";
    }
    void cellTexts() {
        QFETCH(int, column);
        QFETCH(QString, cell);
        QFETCH(QString, editor);
        QFETCH(QString, playout);
        // The same function is called with two palettes, so only the palette decides the
        // indentation.
        QCOMPARE(ScheduleCellText(column, cell, ScheduleGridPalette::EditorDefaults()), editor);
        QCOMPARE(ScheduleCellText(column, cell, ScheduleGridPalette::Playout()), playout);
    }
};

QTEST_MAIN(TestGridColours)
#include "test_gridcolours.moc"
