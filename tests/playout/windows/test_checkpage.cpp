// The check page: the day's as-run log shown from a sample file and followed as it grows, and the
// check's problems, with the operator's selection and place kept across refreshes.
#include "common/clock.h"
#include "playout/asrunreader.h"
#include "playout/dailycheck.h"
#include "playout/stationfixture.h"
#include "playout/windows/checkmodels.h"
#include "playout/windows/checkpage.h"

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
const QDate kDay(2026, 5, 6);
// There are nine columns. The model reads the row number from column 1, the start time from column
// 5 and lateness_ms from column 6.
const QByteArray kHeader =
    "channel,row,type,item,scheduled,started,lateness_ms,played_ms,outcome\n";

// Builds one whole line for entry `row`, scheduled at minute `row` past six. The lateness appears
// both as the start time's milliseconds and as lateness_ms. For example, line(5, 5) gives a start
// of 06:05:00.005 with lateness 5.
QByteArray line(int row, int latenessMs) {
    return QStringLiteral(
               "1,%1,定时文件播出,音乐/a.wav,2026-05-06T06:%2:00,2026-05-06T06:%2:00.%3,"
               "%4,3000,played\n")
        .arg(row)
        .arg(row, 2, 10, QLatin1Char('0'))
        .arg(latenessMs, 3, 10, QLatin1Char('0'))
        .arg(latenessMs)
        .toUtf8();
}

// The file is opened in append mode so that a later call can finish a line left partial. A failed
// open makes QVERIFY return from this void helper.
void append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(bytes);
}
}  // namespace

class TestCheckPage : public QObject {
    Q_OBJECT
private slots:
    void asRunRowsFollowTheFileAndKeepTheSelection();
    void problemSelectionFollowsItsProblem();
};

void TestCheckPage::asRunRowsFollowTheFileAndKeepTheSelection() {
    StationFixture s;
    // AsRunPath lies under Played, and that directory must exist before append can create the
    // file.
    QDir(s.path()).mkpath(QStringLiteral("Played"));
    const QString path = AsRunPath(s.path(), kDay);
    QByteArray rows = kHeader;
    for (int r = 1; r <= 40; ++r)
        rows += line(r, r);
    // The trailing fragment has no newline, so the model must stop at the 40 complete rows.
    append(path, rows + "1,41,定时文件播出,音乐/a.wav,");  // the last line is still being written

    SteppedClock clock(QDateTime(kDay, QTime(7, 0)));
    DailyCheck check(clock, s.path(), {});
    CheckPage page(check, clock, s.path(), [] { return kDay; });
    page.resize(600, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    AsRunModel& model = page.asRunModel();
    QCOMPARE(model.rowCount(), 40);
    // Model row 4 is entry 5, which was built with lateness 5.
    QCOMPARE(model.index(4, 6).data().toLongLong(), 5);  // lateness of row 5
    QCOMPARE(model.index(4, 5).data().toString(), QStringLiteral("06:05:00.005"));
    QCOMPARE(page.sgAsRun->accessibleName(), QStringLiteral("播出日志"));
    QVERIFY(!page.btnCheckNow->accessibleName().isEmpty());

    page.sgAsRun->selectRow(10);
    page.sgAsRun->verticalScrollBar()->setValue(5);
    // The first chunk completes the pending row 41 with lateness 2, and row 42 then follows as a
    // whole line.
    append(path, "2026-05-06T06:41:00,2026-05-06T06:41:00.002,2,3000,played\n" + line(42, 9));
    // Advancing by kPollMs lets the page's poll read the grown file.
    clock.advance(CheckPage::kPollMs);
    QCOMPARE(model.rowCount(), 42);
    QCOMPARE(model.index(40, 1).data().toInt(), 41);
    // Row 10 stays selected and the scroll value stays at 5 although two rows were added below.
    QCOMPARE(page.sgAsRun->selectionModel()->selectedRows().value(0).row(), 10);
    QCOMPARE(page.sgAsRun->verticalScrollBar()->value(), 5);
}

void TestCheckPage::problemSelectionFollowsItsProblem() {
    StationFixture s;
    s.setDevices({QStringLiteral("(00)虚拟声卡0")}, {QStringLiteral("使用")});
    // Three missing files give three problems in the first check.
    s.writeSchedule(QStringLiteral("节目表.W01"), 3);  // three missing files
    SteppedClock clock(QDateTime(kDay, QTime(7, 0)));
    DailyCheck check(clock, s.path(), {});
    CheckPage page(check, clock, s.path(), [] { return kDay; });
    QSignalSpy finished(&check, &DailyCheck::checkFinished);

    QTest::mouseClick(page.btnCheckNow, Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    CheckProblemsModel& model = page.problemsModel();
    QCOMPARE(model.rowCount(), 3);
    page.sgProblems->selectRow(2);  // row 3's missing file

    // The station's second channel comes into use without a schedule: its problem sorts after
    // channel 1's, and a problem of the time signals sorts before them all.
    s.setDevices({QStringLiteral("(00)虚拟声卡0"), QStringLiteral("(01)虚拟声卡1")},
                 {QStringLiteral("使用"), QStringLiteral("使用")});
    // The mark goes in column 1 of a 3-by-49 grid saved under BS, the section the time-signal page
    // writes.
    GridTable bs(3, 49);
    bs.setCell(1, 13, QStringLiteral("√"));
    SaveGridToIni(s.ini(), QStringLiteral("BS"), bs);
    QTest::mouseClick(page.btnCheckNow, Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    // The count is channel 1's three problems, plus one for channel 2, plus one for the time
    // signals.
    QCOMPARE(model.rowCount(), 5);
    const QModelIndexList selected = page.sgProblems->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // The selection stays on row 3 of channel 1 by its content, although the time-signal problem
    // now sorts ahead of it and moves its model row.
    QCOMPARE(model.problems()[selected[0].row()].row, 3);
    QCOMPARE(model.problems()[selected[0].row()].channel, 1);
    QVERIFY(page.lbCheck->text().contains(QStringLiteral("5 problems")));
}

QTEST_MAIN(TestCheckPage)
#include "test_checkpage.moc"
