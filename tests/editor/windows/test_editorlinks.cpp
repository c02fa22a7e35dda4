// The editor window's play chart, schedule printing and link to the playout program, driven
// offscreen through the controls' names. The playout program is played by a UDP socket on its
// own loopback address and by the shared program block under a name of the test's own.

#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "editor/panels/tfrmtimeplan.h"
#include "editor/schedulefixtures.h"
#include "editor/windows/tfrmedit.h"
#include "playout/kavroruntime.h"
#include "playout/sharedblock.h"
#include "stats/windows/tfrmprinttab.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

using namespace kavro;
using namespace kavro::test;

namespace {

QString randomBase() {
    return QStringLiteral("127.%1.%2.")
        .arg(QRandomGenerator::global()->bounded(1, 255))
        .arg(QRandomGenerator::global()->bounded(1, 255));
}

// The colour of a strip at x, above the white labels.
QRgb pixelAt(QWidget* w, int x) {
    return w->grab().toImage().pixel(x, 0) & 0xFFFFFF;
}

}  // namespace

class TestEditorLinks : public QObject {
    Q_OBJECT

    std::unique_ptr<Station> m_st;
    std::unique_ptr<TFrmEdit> m_w;
    SharedProgramBlock m_block;
    QString m_blockName;

    QString path(const QString& rel) const { return m_st->path(rel); }
    template <typename T = QWidget>
    T* child(const char* name) const {
        T* c = m_w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    QString help() const { return child<QLabel>("lbHelp")->text(); }

    void open(const QList<QStringList>& channel1, const QString& listen = QString()) {
        m_st = std::make_unique<Station>();
        WriteIniString(path("Kavro.INI"), "Audio", "VirtualDevices", "9");
        if (!listen.isEmpty())
            WriteIniString(path("Kavro.INI"), "Net", "ListenAddress", listen);
        SaveGridToIni(path("Data/节目表.W01"), "节目内容", scheduleOf(channel1));
        EditorServices s;
        s.stationDir = m_st->folder();
        s.binDir = m_st->folder();
        s.settingsPath = path("Corvane.INI");
        s.devices = VirtualStationDevices(9, QString());
        s.prompts.showMessage = [](const QString& t) { qWarning("message: %s", qPrintable(t)); };
        s.block = &m_block;
        m_w = std::make_unique<TFrmEdit>(std::move(s));
        QVERIFY(m_w->FormCreate());
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    }

private slots:
    void initTestCase() {
        m_blockName = QStringLiteral("kavro-test-") + QUuid::createUuid().toString(QUuid::Id128);
        QVERIFY(m_block.open(m_blockName));
    }
    void cleanupTestCase() {
        m_block.close();
        SharedProgramBlock::Unlink(m_blockName);
    }
    void cleanup() {
        if (m_w)
            m_w->document().setDirty(false);
        m_w.reset();
        m_st.reset();
    }

    // The chart follows the checked schedule (drawn on save and on channel change) and never
    // touches the grid.
    void playChartDrawsTheCheckedSchedule() {
        open({entry(kTypeTimedFile, "a.mp3", "09:00:00", "00:05:00", "nine"),
              entry(kTypeTimedFile, "b.mp3", "08:00:00", "00:10:00", "eight"),
              entry(kTypeTimedFileInsert, "c.mp3", "08:02:00", "00:01:00", "ins")});
        click("btnSHowTimePlan");
        auto* plan = m_w->findChild<TFrmTimePlan*>("frmTimePlan");
        QVERIFY(plan && plan->isVisible());
        QVERIFY(plan->chart().empty);  // nothing timed before the check

        click("btnSaveTab");
        const GridTable saved = m_w->document().grid();
        auto* main = plan->findChild<PlayChartStrip*>("imgMain");
        auto* inserts = plan->findChild<PlayChartStrip*>("imgInsert");
        auto* time = plan->findChild<PlayChartStrip*>("imgTime");
        QVERIFY(main && inserts && time);
        QCOMPARE(main->bars().size(), 2);
        QCOMPARE(main->bars()[0].label, QStringLiteral("b-eight"));
        QCOMPARE(main->bars()[1].label, QStringLiteral("a-nine"));
        QCOMPARE(time->bars().first().label, QStringLiteral("08:00"));
        // Five seconds a pixel from the full hour: 08:01 is green, 09:01 blue, the insert red.
        QCOMPARE(main->xOf(8 * 3600 + 60), 12);
        QCOMPARE(pixelAt(main, main->xOf(8 * 3600 + 60)), 0x008000u);
        QCOMPARE(pixelAt(main, main->xOf(9 * 3600 + 60)), 0x0000FFu);
        QCOMPARE(pixelAt(inserts, inserts->xOf(8 * 3600 + 150)), 0xFF0000u);
        QCOMPARE(pixelAt(inserts, inserts->xOf(8 * 3600 + 30)), 0x000000u);

        QTest::mouseDClick(main, Qt::LeftButton);
        QVERIFY(main->isHidden());
        QCOMPARE(rowsOf(m_w->document().grid()), rowsOf(saved));
        QVERIFY(!m_w->document().dirty());

        QVERIFY(m_w->SelectChannel(2));  // an empty schedule: an empty chart
        QVERIFY(plan->chart().empty);
        QVERIFY(!main->isHidden());
        click("btnSHowTimePlan");
        QVERIFY(!plan->isVisible());
    }

    // "打印" opens the print preview on the grid with the file name as title; without a printer
    // the preview says "无" and prints to PDF.
    void printPreviewsTheScheduleAndPrintsToPdf() {
        open({entry(kTypeTimedFile, "a.mp3", "09:00:00", "00:05:00", "nine"),
              entry(kTypeTimedFile, "b.mp3", "08:00:00", "00:10:00", "eight")});
        const QString pdf = path("Report/schedule.pdf");
        GridTable shown;
        QString title, printer;
        int pages = 0;
        QTimer::singleShot(0, this, [&] {
            auto* print = qobject_cast<TFrmPrintTab*>(QApplication::activeModalWidget());
            if (!print)
                return;
            shown = print->table();
            title = print->layout().title;
            printer = print->printerName();
            pages = print->pageCount();
            print->askSavePath = [&](const QString&, const QString&, const QString&) {
                return pdf;
            };
            if (QPrinterInfo::defaultPrinter().isNull())
                QTest::mouseClick(print->findChild<QPushButton*>("btnPrintList"), Qt::LeftButton);
            print->reject();
        });
        click("btnPrint");
        QCOMPARE(rowsOf(shown), rowsOf(m_w->document().grid()));
        QCOMPARE(title, QStringLiteral("节目表.W01"));
        QCOMPARE(pages, 1);
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        QCOMPARE(printer, kNoPrinterName);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("%PDF"));
    }

