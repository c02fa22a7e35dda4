// The window's playout controls forward to the behaviour: play, pause and resume of the selected
// row on the selected channel, the state caption, and the time-signal page's toggles and save.
#include "playout/scenariofixture.h"
#include "playout/windows/channelcontrols.h"
#include "playout/windows/tfrmplay.h"
#include "playout/windows/timesignalpage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestChannelControls : public QObject {
    Q_OBJECT
private slots:
    void buttonsPlayPauseAndResumeTheSelectedRow() {
        Scenario s(at("2026-05-06 07:00:00.000"), false);
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 3.0), b = s.tone("b.wav", 660, 3.0);
        s.schedule(1, {{kTypeSeqFile, a, {}, "00:00:03", "关闭"},
                       {kTypeSeqFile, b, {}, "00:00:03", "关闭"}});
        s.engine = std::make_unique<PlayoutEngine>(s.clock, s.devices,
                                                   PlayoutPaths{s.st.path(), s.st.path()});
        TFrmPlay w(*s.engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        w.selectChannel(1);
        w.channelGrids[0]->setCurrentIndex(w.channelGrids[0]->model()->index(1, 0));
        w.channelControls->buttonPlay->click();
        TcbDSMixerChannel* p = s.engine->channel(1).players[kProgrammePlayer];
        QCOMPARE(p->State(), csPlaying);
        QVERIFY(p->FileName().endsWith(QStringLiteral("b.wav")));
        QCOMPARE(w.channelControls->pbPosition->text(),
                 QStringLiteral("频道1 正在播出节目[2]:b.wav"));
        // The play mark in the serial number column.
        QCOMPARE(s.engine->channel(1).schedule.cell(kColSerial, 2), QStringLiteral("√    2"));
        w.channelControls->buttonPause->click();
        QCOMPARE(p->State(), csPaused);
        w.channelControls->btnRePlay->click();
        QCOMPARE(p->State(), csPlaying);
        const GridTable& his = s.engine->history().view();
        QCOMPARE(his.cell(5, his.rowCount() - 1), QStringLiteral("恢复播出"));
        w.channelControls->buttonStop->click();
        QCOMPARE(p->State(), csStopped);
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
        page->btnClockNone->click();
        const QRect cell = page->sgBS->visualRect(page->sgBS->model()->index(16, 1));
        page->show();
        QTest::mouseClick(page->sgBS->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(page->sgBS->model()->index(16, 1).data().toString(), QStringLiteral("√"));
        page->btnSaveBS->click();
        QVERIFY(QFileInfo(s.engine->playout().timeSignals().TimeSignalDue(8 * 3600)).fileName() ==
                QStringLiteral("08点整.Wav"));
        QCOMPARE(ReadIniString(s.st.ini(), "BS", "Row17"), QStringLiteral("08:00:00^^√^^0^^"));
        w.FormClose();
    }
};

QTEST_MAIN(TestChannelControls)
#include "test_channelcontrols.moc"
