// The window's playout controls forward to the behaviour: play, pause and resume of the selected
// row on the selected channel, the state caption, and the time-signal page's toggles and save.
#include "playout/scenariofixture.h"
#include "playout/windows/channelcontrols.h"
#include "playout/windows/tfrmplay.h"
#include "playout/windows/timesignalpage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestChannelControls : public QObject {
    Q_OBJECT
private slots:
    // Two three-second tones are scheduled on channel 1. Choosing model row 1, the second entry,
    // and clicking play must start b.wav rather than the first entry.
    void buttonsPlayPauseAndResumeTheSelectedRow() {
        Scenario s(at("2026-05-06 07:00:00.000"), false);
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 3.0), b = s.tone("b.wav", 660, 3.0);
        s.schedule(1, {{kTypeSeqFile, a, {}, "00:00:03", "关闭"},
                       {kTypeSeqFile, b, {}, "00:00:03", "关闭"}});
        // The engine is built only after the tones and the schedule exist in the station
        // directory, which it is given as both of its paths.
        s.engine = std::make_unique<PlayoutEngine>(s.clock, s.devices,
                                                   PlayoutPaths{s.st.path(), s.st.path()});
        TFrmPlay w(*s.engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        w.selectChannel(1);
        // Model row 1 is the entry that the caption and the serial column number as 2, so their
        // numbering starts at 1.
        w.channelGrids[0]->setCurrentIndex(w.channelGrids[0]->model()->index(1, 0));
        w.channelControls->buttonPlay->click();
        TcbDSMixerChannel* p = s.engine->channel(1).players[kProgrammePlayer];
        QCOMPARE(p->State(), csPlaying);
        QVERIFY(p->FileName().endsWith(QStringLiteral("b.wav")));
        // The caption names the channel, the entry number in brackets and the file.
        QCOMPARE(w.channelControls->pbPosition->text(),
                 QStringLiteral("频道1 正在播出节目[2]:b.wav"));
        // The play mark in the serial number column.
        QCOMPARE(s.engine->channel(1).schedule.cell(kColSerial, 2), QStringLiteral("√    2"));
        // Pause and resume act on the same programme player p, so one pointer serves for all three
        // state checks.
        w.channelControls->buttonPause->click();
        QCOMPARE(p->State(), csPaused);
        w.channelControls->btnRePlay->click();
        QCOMPARE(p->State(), csPlaying);
        const GridTable& his = s.engine->history().view();
        // rowCount() - 1 is the newest history row, so this reads column 5 of the record written
        // by the resume click and not of an earlier one.
        QCOMPARE(his.cell(5, his.rowCount() - 1), QStringLiteral("恢复播出"));
        w.channelControls->buttonStop->click();
        QCOMPARE(p->State(), csStopped);
        w.FormClose();
    }

    // Each row gives a button's object name, the state of channel 5's programme player before the
    // click, the state expected after it, and the file it should then hold. An empty file skips
    // the name check.
    void buttonsActOnTheSelectedChannelAfterAnotherChannelChanged_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("before");  // channel 5's programme player before the click
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("file");  // what channel 5 plays after it
        QTest::newRow("停止 stops channel 5, not channel 1")
            << "buttonStop" << int(csPlaying) << int(csStopped) << "";
        QTest::newRow("暂停 pauses channel 5, not channel 1")
            << "buttonPause" << int(csPlaying) << int(csPaused) << "a.wav";
        QTest::newRow("继续 resumes channel 5, not channel 1")
            << "btnRePlay" << int(csPaused) << int(csPlaying) << "a.wav";
        // Play starts from a stopped player, so ending on b.wav proves that the selected grid row
        // of channel 5 was taken.
        QTest::newRow("播出 plays the chosen row of channel 5, not row 1 of channel 1")
            << "buttonPlay" << int(csStopped) << int(csPlaying) << "b.wav";
    }
    void buttonsActOnTheSelectedChannelAfterAnotherChannelChanged() {
        QFETCH(QString, button);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, file);
        Scenario s(at("2026-05-06 07:00:00.000"), false);
        s.bind(5);
        const QString a = s.tone("a.wav", 440, 3.0), b = s.tone("b.wav", 660, 3.0);
        // Channels 1, 2 and 5 get the same two entries, so a button that acted on the wrong
        // channel would still have something to play.
        for (int n : {1, 2, 5})
            s.schedule(n, {{kTypeSeqFile, a, {}, "00:00:03", "关闭"},
                           {kTypeSeqFile, b, {}, "00:00:03", "关闭"}});
        s.engine = std::make_unique<PlayoutEngine>(s.clock, s.devices,
                                                   PlayoutPaths{s.st.path(), s.st.path()});
        TFrmPlay w(*s.engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        EntryPlayer& entries = s.engine->playout().entries();
        // The setup drives channel 5 through EntryPlayer directly. Entry 1 (a.wav) is started for
        // the playing and paused rows, and the paused row is also paused, so the player matches
        // the before column.
        if (before != csStopped)
            entries.buttonPlayClick(5, 1);
        if (before == csPaused)
            entries.buttonPauseClick(5);

        // The operator picks channel 5 in the device table and its second row.
        const QRect cell = w.sgDeviceID->visualRect(w.sgDeviceID->model()->index(4, 1));
        QTest::mouseClick(w.sgDeviceID->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w.selectedChannel(), 5);
        QTableView* grid = w.channelGrids[4];
        grid->setCurrentIndex(grid->model()->index(1, 0));
        // Meanwhile channel 2 starts on its own.
        entries.buttonPlayClick(2, 1);

        w.channelControls->findChild<QPushButton*>(button)->click();
        TcbDSMixerChannel* p = s.engine->channel(5).players[kProgrammePlayer];
        QCOMPARE(int(p->State()), after);
        if (!file.isEmpty())
            QVERIFY2(p->FileName().endsWith(file), qPrintable(p->FileName()));
        // Channel 1 was never started and must still be stopped, and channel 2 must keep playing
        // untouched by the click.
        QCOMPARE(s.engine->channel(1).players[kProgrammePlayer]->State(), csStopped);
        QCOMPARE(s.engine->channel(2).players[kProgrammePlayer]->State(), csPlaying);
        // The operator's place survives the changes the click made on channel 5 itself.
        QCOMPARE(w.selectedChannel(), 5);
        QCOMPARE(grid->currentIndex().row(), 1);
        w.FormClose();
    }

    // Channel 3 gets 120 one-second rows, and only row 100 is a timed entry. With the operator
    // parked near the top, the grid must scroll to show row 100 without moving the current index
    // or the selected channel.
    void scheduleGridFollowsThePlayingRowAndKeepsTheOperatorsPlace() {
        Scenario s(at("2026-05-06 07:00:00.000"), false);
        s.bind(3);
        const QString a = s.tone("a.wav", 440, 1.0);
        QList<Entry> rows;
        for (int r = 1; r <= 120; ++r)
            rows << Entry(r == 100 ? kTypeTimedFile : kTypeSeqFile, a,
                          r == 100 ? QStringLiteral("07:00:02") : QString(), "00:00:01", "关闭");
        s.schedule(3, rows);
        s.engine = std::make_unique<PlayoutEngine>(s.clock, s.devices,
                                                   PlayoutPaths{s.st.path(), s.st.path()});
        TFrmPlay w(*s.engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        // Tab 2 and channelGrids[2] both stand for channel 3.
        w.PageControl2->setCurrentIndex(2);
        QTableView* grid = w.channelGrids[2];
        grid->setCurrentIndex(grid->model()->index(2, 0));  // the operator looks at row 3
        const QModelIndex playing = grid->model()->index(99, 0);
        // This is a precondition: model row 99 (entry 100) starts out of view, so the later
        // contains() check proves that the grid scrolled.
        QVERIFY(!grid->viewport()->rect().intersects(grid->visualRect(playing)));

        // Running 2500 ms from 07:00:00 passes the 07:00:02 start by half a second.
        s.run(2500);  // the timed entry in row 100 starts at 07:00:02
        // currentRow counts from 1 here, so 100 is model row 99.
        QCOMPARE(s.engine->channel(3).play.currentRow, 100);
        QVERIFY(grid->viewport()->rect().contains(grid->visualRect(playing)));
        QCOMPARE(grid->currentIndex().row(), 2);
        // Following the playing row leaves the selected channel at 1 even though channel 3's page
        // is the one shown.
        QCOMPARE(w.selectedChannel(), 1);
        w.FormClose();
    }

    void timeSignalPageTogglesAndSaves() {
        Scenario s(at("2026-05-06 07:00:00.000"), false);
        s.engine = std::make_unique<PlayoutEngine>(s.clock, s.devices,
                                                   PlayoutPaths{s.st.path(), s.st.path()});
        TFrmPlay w(*s.engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        TimeSignalPage* page = w.timeSignalPage;
        QCOMPARE(page->sgBS->model()->rowCount(), 48);
        QCOMPARE(page->sgBS->model()->index(16, 0).data().toString(), QStringLiteral("08:00:00"));
        // btnClockNone is pressed first, so the click on row 16 starts from the state that button
        // gives every row.
        page->btnClockNone->click();
        const QRect cell = page->sgBS->visualRect(page->sgBS->model()->index(16, 1));
        // The page is shown before the click so that its viewport is on screen for
        // QTest::mouseClick.
        page->show();
        QTest::mouseClick(page->sgBS->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(page->sgBS->model()->index(16, 1).data().toString(), QStringLiteral("√"));
        page->btnSaveBS->click();
        // 8 * 3600 = 28800 seconds is 08:00:00, the row just marked and saved.
        QVERIFY(QFileInfo(s.engine->playout().timeSignals().TimeSignalDue(8 * 3600)).fileName() ==
                QStringLiteral("08点整.Wav"));
        // The key counts from 1, so model row 16 is saved as Row17, with its cells joined by ^^.
        QCOMPARE(ReadIniString(s.st.ini(), "BS", "Row17"), QStringLiteral("08:00:00^^√^^0^^"));
        w.FormClose();
    }
};

QTEST_MAIN(TestChannelControls)
#include "test_channelcontrols.moc"
