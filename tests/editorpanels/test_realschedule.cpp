// The editor's real schedule view: the ads merged into a copy of the grid as the playout would
// play them, with the editor's differences (every ad of a slot whatever its weekdays, the full
// check with its report, untimed slots left out when the check refuses), and nothing written:
// a viewer looking at it leaves the file, its bytes, its time and its approval as they were.
#include "adedit/realschedule.h"
#include "common/inifile.h"
#include "editor/panels/realscheduleview.h"
#include "editor/schedulefixtures.h"

#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

const QString kMark = QStringLiteral("[√]");

// Ads as "file|duration|slots|weekdays"; slots as "slot|timed cell|time".
AdTables tablesOf(const QStringList& ads, const QStringList& slotRows) {
    AdTables t;
    t.adList.setRowCount(qMax(2, int(ads.size()) + 1));
    for (int i = 0; i < ads.size(); ++i) {
        const QStringList f = ads[i].split(u'|');
        t.adList.setCell(kAdColFile, i + 1, f[0]);
        t.adList.setCell(kAdColDuration, i + 1, f[1]);
        t.adList.setCell(kAdColEndDate, i + 1, QStringLiteral("2030-01-01"));
        t.adList.setCell(kAdColSlots, i + 1, f[2]);
        t.adList.setCell(kAdColLevel, i + 1, QStringLiteral("A"));
        t.adList.setCell(kAdColWeekdays, i + 1, f[3]);
    }
    for (const QString& s : slotRows) {
        const QStringList f = s.split(u'|');
        t.slotTable.setCell(kSlotColTimed, f[0].toInt(), f[1]);
        t.slotTable.setCell(kSlotColTime, f[0].toInt(), f[2]);
    }
    t.rebuildWorkingList();
    return t;
}

