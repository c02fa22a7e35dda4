/*
 * Qt Test cases for the TFrmPlay playout window, driven by a PlayoutEngine over a test station
 * folder and a stepped clock. Each case builds a Station, then an engine from its clock, outputs
 * and paths, then the window. It calls FormCreate, expects Started, inspects widgets or engine
 * state, and ends with FormClose. Where relays are used, a Relays object is made on the same
 * engine and attached before FormCreate. The layout case shows that FormClose writes the window
 * layout, which the next FormCreate on the same folder reads back.
 */
#include "playout/kavroruntime.h"
#include "playout/relays.h"
#include "playout/stationfixture.h"
#include "playout/windows/channelcontrols.h"
#include "playout/windows/relaypanel.h"
#include "playout/windows/tfrmpara.h"
#include "playout/windows/tfrmplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace kavro;

namespace {
// Per-test station: a fixture folder, a clock fixed at one moment, and an output device list
// handed to the engine.
struct Station {
    test::StationFixture st;
    SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(12, 0))};
    TAudioDeviceList outputs = VirtualStationDevices(9, QString());
    // Both members of PlayoutPaths point at the same fixture folder.
    PlayoutPaths paths() const { return {st.path(), st.path()}; }
};
}  // namespace

class TestTFrmPlay : public QObject {
    Q_OBJECT
private slots:
    void eightTabsShowTheLoadedSchedules() {
        Station s;
        // Only three devices are listed, so the fourth and later channels have none to name.
        s.st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2", "(03)虚拟声卡3"});
        for (int n = 1; n <= 8; ++n)
            s.st.writeSchedule(QString::asprintf("节目表.W%2.2d", n), n * 3);
        PlayoutEngine engine(s.clock, s.outputs, s.paths());
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        QCOMPARE(w.PageControl2->count(), 8);
        for (int n = 1; n <= 8; ++n) {
            // Tab text is the zero-padded channel number, e.g. "03频道" for n = 3.
            QCOMPARE(w.PageControl2->tabText(n - 1), QString::asprintf("%2.2d频道", n));
            QCOMPARE(w.channelGrids[n - 1]->model()->rowCount(), n * 3);
            // Column 2 holds the entry's file; the first entry of W03 reads "音乐/节目表.W03-1.mp3".
            QCOMPARE(w.channelGrids[n - 1]->model()->index(0, 2).data().toString(),
                     QString::asprintf("音乐/节目表.W%2.2d-1.mp3", n));
            QVERIFY(w.channelLabels[n - 1]->text().startsWith(
                QStringLiteral(" 频道%1 节目表.W").arg(n)));
        }
        // Channel 4 names no device: its row says so.
        QCOMPARE(w.sgDeviceID->model()->index(3, 3).data().toString(), QStringLiteral("不能使用"));
        // With no other setup the title reports the main-machine state.
        QCOMPARE(w.gpTop->title(), QStringLiteral("频道播出状态【系统工作在主播出机状态！】"));
        w.FormClose();
    }

    // "系统参数设置" shows the settings window created at start-up; its translucency option
    // reaches the main window.
    void settingsWindowFromTheMainWindow() {
        Station s;
        PlayoutEngine engine(s.clock, s.outputs, s.paths());
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        TFrmPara* para = w.settingsWindow();
        QVERIFY(para);
        // The settings window exists right after FormCreate but stays hidden until asked for.
        QVERIFY(!para->isVisible());
        w.btnShowPara->click();
        QVERIFY(para->isVisible());
        QCOMPARE(para->windowTitle(), QStringLiteral("系统参数设置"));
        para->tbTransDegree->setValue(204);
        para->chkTransparent->click();
        // The main window takes exactly the opacity the settings window computes, not a value of
        // its own.
        QCOMPARE(w.windowOpacity(), para->opacity());
        QVERIFY(w.windowOpacity() < 0.9);
        w.FormClose();
    }

