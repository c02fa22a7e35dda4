// The ad viewer on the offscreen platform: a channel's tables, the line-up of a clicked slot with
// its total, nothing editable, and the window place kept in the settings file.

#include "adedit/windows/tfrmggjm.h"
#include "common/inifile.h"
#include "common/textcodec.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// Each line is converted with toGbk and ends in CR LF; a failed open stops this helper only, and
// the calling test goes on to construct the viewer.
void WriteGbkLines(const QString& path, const QStringList& lines) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    for (const QString& line : lines)
        f.write(toGbk(line) + "\r\n");
}

// Channel 3: X (B), Y (A), Z (B) in slot 5; W in slot 6 only.
void WriteChannel3(const QString& dir) {
    // Fields are split by "^^". X is stored under a backslash folder and Y under an absolute path,
    // but the ad list shows only the last name (X.mp3). W's company field is left empty.
    WriteGbkLines(dir + QStringLiteral("/节目广告3.jgg"),
                  {"   1^^广告\\X.mp3^^00:00:30^^2030-01-01^^甲公司^^5,^^B^^1,2,3,4,5,6,7,^^",
                   "   2^^/srv/ads/Y.wav^^00:01:00^^2030-01-01^^乙公司^^5,^^A^^1,2,3,4,5,6,7,^^",
                   "   3^^Z.mp3^^00:00:15^^2030-01-01^^丙公司^^5,6,^^B^^6,7,^^",
                   "   4^^W.mp3^^00:00:10^^2030-01-01^^^^6,^^C^^1,^^"});
}

// Collects the display text of one column over every row, so a whole line-up is checked in one
// QCOMPARE.
QStringList Column(const QAbstractItemModel* model, int column) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, column).data().toString();
    return out;
}

}  // namespace

class TestTFrmGGJM : public QObject {
    Q_OBJECT
private slots:
    void showsTheClickedSlotsLineUp() {
        QTemporaryDir dir;
        WriteChannel3(dir.path());
        // The settings file sits in the temporary folder, so the window place it writes disappears
        // with the folder.
        TFrmGGJM viewer(dir.path(), 3, dir.filePath(QStringLiteral("Kavro.INI")));
        viewer.show();
        // Clicks need the mapped geometry, so the test waits until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));

        QCOMPARE(viewer.windowTitle(), QStringLiteral("Kavro - 广告编排查看"));
        QCOMPARE(viewer.findChild<QLabel*>("lbChannel")->text(),
                 QStringLiteral("频道【3】广告安排"));
        auto* adList = viewer.findChild<QTableView*>("sgAdList");
        auto* slots_ = viewer.findChild<QTableView*>("sgSlots");
        auto* lineUp = viewer.findChild<QTableView*>("sgLineUp");
        QCOMPARE(adList->model()->rowCount(), 4);
        QCOMPARE(adList->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("广告文件名"));
        QCOMPARE(adList->model()->index(0, 1).data().toString(), QStringLiteral("X.mp3"));
        QCOMPARE(adList->model()->index(0, 4).data().toString(), QStringLiteral("甲公司"));
        // If rows run every quarter hour from 00:00, row 191 starts at 191 × 15 min = 47:45:00,
        // which matches the last cell checked.
        QCOMPARE(slots_->model()->rowCount(), 192);
        // Row 4 is slot 5, and its count of 3 is X, Y and Z.
        QCOMPARE(slots_->model()->index(4, 2).data().toString(), QStringLiteral("3"));
        QCOMPARE(slots_->model()->index(191, 4).data().toString(), QStringLiteral("47:45:00"));
        // No slot table file: one timed slot per hour, at half past.
        QCOMPARE(slots_->model()->index(2, 3).data().toString(), kAdMark);
        QCOMPARE(slots_->model()->index(0, 3).data().toString(), QString());

        // Click the row of slot 5.
        const QModelIndex slot5 = slots_->model()->index(4, 4);
        // Scrolling first matters because visualRect of a row outside the viewport would put the
        // click off the table.
        slots_->scrollTo(slot5);
        QTest::mouseClick(slots_->viewport(), Qt::LeftButton, {},
                          slots_->visualRect(slot5).center());
        // Rows are numbered from 0 and slots from 1, so the click on row 4 selects slot 5.
        QCOMPARE(viewer.shownSlot(), 5);
        // Y (level A) comes before X and Z (level B), and the two B ads keep their file order.
        QCOMPARE(Column(lineUp->model(), 0), (QStringList{"Y.wav", "X.mp3", "Z.mp3"}));
        // The cell shows only the name, while its tooltip keeps the path as stored.
        QCOMPARE(lineUp->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("广告\\X.mp3"));
        // 30 s + 60 s + 15 s = 105 s, shown as 00:01:45.
        QVERIFY(viewer.findChild<QLabel*>("lbTotal")->text().endsWith("00:01:45"));

        // The next slot, then an empty one.
        const QModelIndex slot6 = slots_->model()->index(5, 0);
        QTest::mouseClick(slots_->viewport(), Qt::LeftButton, {},
                          slots_->visualRect(slot6).center());
        // In slot 6, Z (level B) comes before W (level C).
        QCOMPARE(Column(lineUp->model(), 0), (QStringList{"Z.mp3", "W.mp3"}));
        viewer.ShowSlot(192);
        // No ad lists slot 192, yet the line-up keeps one blank row rather than none.
        QCOMPARE(Column(lineUp->model(), 0), QStringList{QString()});
        QVERIFY(viewer.findChild<QLabel*>("lbTotal")->text().endsWith("00:00:00"));

        // Read-only: no cell of any grid can be edited.
        for (QTableView* view : {adList, slots_, lineUp}) {
            QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
            // The model flags are checked as well, because NoEditTriggers alone only stops the
            // view from starting an edit.
            QVERIFY(!(view->model()->flags(view->model()->index(0, 1)) & Qt::ItemIsEditable));
        }
    }