// Data rows as "type|file|start".
QStringList typeRowsOf(const GridTable& grid) {
    QStringList rows;
    for (int r = 1; r < grid.rowCount(); ++r)
        if (!grid.cell(kColType, r).trimmed().isEmpty())
            rows << grid.cell(kColType, r) + u'|' + grid.cell(kColFile, r) + u'|' +
                        grid.cell(kColStartTime, r);
    return rows;
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestRealSchedule : public QObject {
    Q_OBJECT

private slots:
    void editorDifferences_data() {
        QTest::addColumn<QList<QStringList>>("schedule");
        QTest::addColumn<QStringList>("ads");
        QTest::addColumn<QStringList>("slotRows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("checkOk");

        const QStringList timed8 = {"33|" + kMark + "|08:00:00"};
        QTest::newRow("ads merged whatever their weekdays")
            << QList<QStringList>{entry(kTypeTimedFile, "p.mp3", "08:00:00", "00:30:00")}
            << QStringList{"x.mp3|00:00:30|33,|1,", "y.mp3|00:00:20|33,|7,"} << timed8
            << QStringList{"定时文件播出|x.mp3|08:00:00", "顺序文件播出|y.mp3|",
                           "顺序文件播出|p.mp3|"}
            << true;
        QTest::newRow("untimed slot follows the programme of its time")
            << QList<QStringList>{entry(kTypeTimedFile, "p.mp3", "10:00:00", "00:30:00")}
            << QStringList{"x.mp3|00:00:30|42,|1,2,3,4,5,6,7,"} << QStringList{"42||10:15:00"}
            << QStringList{"定时文件播出|p.mp3|10:00:00", "顺序文件播出|x.mp3|"} << true;
        // The check refuses a schedule with a missing file: the timed block is merged, the
        // untimed slot is not, and the report says why.
        QTest::newRow("refused check leaves the untimed slots out")
            << QList<QStringList>{entry(kTypeTimedFile, "p.mp3", "08:00:00", "00:30:00"),
                                  entry(kTypeTimedFile, "nosuch.mp3", "10:00:00", "00:30:00")}
            << QStringList{"x.mp3|00:00:30|33,|1,2,3,4,5,6,7,", "y.mp3|00:00:20|42,|1,2,3,4,5,6,7,"}
            << QStringList{"33|" + kMark + "|08:00:00", "42||10:15:00"}
            << QStringList{"定时文件播出|x.mp3|08:00:00", "顺序文件播出|p.mp3|",
                           "定时文件播出|nosuch.mp3|10:00:00"}
            << false;
    }
    void editorDifferences() {
        QFETCH(QList<QStringList>, schedule);
        QFETCH(QStringList, ads);
        QFETCH(QStringList, slotRows);
        QFETCH(QStringList, expected);
        QFETCH(bool, checkOk);
        Station station;
        const GridTable grid = scheduleOf(schedule);
        const GridTable before = grid;
        const RealSchedule real =
            BuildRealSchedule(grid, tablesOf(ads, slotRows), station.exists());
        QCOMPARE(typeRowsOf(real.grid), expected);
        QCOMPARE(real.checkOk, checkOk);
        QCOMPARE(real.merge.stopped, !checkOk);
        if (!checkOk)
            QVERIFY(!real.report.isEmpty());
        QCOMPARE(typeRowsOf(grid), typeRowsOf(before));  // the grid given is a copy's source only
    }

    // A viewer opens the view on an approved schedule: the ads show, the report shows, and the
    // file is not written (bytes, modification time, approval, no file added beside it).
    void viewWritesNothing() {
        Station station;
        const QString path = station.path("Data/节目表.W01");
        SaveScheduleFile(path,
                         scheduleOf({entry(kTypeTimedFile, "p.mp3", "08:00:00", "00:30:00"),
                                     entry(kTypeSeqFile, "q.mp3", "", "00:10:00")}),
                         QStringLiteral("张三"), QDateTime(QDate(2026, 5, 6), QTime(7, 0)));
        WriteIniString(path, QStringLiteral("编辑"), QStringLiteral("审核人员"),
                       QStringLiteral("王审"));
        const AdTables tables =
            tablesOf({"x.mp3|00:00:30|33,|1,2,3,4,5,6,7,"}, {"33|" + kMark + "|08:00:00"});
        SaveAdList(tables, station.folder(), 1);
        SaveAdSlots(tables, station.folder(), 1);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                  QFileDevice::FileModificationTime));
        }
        const QByteArray bytes = readBytes(path);
        const QDateTime mtime = QFileInfo(path).lastModified();
        const QStringList listing =
            QDir(station.path("Data")).entryList(QDir::Files | QDir::Hidden);

        const ScheduleFile loaded = LoadScheduleFile(path);
        RealScheduleView* view = RealScheduleView::Open(nullptr, loaded.grid, station.folder(), 1,
                                                        ScheduleGridPalette::EditorDefaults());
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(typeRowsOf(view->realSchedule().grid),
                 (QStringList{"定时文件播出|x.mp3|08:00:00", "顺序文件播出|p.mp3|",
                              "顺序文件播出|q.mp3|"}));
        QCOMPARE(view->sgReal->model()->rowCount(), 3);
        QCOMPARE(view->sgReal->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(view->mmerror->toPlainText(), view->realSchedule().report.join('\n'));
        view->close();
        QCoreApplication::processEvents();

        QCOMPARE(readBytes(path), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), mtime);
        QCOMPARE(LoadScheduleFile(path).auditor, QStringLiteral("王审"));
        QCOMPARE(QDir(station.path("Data")).entryList(QDir::Files | QDir::Hidden), listing);
    }

    void unreadableAdTablesShowTheScheduleWithTheReason() {
        Station station;
        const QString slotPath = AdSlotPath(station.folder(), 1);
        QVERIFY(QDir().mkpath(slotPath));  // a folder where the table should be: unreadable
        const RealSchedule real = BuildChannelRealSchedule(
            scheduleOf({entry(kTypeTimedFile, "p.mp3", "08:00:00", "00:30:00")}), station.folder(),
            1);
        QVERIFY(!real.error.isEmpty());
        QCOMPARE(real.report.value(0), real.error);
        QCOMPARE(typeRowsOf(real.grid), QStringList{"定时文件播出|p.mp3|08:00:00"});
    }
};

QTEST_MAIN(TestRealSchedule)
#include "test_realschedule.moc"
