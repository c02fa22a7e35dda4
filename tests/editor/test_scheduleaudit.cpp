// Approving a schedule: the approval goes into the file with its content in one write, and is
// refused when it would vouch for something the auditor did not read (the file changed on disk
// since it was loaded) or create a file (a path never saved).
#include "common/inifile.h"
#include "editor/scheduleaudit.h"
#include "schedulefixtures.h"

#include <QtTest>

using namespace kavro;
using namespace kavro::test;

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

LoginSession auditor() {
    LoginSession s;
    s.CurrentUser = QStringLiteral("王审");
    s.CurrentRole = kRoleAuditor;
    s.EditRights = NoEditRights();
    return s;
}

const QDateTime kWhen(QDate(2026, 5, 6), QTime(9, 30, 0));

}  // namespace

class TestScheduleAudit : public QObject {
    Q_OBJECT

    Station m_station;

    QString savedSchedule(const QString& name, const QString& remark) {
        const QString path = m_station.path("Data/" + name);
        SaveScheduleFile(
            path, scheduleOf({entry(kTypeTimedFile, "a.mp3", "08:00:00", "00:10:00", remark)}),
            QStringLiteral("张三"), QDateTime(QDate(2026, 5, 6), QTime(8, 0)));
        return path;
    }

private slots:
    void approvalWritesAuditorWithTheContentLoaded() {
        const QString path = savedSchedule("节目表.W01", "approved row");
        ScheduleAuditTrail trail;
        trail.loaded(path, LoadScheduleFile(path));
        const ApprovalResult r = trail.approve(auditor(), kWhen);
        QVERIFY2(r.approved(), qPrintable(r.message));
        const ScheduleFile f = LoadScheduleFile(path);
        QCOMPARE(f.auditor, QStringLiteral("王审"));
        QCOMPARE(f.auditTime, QStringLiteral("2026-05-06 09:30:00"));
        QCOMPARE(f.editor, QStringLiteral("张三"));
        QCOMPARE(columnOf(f.grid, kColRemark), QStringList{"approved row"});
        QCOMPARE(trail.auditorLine(), QStringLiteral("王审 2026-05-06 09:30:00"));
        QCOMPARE(trail.editorLine(), QStringLiteral("张三 2026-05-06 08:00:00"));
        // The trail knows the file it wrote: approving again is not refused as a change.
        QVERIFY(trail.approve(auditor(), kWhen.addSecs(60)).approved());
        QCOMPARE(QDir(m_station.path("Data")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void refusedApprovalsLeaveTheDiskAlone_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("outcome");
        QTest::newRow("file changed on disk since it was loaded")
            << "changed" << int(ApprovalResult::Outcome::ChangedOnDisk);
        QTest::newRow("file deleted since it was loaded")
            << "deleted" << int(ApprovalResult::Outcome::NeverSaved);
        QTest::newRow("path never saved")
            << "never-saved" << int(ApprovalResult::Outcome::NeverSaved);
        QTest::newRow("no path at all") << "no-path" << int(ApprovalResult::Outcome::NeverSaved);
        QTest::newRow("editor may not approve")
            << "editor" << int(ApprovalResult::Outcome::NotApprover);
    }
    void refusedApprovalsLeaveTheDiskAlone() {
        QFETCH(QString, fault);
        QFETCH(int, outcome);
        const QString path = m_station.path("Data/" + fault + ".W02");
        QFile::remove(path);
        ScheduleAuditTrail trail;
        LoginSession who = auditor();
        if (fault == "never-saved") {
            trail.loaded(path, LoadScheduleFile(path));
        } else if (fault == "no-path") {
            trail.loaded(QString(), ScheduleFile{});
        } else {
            savedSchedule(fault + ".W02", "as loaded");
            trail.loaded(path, LoadScheduleFile(path));
            if (fault == "changed")  // another editor saves meanwhile
                savedSchedule(fault + ".W02", "changed by another editor");
            if (fault == "deleted")
                QVERIFY(QFile::remove(path));
            if (fault == "editor")
                who.CurrentRole = kRoleEditor;
        }
        const QByteArray before = readBytes(path);
        const ApprovalResult r = trail.approve(who, kWhen);
        QCOMPARE(int(r.outcome), outcome);
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(readBytes(path), before);
        QCOMPARE(QFile::exists(path), fault == "changed" || fault == "editor");
        QCOMPARE(trail.auditorLine(), QString());
    }

    void saveByTheEditorClearsTheApprovalShown() {
        const QString path = savedSchedule("节目表.W03", "row");
        ScheduleAuditTrail trail;
        trail.loaded(path, LoadScheduleFile(path));
        QVERIFY(trail.approve(auditor(), kWhen).approved());
        const QDateTime later = kWhen.addSecs(600);
        const QByteArray fp =
            SaveScheduleFile(path, LoadScheduleFile(path).grid, QStringLiteral("李四"), later);
        trail.saved(path, fp, QStringLiteral("李四"), later);
        QCOMPARE(trail.auditorLine(), QString());
        QCOMPARE(trail.editorLine(), QStringLiteral("李四 2026-05-06 09:40:00"));
        QCOMPARE(LoadScheduleFile(path).auditor, QString());
        // What the editor saved is what the trail now vouches for.
        QVERIFY(trail.approve(auditor(), later.addSecs(60)).approved());
    }
};

QTEST_GUILESS_MAIN(TestScheduleAudit)
#include "test_scheduleaudit.moc"