    void anotherChannelAndDamagedTablesAreShownWithTheirProblems() {
        QTemporaryDir dir;
        WriteChannel3(dir.path());
        // This channel-1 table has a blank row 2 and an ad at level H.
        WriteGbkLines(dir.filePath(QStringLiteral("节目广告1.jgg")),
                      {"   1^^a.mp3^^00:00:10^^2030-01-01^^^^2,^^H^^1,^^", "   2^^^^^^^^^^^^^^^^",
                       "   3^^b.mp3^^00:00:10^^2030-01-01^^^^2,^^A^^1,^^"});
        TFrmGGJM viewer(dir.path(), 3, dir.filePath(QStringLiteral("Kavro.INI")));
        QVERIFY(viewer.corrections().size() == 1);  // only the missing slot table
        // Loading another channel reuses the same window and relabels it.
        viewer.LoadChannel(1);
        QCOMPARE(viewer.findChild<QLabel*>("lbChannel")->text(),
                 QStringLiteral("频道【1】广告安排"));
        viewer.ShowSlot(2);
        // Level H never plays, nor does the ad parked below the blank row; both are shown.
        QVERIFY(viewer.lineUpGrid().cell(0, 1).isEmpty());
        const QString problems = viewer.findChild<QLabel*>("lbProblems")->toolTip();
        QVERIFY(problems.contains("H"));
        QVERIFY2(problems.contains(QStringLiteral("第2行")), qPrintable(problems));
        // The blank row still counts among the listed rows.
        QCOMPARE(viewer.findChild<QTableView*>("sgAdList")->model()->rowCount(), 3);
    }

    void windowPlaceIsKeptInTheSettingsFile() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Kavro.INI"));
        {
            TFrmGGJM viewer(dir.path(), 3, ini);
            // Size and place are set before show, so closing stores exactly these values.
            viewer.resize(500, 400);
            viewer.move(40, 30);
            viewer.show();
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            viewer.close();
        }
        // The key ends in the channel number, 3.
        QCOMPARE(ReadIniString(ini, "START", "WindowsW3"), QStringLiteral("500"));
        // Section and key are read here in other letter case, and the same values come back.
        QCOMPARE(ReadIniString(ini, "start", "windowsh3"), QStringLiteral("400"));
        // Only the presence of the left edge is checked, not its value.
        QVERIFY(!ReadIniString(ini, "START", "WindowsL3").isEmpty());

        WriteIniString(ini, "START", "WindowsL3", "30");
        WriteIniString(ini, "START", "WindowsT3", "20");
        WriteIniString(ini, "START", "WindowsW3", "520");
        WriteIniString(ini, "START", "WindowsH3", "410");
        TFrmGGJM again(dir.path(), 3, ini);
        // A new viewer applies the stored place when it is constructed, without being shown.
        QCOMPARE(again.size(), QSize(520, 410));
        QCOMPARE(again.pos(), QPoint(30, 20));

        // A place from a larger screen is brought back onto this one.
        WriteIniString(ini, "START", "WindowsL3", "99999");
        WriteIniString(ini, "START", "WindowsW3", "99999");
        TFrmGGJM clipped(dir.path(), 3, ini);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // A left edge and width of 99999 are clamped so the whole frame fits the primary screen's
        // available area.
        QVERIFY(area.contains(QRect(clipped.pos(), clipped.size())));
    }
};

QTEST_MAIN(TestTFrmGGJM)
#include "test_tfrmggjm.moc"