    // "打开紧急控制" opens the settings window on its serial page, with the port's hint.
    void emergencyControlOpensSerialPage() {
        Station s;
        const TAudioInputList inputs = TAudioInputList::VirtualOnly({QStringLiteral("silence")});
        PlayoutEngine engine(s.clock, s.outputs, s.paths());
        Relays relays(engine, inputs);
        TFrmPlay w(engine);
        w.attachRelays(relays);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        auto* panel = w.findChild<RelayPanel*>();
        QVERIFY(panel);
        TFrmPara* para = w.settingsWindow();
        QVERIFY(para && !para->isVisible());
        // The relay panel's button opens the same settings window the main window created, rather
        // than a new one.
        panel->btnControll->click();
        QVERIFY(para->isVisible());
        QCOMPARE(para->PageControl1->currentWidget(), para->tsRS232);
        QVERIFY(para->lbHint);
        QVERIFY(para->lbHint->text().contains(QStringLiteral("串口状态")));
        w.FormClose();
    }

    // A relay second of the selected channel (not of another) reaches the position bar; another
    // channel selected starts from an empty bar.
    void relaySecondsReachThePositionBar() {
        Station s;
        const TAudioInputList inputs = TAudioInputList::VirtualOnly({QStringLiteral("silence")});
        PlayoutEngine engine(s.clock, s.outputs, s.paths());
        Relays relays(engine, inputs);
        TFrmPlay w(engine);
        w.attachRelays(relays);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        w.selectChannel(2);
        ChannelControls* cc = w.channelControls;
        // Channel 1's position is sent while channel 2 is selected, so the bar must not take it.
        emit relays.relayPosition(1, QStringLiteral("频道01 节目[3] 转播:4/600"), 600, 4);
        QVERIFY(!cc->pbPosition->text().contains(QStringLiteral("转播")));
        emit relays.relayPosition(2, QStringLiteral("频道02 节目[3] 转播:4/600"), 600, 4);
        QCOMPARE(cc->pbPosition->text(), QStringLiteral("频道02 节目[3] 转播:4/600"));
        QCOMPARE(cc->pbRelay->maximum(), 600);
        QCOMPARE(cc->pbRelay->value(), 4);
        // Selecting another channel clears the relay bar, so a stale value from channel 2 does not
        // show.
        w.selectChannel(3);
        QCOMPARE(cc->pbRelay->value(), 0);
        w.FormClose();
    }

    void windowLayoutRoundTrip() {
        Station s;
        {
            PlayoutEngine engine(s.clock, s.outputs, s.paths());
            TFrmPlay w(engine);
            QCOMPARE(w.FormCreate(), StartupResult::Started);
            // Without the section "每列宽度" the designed widths stay.
            QVERIFY(w.channelGrids[0]->columnWidth(2) != 40);
            w.move(33, 44);
            w.resize(1300, 777);
            w.channelGrids[0]->setColumnWidth(2, 250);
            w.FormClose();  // saves the layout first
        }
        PlayoutEngine engine(s.clock, s.outputs, s.paths());
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        QCOMPARE(w.pos(), QPoint(33, 44));
        QCOMPARE(w.size(), QSize(1300, 777));
        QCOMPARE(w.channelGrids[0]->columnWidth(2), 250);
        // Grid 5 was never resized, yet it gets 250: the saved width of column 2 applies to every
        // channel grid.
        QCOMPARE(w.channelGrids[5]->columnWidth(2), 250);
        w.FormClose();
    }

    void enableAndDisableFollowTheStateWords() {
        Station s;
        // Channel 2 is given the "(09)太远" entry, which the engine treats as unusable.
        s.st.setDevices({"(01)虚拟声卡1", "(09)太远"});
        PlayoutEngine engine(s.clock, s.outputs, s.paths());
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        w.selectChannel(1);
        w.btnDisable->click();
        // Disabling clears the engine's usable flag, and the device grid's row 0, column 3 shows
        // "禁用".
        QVERIFY(!engine.channel(1).usable);
        QCOMPARE(w.sgDeviceID->model()->index(0, 3).data().toString(), QStringLiteral("禁用"));
        w.btnEnable->click();
        QVERIFY(engine.channel(1).usable);
        // Enabling restores both the flag and the device table's state word.
        QCOMPARE(engine.deviceTable().state(1), QStringLiteral("使用"));
        // A channel without its device cannot be switched on.
        w.selectChannel(2);
        // The enable click on an unusable channel leaves its flag false and its state "不能使用".
        w.btnEnable->click();
        QVERIFY(!engine.channel(2).usable);
        QCOMPARE(engine.deviceTable().state(2), QStringLiteral("不能使用"));
        w.FormClose();
    }
};

// QTEST_MAIN builds a QApplication, which the widgets in these cases need.
QTEST_MAIN(TestTFrmPlay)
#include "test_tfrmplay.moc"
