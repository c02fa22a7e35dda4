// The playout's grids as drawn: schedule rows in their type colours on the alternating dark
// rows, and a switched-off channel's "禁用" in red in the device table. Sampled from an offscreen
// render of the main window's views.
#include "common/windows/gridsampling.h"
#include "playout/kavroruntime.h"
#include "playout/stationfixture.h"
#include "playout/windows/tfrmplay.h"

#include <QTableView>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

// Renders the main window offscreen and samples pixels from its grids to check the colours the
// delegates draw.
class TestPlayoutGridDrawing : public QObject {
    Q_OBJECT
private slots:
    void schedulesAndDeviceTableInTheirColours() {
        StationFixture st;
        // The second device is switched off, so its status cell must read "禁用".
        st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2"}, {"", "禁用"});
        // Writes a schedule with three rows for the first channel's grid.
        st.writeSchedule(QStringLiteral("节目表.W01"), 3);
        SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(12, 0))};
        TAudioDeviceList outputs = VirtualStationDevices(9, QString());
        PlayoutEngine engine(clock, outputs, {st.path(), st.path()});
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        w.resize(1400, 900);
        w.show();
        // The window must be shown and exposed before grabViewport can capture real painted
        // pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.PageControl2->setCurrentIndex(0);
        QTableView* grid = w.channelGrids[0];
        // Clears both selection and current index so no row is drawn highlighted in the first
        // capture.
        grid->clearSelection();
        grid->setCurrentIndex(QModelIndex());
        QCoreApplication::processEvents();

        const QImage g = grabViewport(grid);
        // Row 1 定时文件播出, rows 2 and 3 顺序文件播出.
        QCOMPARE(dominantColour(g, cellRect(grid, 0, 1)), QColor(12, 12, 12));
        QCOMPARE(dominantColour(g, cellRect(grid, 1, 1)), QColor(11, 11, 11));
        // The timed row draws its text in 255,0,0 and the sequential row in 192,0,0; the negative
        // check makes sure row 2 does not also use the timed colour.
        QVERIFY(hasColour(g, cellRect(grid, 0, 1), QColor(255, 0, 0)));
        QVERIFY(hasColour(g, cellRect(grid, 1, 1), QColor(192, 0, 0)));
        QVERIFY(!hasColour(g, cellRect(grid, 1, 1), QColor(255, 0, 0)));

        grid->selectRow(2);
        QCoreApplication::processEvents();
        const QImage selected = grabViewport(grid);
        // A selected row switches to a blue background with white text.
        QCOMPARE(dominantColour(selected, cellRect(grid, 2, 1)), QColor(32, 32, 180));
        QVERIFY(hasColour(selected, cellRect(grid, 2, 1), QColor(255, 255, 255)));

        QTableView* devices = w.sgDeviceID;
        devices->clearSelection();
        QCoreApplication::processEvents();
        QCOMPARE(devices->model()->index(1, 3).data().toString(), QStringLiteral("禁用"));
        const QImage d = grabViewport(devices);
        QVERIFY(hasColour(d, cellRect(devices, 1, 3), QColor(255, 0, 0)));
        // The enabled device's status cell must contain no red, so the red is tied to the "禁用"
        // state.
        QVERIFY(!hasColour(d, cellRect(devices, 0, 3), QColor(255, 0, 0)));
        w.FormClose();
    }
};

QTEST_MAIN(TestPlayoutGridDrawing)
#include "test_playoutgriddrawing.moc"
