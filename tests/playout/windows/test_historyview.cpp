// The history view sgHis and the operation list mmHis on the playout window: what they show
// after records, a reload and a thousand log lines, and the row colours as drawn.

#include "playout/kavroruntime.h"
#include "playout/stationfixture.h"
#include "playout/windows/historyview.h"
#include "playout/windows/tfrmplay.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace kavro;

class TestHistoryView : public QObject {
    Q_OBJECT
private slots:
    void rowColours_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("odd row") << 1 << false << QColor(12, 12, 12);
        QTest::newRow("even row shaded by 1.1") << 2 << false << QColor(10, 10, 10);
        QTest::newRow("selected row") << 2 << true << QColor(32, 32, 180);
    }

    void rowColours() {
        QFETCH(int, row);
        QFETCH(bool, selected);
        QFETCH(QColor, colour);
        QCOMPARE(HistoryRowColor(row, selected), colour);
    }

    void windowFollowsTheHistoryAndTheOperationList() {
        test::StationFixture st;
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
        const TAudioDeviceList outputs = VirtualStationDevices(3, QString());
        PlayoutEngine engine(clock, outputs, PlayoutPaths{st.path(), st.path()});
        TFrmPlay w(engine);
        QCOMPARE(w.FormCreate(), StartupResult::Started);
        QCOMPARE(w.lbHis->text(),
                 QStringLiteral(" 今天播出记录表:") + st.file("Played/2026-05-06.His"));
        QVERIFY(engine.RecordHistory(1, "a.mp3", QStringLiteral("开始播出")));
        QVERIFY(engine.RecordHistory(2, "b.mp3", QStringLiteral("开始播出")));
        QVERIFY(engine.RecordHistory(3, "c.mp3", QStringLiteral("开始播出")));
        QCOMPARE(w.sgHis->model()->rowCount(), 3);
        QCOMPARE(w.sgHis->selectedGridRow(), 3);
        QCOMPARE(w.sgHis->model()->index(1, 2).data().toString(), QStringLiteral("b.mp3"));

        // As drawn: row backgrounds left of the text (which starts 3 pixels in).
        w.sgHis->resize(600, 200);
        const QImage img = w.sgHis->viewport()->grab().toImage();
        auto background = [&](int modelRow) {
            const QRect r = w.sgHis->visualRect(w.sgHis->model()->index(modelRow, 0));
            return QColor(img.pixel(r.left() + 1, r.top() + 1));
        };
        QCOMPARE(background(0), QColor(12, 12, 12));
        QCOMPARE(background(1), QColor(10, 10, 10));
        QCOMPARE(background(2), QColor(32, 32, 180));

        // The list empties itself rather than growing past a thousand lines.
        for (int i = 0; i < 1200; ++i)
            engine.LogOperation(QString::number(i));
        QVERIFY(w.mmHis->blockCount() <= 1000);
        QCOMPARE(w.mmHis->toPlainText().split('\n').size(), engine.log().operationList().size());
        w.FormClose();
    }
};

QTEST_MAIN(TestHistoryView)
#include "test_historyview.moc"
