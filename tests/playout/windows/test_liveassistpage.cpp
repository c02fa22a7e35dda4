// The presenter's page in the playout window: every control named and captioned, the device
// choices remembered, a song played from the list on the chosen device with its countdown
// following the scheduler's tick.

#include "audio/audiotestutil.h"
#include "audio/dsmixer.h"
#include "playout/id3fixture.h"
#include "playout/kavroruntime.h"
#include "playout/liveassist.h"
#include "playout/stationfixture.h"
#include "playout/windows/liveassistpage.h"
#include "playout/windows/tfrmplay.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace kavro;

// Builds a complete playout window on a real engine and drives its presenter page the way an
// operator would, from control lookup to play and stop.
class TestLiveAssistPage : public QObject {
    Q_OBJECT
private slots:
    void pagePlaysTheListWithItsCountdown() {
        test::StationFixture st;
        // The clock moves only when the test calls advance, so the countdown and progress shown
        // later depend on those steps alone.
        SteppedClock clock{QDateTime(QDate(2026, 5, 6), QTime(12, 0))};
        // The engine gets this device list, and the page's device drop-down must list exactly as
        // many entries as the engine reports.
        const TAudioDeviceList outputs = VirtualStationDevices(9, QString());
        PlayoutEngine engine(clock, outputs, PlayoutPaths{st.path(), st.path()});
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        // The page pointer is read only after FormCreate has reported Started, so the window has
        // finished building its pages.
        LiveAssistPage* page = w.liveAssistPage;
        QVERIFY(page);
        // The caption is found through the page's own index in PageControl1, so the check still
        // holds if the tab order changes.
        QCOMPARE(w.PageControl1->tabText(w.PageControl1->indexOf(page)),
                 QStringLiteral("DJ直播区"));
        // Each name must exist as a child widget and carry a non-empty accessible name; the
        // failure message is the name, so a renamed or uncaptioned control points straight at
        // itself.
        const QStringList names{"sgManu",
                                "edManuFile",
                                "btnOpenManuTab",
                                "btnSaveManuFile",
                                "btnSaveAsManuFile",
                                "btnOpenMP3",
                                "btnPlayManu",
                                "btnPauseManu",
                                "btnStopManu",
                                "btnPlayOut",
                                "btnChangeSoundCard",
                                "cbManuDevID",
                                "chkManu",
                                "chkShowMP3Pic",
                                "pbManu",
                                "VolManu",
                                "pbInverse",
                                "sgAudio",
                                "edAudioFile",
                                "btnOpenAudioFile",
                                "btnSaveAudioFile",
                                "btnSaveAsAudioFile",
                                "btnOpenMusic",
                                "btnPlayAudio",
                                "btnPauseAudio",
                                "btnStopAudio",
                                "btnChangeSoundCard2",
                                "cbAudioDevID",
                                "VolAudio",
                                "pbInverse2",
                                "btnAppendMixerChl",
                                "plFileName",
                                "btnSendOut",
                                "btnStopADD",
                                "chkAppendLoop",
                                "TrackBarVolAdd",
                                "TrackBarBanAdd",
                                "rdAChl",
                                "chkChl"};
        for (const QString& name : names) {
            auto* c = page->findChild<QWidget*>(name);
            QVERIFY2(c, qPrintable(name));
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(name));
        }
        // The list's menu entries are QActions, not widgets, so they are looked up separately.
        for (const char* action :
             {"mnGetMP3Info", "mnDelManu", "mnDelManuAll", "mnDelAudio", "mnEmptyAudio"})
            QVERIFY2(page->findChild<QAction*>(action), action);

        // At least three entries are needed so that index 2 exists.
        QVERIFY(page->cbManuDevID->count() > 2);
        QCOMPARE(page->cbManuDevID->count(), engine.deviceList().size());
        page->cbManuDevID->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, because Qt sends that signal only for user
        // choices, so the test emits it itself to run the slot that saves the choice; the -1
        // fallback tells a missing key from a stored 0.
        emit page->cbManuDevID->activated(2);
        QCOMPARE(engine.settings().readInt("Start", "cbManuDevID", -1), 2);

        const QString song = st.path() + QStringLiteral("/song.mp3");
        // Makes a three-second 440 Hz tone encoded as MP3; an empty returned string means the
        // encoder succeeded.
        QCOMPARE(test::makeTone(song, 440, 3.0, 0.5, 44100, 2, {"-c:a", "libmp3lame"}), QString());
        const QString jpg = st.path() + QStringLiteral("/cover.jpg");
        // Makes a single 32x32 frame to use as cover art; the picture shown on the page must later
        // have that same size.
        QCOMPARE(
            test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1"}, jpg),
            QString());
        QFile cover(jpg);
        QVERIFY(cover.open(QIODevice::ReadOnly));
        // Writes the comment "早间" and the cover into the song's tags before the page reads the
        // file.
        QVERIFY(test::prependCommentAndCover(song, QStringLiteral("早间"), cover.readAll()));
        page->addFiles(page->live().liveList(), {song});
        // The song added is the current row: its cover and comment show.
        QCOMPARE(page->mmComm->toPlainText(), QStringLiteral("早间"));
        QCOMPARE(page->imgCover->pixmap().size(), QSize(32, 32));
        // Column 3 shows the file's base name, "song", without folder or extension.
        QCOMPARE(page->sgManu->model()->index(0, 3).data().toString(), QStringLiteral("song"));
        page->btnPlayManu->click();
        LivePlayer& p = page->live().livePlayer();
        QVERIFY(p.isPlaying());
        // Makes 100 steps of 10 ms, one second of clock time in all; after each step the test
        // waits for the mixer to catch up and then processes events, so the page's updates can see
        // the new position.
        for (int t = 0; t < 1000; t += 10) {
            clock.advance(10);
            QVERIFY(p.mixer()->WaitCaughtUp(120000));
            QCoreApplication::processEvents();
        }
        // After one second of a three-second song the time shown is still under ten seconds, so it
        // starts with "00:0".
        QVERIFY(page->pbInverse->text().startsWith(QStringLiteral("00:0")));
        QCOMPARE(page->pbManu->toolTip(), QStringLiteral("进度:song"));
        QVERIFY(page->pbManu->value() > 0);
        page->btnStopManu->click();
        QVERIFY(p.isStopped());
        // FormClose runs the window's closing steps while the engine and clock it uses still
        // exist.
        w.FormClose();
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLiveAssistPage)
#include "test_liveassistpage.moc"
