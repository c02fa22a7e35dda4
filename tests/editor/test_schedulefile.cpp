// Schedule files as the editor reads and saves them: a save is one whole write that clears the
// approval with the old content, a failed save changes nothing, and a file that cannot be read
// never passes for an empty schedule.
#include "common/fileerror.h"
#include "common/filesizelimit.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "schedulefixtures.h"

#include <QtTest>

#include <csignal>

#include <sys/resource.h>

using namespace kavro;
using namespace kavro::test;

namespace {

// Returns the whole file, or an empty array when it cannot be opened.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An approved schedule of one row, with a section of its own that a save must keep.
void writeApprovedSchedule(const QString& path) {
    // The whole file is built in memory and saved once, with an editor, an approval and an extra
    // section that a later save must keep.
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"),
                  scheduleOf({entry(kTypeTimedFile, "a.mp3", "08:00:00", "00:10:00", "old")}));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("编辑人员"), QStringLiteral("李四"));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("编辑时间"),
                 QStringLiteral("2026-01-01 07:00:00"));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("审核人员"), QStringLiteral("王审"));
    ini.setValue(QStringLiteral("编辑"), QStringLiteral("审核时间"),
                 QStringLiteral("2026-01-01 08:00:00"));
    ini.setValue(QStringLiteral("其它"), QStringLiteral("k"), QStringLiteral("v"));
    ini.save(path);
}

}  // namespace

// All slots share one station, and each uses its own channel suffix, W01 to W04, so no slot sees
// another slot's file.
class TestScheduleFile : public QObject {
    Q_OBJECT

    Station m_station;

private slots:
    void saveReplacesContentAndClearsTheWholeApproval() {
        const QString path = m_station.path("Data/节目表.W01");
        writeApprovedSchedule(path);
        const GridTable grid =
            scheduleOf({entry(kTypeTimedFile, "b.mp3", "09:00:00", "00:10:00", "new")});
        SaveScheduleFile(path, grid, QStringLiteral("张三"),
                         QDateTime(QDate(2026, 5, 6), QTime(10, 11, 12)));

        const ScheduleFile f = LoadScheduleFile(path);
        QVERIFY(f.exists);
        // The remark column holds only "new": the old row is gone, not merged with the new one.
        QCOMPARE(columnOf(f.grid, kColRemark), QStringList{"new"});
        QCOMPARE(f.editor, QStringLiteral("张三"));
        QCOMPARE(f.editTime, QStringLiteral("2026-05-06 10:11:12"));
        // Both the auditor and the approval time are cleared, because the old approval was given
        // for content that is now gone.
        QCOMPARE(f.auditor, QString());
        QCOMPARE(f.auditTime, QString());  // no old approval time under new content
        QCOMPARE(ReadIniString(path, "其它", "k"), QStringLiteral("v"));
        // The editor's name is stored on disk in GBK.
        QVERIFY(readBytes(path).contains(toGbk(QStringLiteral("张三"))));
        // Slots run in declaration order, so only this file exists in Data yet; counting hidden
        // files as well shows the save left no temporary file behind.
        QCOMPARE(QDir(m_station.path("Data")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"节目表.W01"});
    }

    // 3000 rows cannot fit under a 16 KiB limit, so the save must throw FileError and leave the
    // old bytes in place.
    void failedSaveLeavesTheFileAsItWas() {
        const QString path = m_station.path("Data/节目表.W02");
        writeApprovedSchedule(path);
        const QByteArray old = readBytes(path);
        QList<QStringList> rows;
        for (int i = 0; i < 3000; ++i)
            rows << entry(kTypeSeqFile, "a.mp3", "", "00:01:00", "long remark of a row");
        const GridTable big = scheduleOf(rows);
        {
            FileSizeLimit limit(16 * 1024);
            QVERIFY_THROWS_EXCEPTION(
                FileError, SaveScheduleFile(path, big, "张三", QDateTime::currentDateTime()));
        }
        QCOMPARE(readBytes(path), old);
    }

    // A directory at the schedule path must make both load and save throw, rather than reading as
    // an empty schedule or being replaced by one.
    void unreadableFileIsNoEmptySchedule() {
        const QString path = m_station.path("Data/节目表.W03");
        QVERIFY(QDir().mkpath(path));  // exists, cannot be read as a file
        QVERIFY_THROWS_EXCEPTION(FileError, LoadScheduleFile(path));
        QVERIFY_THROWS_EXCEPTION(FileError, SaveScheduleFile(path, scheduleOf({}), "张三",
                                                             QDateTime::currentDateTime()));
        // The failed save left the directory as it was.
        QVERIFY(QFileInfo(path).isDir());
    }

    // A missing file loads as exists false with a caption row and one empty row; the serial column
    // is right-aligned to four characters, so row 1 reads "   1".
    void missingFileIsTheEmptySchedule() {
        const ScheduleFile f = LoadScheduleFile(m_station.path("Data/节目表.W04"));
        QVERIFY(!f.exists);
        QCOMPARE(f.grid.rowCount(), 2);
        QCOMPARE(f.grid.colCount(), kScheduleColumns);
        QCOMPARE(f.grid.row(0), EditorScheduleCaptions());
        QCOMPARE(f.grid.cell(kColSerial, 1), QStringLiteral("   1"));
    }
};

QTEST_GUILESS_MAIN(TestScheduleFile)
#include "test_schedulefile.moc"
