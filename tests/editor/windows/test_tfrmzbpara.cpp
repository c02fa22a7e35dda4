// The relay-parameter dialog driven offscreen: opened by "转播参数设置" for the selected channel
// of the editor's device table, showing that channel's setting, and writing the cell only when
// confirmed; its test relay ends whenever the dialog closes.

#include "common/clock.h"
#include "common/inifile.h"
#include "editor/channeldevices.h"
#include "editor/relayparaeditor.h"
#include "editor/schedulefixtures.h"
#include "editor/windows/tfrmedit.h"
#include "editor/windows/tfrmzbpara.h"
#include "playout/kavroruntime.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

// Qt test object for the relay-parameter dialog; each test builds its editor through open() or,
// for the relay test, builds the dialog directly on a RelayParaEditor.
class TestTFrmZBPara : public QObject {
    Q_OBJECT

    std::unique_ptr<Station> m_st;
    std::unique_ptr<TFrmEdit> m_w;
    // Stands in for the operator, so each test must set it before the button that opens the dialog
    // is clicked.
    std::function<bool(TFrmZBPara&)> m_dialog;

    // An editor whose channel 2 stores relayCell.
    void open(const QString& relayCell) {
        m_st = std::make_unique<Station>();
        const QString ini = m_st->path("Kavro.INI");
        // Nine virtual output devices, which is why the dialog lists nine output rows.
        WriteIniString(ini, "Audio", "VirtualDevices", "9");
        ChannelDeviceTable t;
        t.load(ini);
        // Only channel 2 gets a relay cell, so any write to another channel shows up as a
        // non-empty cell.
        t.grid().setCell(kChanColRelay, 2, relayCell);
        t.save(ini);
        EditorServices s;
        s.stationDir = m_st->folder();
        s.binDir = m_st->folder();
        s.settingsPath = m_st->path("Corvane.INI");
        s.devices = VirtualStationDevices(9, QString());
        s.inputs = TAudioInputList::VirtualOnly({"silence", "tone:1000:-6", "tone:440:-12"});
        s.prompts.showMessage = [](const QString&) {};
        // Captures this, so the hook reads whatever m_dialog holds when the dialog is run, not
        // when the editor is built.
        s.prompts.runRelayDialog = [this](TFrmZBPara& d) { return m_dialog(d); };
        m_w = std::make_unique<TFrmEdit>(std::move(s));
        QVERIFY(m_w->FormCreate());
        QVERIFY(m_w->SelectChannel(2));
    }
    QString relayCell(int channel) const {
        return m_w->deviceTable().grid().cell(kChanColRelay, channel);
    }

private slots:
    // Destroys the editor before the station it was opened on.
    void cleanup() {
        m_w.reset();
        m_st.reset();
    }

    // The dialog shows the channel's stored choice by name; what the operator picks is written
    // back on "确认返回" and nothing is written on "取消返回".
    void confirmWritesCancelKeeps_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void confirmWritesCancelKeeps() {
        QFETCH(bool, confirm);
        // Fields read as source row 1, format row 0, output row 3 and volume 1500, which the
        // slider shows as 3000; after the edits, 8001 on the slider is written back as 4000.
        open(QStringLiteral("1,0,3,1500"));
        bool shown = false;
        m_dialog = [&](TFrmZBPara& d) {
            d.show();
            shown = true;
            // QCOMPARE returns from the enclosing function on failure, so the checks sit in a void
            // lambda rather than in this bool-returning one.
            [&] {
                QCOMPARE(d.windowTitle(), QStringLiteral("音频转播参数设置"));
                QCOMPARE(d.AudioCapFilters->count(), 3);
                QCOMPARE(d.AudioCapFilters->item(1)->text(), QStringLiteral("tone:1000:-6"));
                QCOMPARE(d.AudioCapFilters->currentRow(), 1);
                QVERIFY(d.AudioFormats->count() > 0);
                QCOMPARE(d.AudioFormats->currentRow(), 0);
                QCOMPARE(d.AudioOutFilters->count(), 9);
                QCOMPARE(d.AudioOutFilters->currentRow(), 3);
                QCOMPARE(d.tbVol->value(), 3000);
                // Each of these widgets must carry its object name as its accessible name.
                for (QWidget* w : std::initializer_list<QWidget*>{
                         d.AudioCapFilters, d.AudioFormats, d.AudioOutFilters, d.tbVol, d.lbTime})
                    QCOMPARE(w->accessibleName(), w->objectName());
            }();
            d.AudioCapFilters->setCurrentRow(2);
            d.AudioOutFilters->setCurrentRow(5);
            d.tbVol->setValue(8001);
            (confirm ? d.btnOK : d.btnCancel)->click();
            // Tells the editor whether to write the cell; Accepted only after btnOK.
            return d.result() == QDialog::Accepted;
        };
        QTest::mouseClick(m_w->findChild<QPushButton*>("btnSetZBPara"), Qt::LeftButton);
        QVERIFY(shown);
        QCOMPARE(relayCell(2),
                 confirm ? QStringLiteral("2,0,5,4000") : QStringLiteral("1,0,3,1500"));
        // Channel 1 was never selected and must stay empty whether or not the dialog was
        // confirmed.
        QCOMPARE(relayCell(1), QString());
        QVERIFY(!m_w->statusText().contains(kNotAvailableYet));
    }

    // "转播测试" runs the relay and lbTime counts it; a source that names nothing says why;
    // closing the dialog (either way) ends the relay.
    void testRelayEndsWithTheDialog() {
        SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(6, 0))};
        const TAudioDeviceList outputs = TAudioDeviceList::VirtualOnly({"null"});
        const TAudioInputList inputs = TAudioInputList::VirtualOnly({"tone:1000:-6"});
        RelayParaEditor editor(inputs, outputs, clock);
        // Source index 1 is past the single input, so no source row is selected.
        editor.Load(QStringLiteral("1,0,0,2500"));
        TFrmZBPara d(editor);
        d.show();
        QCOMPARE(d.AudioCapFilters->currentRow(), -1);
        // With no source, the test does not start and the hint explains why.
        d.btnTest->click();
        QCOMPARE(editor.State(), csStopped);
        QVERIFY(!d.lbHint->text().isEmpty());
        d.AudioCapFilters->setCurrentRow(0);
        QVERIFY(d.AudioFormats->count() > 0);
        d.btnTest->click();
        QCOMPARE(editor.State(), csPlaying);
        QVERIFY(d.lbHint->text().isEmpty());
        clock.advance(1234);
        // The label is refreshed through the event loop, so QTRY_COMPARE polls until the 1234 ms
        // step reads as 0:0:1.234.
        QTRY_COMPARE(d.lbTime->text(), QStringLiteral("0:0:1.234"));
        d.btnPause->click();
        QCOMPARE(editor.State(), csPaused);
        // Cancelling from pause still stops the relay.
        d.btnCancel->click();
        QCOMPARE(editor.State(), csStopped);
        // Cancel leaves the editor's picks in place: source row 0 is kept and volume 2500 is
        // unchanged.
        QCOMPARE(editor.Text(), QStringLiteral("0,0,0,2500"));
    }
};

QTEST_MAIN(TestTFrmZBPara)
#include "test_tfrmzbpara.moc"
