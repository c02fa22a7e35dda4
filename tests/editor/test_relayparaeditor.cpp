// The relay-parameter dialog's model: the device table cell read and written back, the lists it
// offers by name, and a test relay judged in what a `wav:` device recorded.

#include "audio/audiotestutil.h"
#include "audio/dsmixer.h"
#include "audio/outputdevice.h"
#include "common/clock.h"
#include "editor/relayparaeditor.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
struct Rig {
    SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(6, 0))};
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("air.wav"));
    TAudioDeviceList outputs = TAudioDeviceList::VirtualOnly({"null", "wav:" + out});
    TAudioInputList inputs =
        TAudioInputList::VirtualOnly({QStringLiteral("silence"), QStringLiteral("tone:1000:-6")});
    RelayParaEditor editor{inputs, outputs, clock};

    void run(int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            if (!editor.WaitCaughtUp(120000))
                qFatal("the test relay did not keep up with the clock");
        }
    }
};
}  // namespace

class TestRelayParaEditor : public QObject {
    Q_OBJECT
private slots:
    // What the dialog writes back on acceptance: the indices as read, the volume the player got
    // halved again. A volume above the player's range comes back as full volume.
    void cellReadAndWrittenBack_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QString>("written");
        QTest::newRow("four fields round trip") << "1,0,1,2500" << 5000 << "1,0,1,2500";
        QTest::newRow("odd volume round trip") << "1,2,0,4999" << 9998 << "1,2,0,4999";
        QTest::newRow("no volume plays full") << "1,0,1" << 10000 << "1,0,1,5000";
        QTest::newRow("volume not a number") << "1,0,1,x" << 7000 << "1,0,1,3500";
        QTest::newRow("empty cell") << "" << 10000 << "0,0,0,5000";
        QTest::newRow("index out of range kept") << "7,9,5,1000" << 2000 << "7,9,5,1000";
    }
    void cellReadAndWrittenBack() {
        QFETCH(QString, cell);
        QFETCH(int, volume);
        QFETCH(QString, written);
        Rig r;
        r.editor.Load(cell);
        QCOMPARE(r.editor.Volume(), volume);
        QCOMPARE(r.editor.Text(), written);
        const TRelayParameters p = TRelayParameters::Parse(written);
        QCOMPARE(TRelayParameters::Parse(p.toString()).toString(), written);
    }

    // The operator chooses by name: the capture list, the formats of the chosen source (none
    // for a position that names no source) and the outputs.
    void listsByName() {
        Rig r;
        r.editor.Load(QStringLiteral("1,0,1,2500"));
        QCOMPARE(r.editor.CaptureDevices(), r.inputs.Names());
        QCOMPARE(r.editor.CaptureDevices().size(), 2);
        QCOMPARE(r.editor.Renderers(), r.outputs.Names());
        QVERIFY(!r.editor.Formats().isEmpty());
        QVERIFY(r.editor.Formats().first().contains(QStringLiteral("Hz")));
        r.editor.SetCaptureDevice(2);
        QVERIFY(!r.editor.DeviceValid());
        QVERIFY(r.editor.Formats().isEmpty());
        QVERIFY(!r.editor.btnTestClick());
        QVERIFY(!r.editor.LastError().isEmpty());
        QCOMPARE(r.editor.State(), csStopped);
    }

    // "转播测试" relays the chosen source to the chosen output at the chosen volume: stored 2500
    // is 5000 linear, −6 dB on a −6 dBFS tone. The time shown counts played time, not pauses.
    void testRelayHeardAtItsVolume() {
        Rig r;
        r.editor.Load(QStringLiteral("1,0,1,2500"));
        QVERIFY2(r.editor.btnTestClick(), qPrintable(r.editor.LastError()));
        QCOMPARE(r.editor.State(), csPlaying);
        r.run(1000);
        QCOMPARE(r.editor.PositionMs(), 1000);
        r.editor.btnPauseClick();
        QCOMPARE(r.editor.State(), csPaused);
        r.run(500);
        QCOMPARE(r.editor.PositionMs(), 1000);
        r.editor.btnPauseClick();
        r.run(500);
        QCOMPARE(r.editor.PositionMs(), 1500);
        QCOMPARE(RelayParaEditor::PositionText(r.editor.PositionMs()), QStringLiteral("0:0:1.500"));
        r.editor.btnStopClick();
        QCOMPARE(r.editor.State(), csStopped);
        QCOMPARE(r.editor.PositionMs(), 0);

        const Wav air = readWav(r.out);
        QVERIFY(air.frames() > air.rate);
        const double level = dbOf(sineAmplitude(air, 0, air.rate / 4, air.rate * 3 / 4));
        QVERIFY2(std::abs(level - -12.0) < 0.5, qPrintable(QString::number(level)));
    }

    // Moving the volume reaches the running relay at once, and a change of source or output
    // ends it (it relays what it was started with).
    void volumeLiveAndChoicesEndTheTest() {
        Rig r;
        r.editor.Load(QStringLiteral("1,0,1,5000"));
        QVERIFY(r.editor.btnTestClick());
        r.run(500);
        r.editor.SetVolume(0);
        r.run(500);
        r.editor.SetRenderer(0);
        QCOMPARE(r.editor.State(), csStopped);
        const Wav air = readWav(r.out);
        QVERIFY(sineAmplitude(air, 0, air.rate / 10, air.rate * 4 / 10) > 0.3);
        QCOMPARE(sineAmplitude(air, 0, air.rate * 6 / 10, air.rate * 9 / 10), 0.0);
        r.editor.SetRenderer(1);
        QVERIFY(r.editor.btnTestClick());
        r.editor.SetCaptureDevice(0);
        QCOMPARE(r.editor.State(), csStopped);
    }
};

QTEST_GUILESS_MAIN(TestRelayParaEditor)
#include "test_relayparaeditor.moc"