    // The link, the notices by UDP and in the block, the answers, the Server kept in Kavro.INI,
    // and the exit notice on disconnecting.
    void linkNotifiesThePlayoutAndShowsItsAnswers() {
        const QString base = randomBase();
        QUdpSocket mainPlayout;
        QVERIFY(mainPlayout.bind(QHostAddress(base + "1"), 1055));
        open({entry(kTypeTimedFile, "a.mp3", "09:00:00", "00:05:00", "nine")}, base + "3");
        auto receive = [&mainPlayout]() -> QNetworkDatagram {
            if (!mainPlayout.hasPendingDatagrams() && !mainPlayout.waitForReadyRead(3000))
                return {};
            return mainPlayout.receiveDatagram();
        };

        const QHostAddress editor(base + "3");
        child<QLineEdit>("edServer")->setText(base + "1");
        click("btnLink");
        QNetworkDatagram d = receive();
        QCOMPARE(fromGbk(d.data()), QStringLiteral("N2编辑机"));
        QCOMPARE(QHostAddress(d.senderAddress().toIPv4Address()), editor);
        QCOMPARE(ReadIniString(path("Kavro.INI"), "Start", "Server"), base + "1");
        QVERIFY(child<QPushButton>("btnUnLink")->isEnabled());
        mainPlayout.writeDatagram(toGbk("N2|0;3;1500;0;0;0|"), editor, 1056);
        QTRY_VERIFY2(help().contains("[" + base + "1]发来信息:N2|0;3;1500;0;0;0|"),
                     qPrintable(help()));

        // One channel: the block and the datagram; the answer in the block ends the wait.
        m_w->findChild<QAction*>("mnUpdate")->trigger();
        QCOMPARE(fromGbk(m_block.messageText(m_block.messageLength())), QStringLiteral("N401"));
        QCOMPARE(m_block.byte(SharedProgramBlock::kMessageFlag), std::uint8_t{1});
        QCOMPARE(fromGbk(receive().data()), QStringLiteral("N401编辑机"));
        QCOMPARE(help(), QStringLiteral(" 已向播出机发送更新通知,等待回应......"));
        m_block.setByte(SharedProgramBlock::kMessageFlag, 0);
        m_block.writeAnswer(toGbk(QStringLiteral("N401收到")));
        QTRY_VERIFY_WITH_TIMEOUT(help().contains("对方成功收到更新一个节目表的通知,"), 5000);

        // All channels, answered over the network.
        m_w->findChild<QAction*>("mnUpdateAll")->trigger();
        d = receive();
        QCOMPARE(fromGbk(d.data()), QStringLiteral("N1编辑机"));
        mainPlayout.writeDatagram(toGbk("N1 收到了"), editor, 1056);
        QTRY_VERIFY2(help().contains(base + "1: 成功收到通知, 收到了,"), qPrintable(help()));

        click("btnUnLink");
        QCOMPARE(fromGbk(receive().data()), QStringLiteral("N3编辑机"));
        QVERIFY(!child<QPushButton>("btnUnLink")->isEnabled());
        m_w->findChild<QAction*>("mnUpdateAll")->trigger();
        QVERIFY2(help().contains("[还没有连接成功播出机...]"), qPrintable(help()));

        // Closing the window while linked says goodbye as well.
        click("btnLink");
        QCOMPARE(fromGbk(receive().data()), QStringLiteral("N2编辑机"));
        QVERIFY(m_w->close());
        QCOMPARE(fromGbk(receive().data()), QStringLiteral("N3编辑机"));
    }
};

QTEST_MAIN(TestEditorLinks)
#include "test_editorlinks.moc"
