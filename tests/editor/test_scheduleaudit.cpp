// Approving the schedule on the editor's grid: the approval goes into the file with its content
// in one write, and is refused when it would vouch for something the auditor did not read (the
// file changed on disk since it was loaded) or create a file (a path never saved).
#include "editor/scheduledocument.h"
#include "schedulefixtures.h"

#include <QtTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// An unopenable or missing file reads as an empty array. The before/after comparison then also
// holds when the file does not exist.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The auditor's session has the auditor role and no edit rights, so approval here does not rely on
// editing rights.
LoginSession auditor() {
    LoginSession s;
    s.CurrentUser = QStringLiteral("王审");
    s.CurrentRole = kRoleAuditor;
    s.EditRights = NoEditRights();
    return s;
}

// A fixed approval moment makes the written audit time exactly "2026-05-06 09:30:00".
const QDateTime kWhen(QDate(2026, 5, 6), QTime(9, 30, 0));

}  // namespace

class TestScheduleAudit : public QObject {
    Q_OBJECT

    Station m_station;

    // Writes a one-row timed schedule under Data/ with the given remark, the same editor name and
    // an 08:00 edit time. Calling it again on the same name replaces the file, which is how the
    // "changed" case simulates another editor's save.
    QString savedSchedule(const QString& name, const QString& remark) {
        const QString path = m_station.path("Data/" + name);
        SaveScheduleFile(
            path, scheduleOf({entry(kTypeTimedFile, "a.mp3", "08:00:00", "00:10:00", remark)}),
            QStringLiteral("张三"), QDateTime(QDate(2026, 5, 6), QTime(8, 0)));
        return path;
    }

private slots:
    // The approval must add the auditor and audit time while keeping the editor, the edit time and
    // the loaded row's remark.
    void approvalWritesAuditorWithTheContentLoaded() {
        const QString path = savedSchedule("节目表.W01", "approved row");
        ScheduleDocument doc(m_station.folder());
        QVERIFY(doc.load(path, nullptr));
        const ApprovalResult r = doc.approve(auditor(), kWhen);
        QVERIFY2(r.approved(), qPrintable(r.message));
        const ScheduleFile f = LoadScheduleFile(path);
        QCOMPARE(f.auditor, QStringLiteral("王审"));
        QCOMPARE(f.auditTime, QStringLiteral("2026-05-06 09:30:00"));
        QCOMPARE(f.editor, QStringLiteral("张三"));
        QCOMPARE(columnOf(f.grid, kColRemark), QStringList{"approved row"});
        QCOMPARE(doc.auditorText(), QStringLiteral("王审 2026-05-06 09:30:00"));
        QCOMPARE(doc.editorText(), QStringLiteral("张三 2026-05-06 08:00:00"));
        // The document knows the file it wrote: approving again is not refused as a change.
        QVERIFY(doc.approve(auditor(), kWhen.addSecs(60)).approved());
        // After two approvals Data/ holds exactly one entry, hidden files included. No second file
        // is left beside the schedule.
        QCOMPARE(QDir(m_station.path("Data")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Each fault maps to one refusal. A changed file gives ChangedOnDisk. Deleted, never-saved and
    // no-path all give NeverSaved. The editor role gives NotApprover.
    void refusedApprovalsLeaveTheDiskAlone_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("outcome");
        QTest::newRow("file changed on disk since it was loaded")
            << "changed" << int(ApprovalResult::Outcome::ChangedOnDisk);
        QTest::newRow("file deleted since it was loaded")
            << "deleted" << int(ApprovalResult::Outcome::NeverSaved);
        QTest::newRow("path never saved")
            << "never-saved" << int(ApprovalResult::Outcome::NeverSaved);
        QTest::newRow("no file loaded at all")
            << "no-path" << int(ApprovalResult::Outcome::NeverSaved);
        QTest::newRow("editor may not approve")
            << "editor" << int(ApprovalResult::Outcome::NotApprover);
    }
    void refusedApprovalsLeaveTheDiskAlone() {
        QFETCH(QString, fault);
        QFETCH(int, outcome);
        // Each fault uses its own file, removed first so no earlier run's file remains.
        const QString path = m_station.path("Data/" + fault + ".W02");
        QFile::remove(path);
        ScheduleDocument doc(m_station.folder());
        LoginSession who = auditor();
        // Loading a path that does not exist still succeeds, leaving a document with a path but no
        // file behind it.
        if (fault == "never-saved") {
            QVERIFY(doc.load(path, nullptr));
        } else if (fault != "no-path") {
            savedSchedule(fault + ".W02", "as loaded");
            QVERIFY(doc.load(path, nullptr));
            if (fault == "changed")  // another editor saves meanwhile
                savedSchedule(fault + ".W02", "changed by another editor");
            if (fault == "deleted")
                QVERIFY(QFile::remove(path));
            if (fault == "editor")
                who.CurrentRole = kRoleEditor;
        }
        // What is on disk before approving, or an empty array when there is no file.
        const QByteArray before = readBytes(path);
        const ApprovalResult r = doc.approve(who, kWhen);
        QCOMPARE(int(r.outcome), outcome);
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(readBytes(path), before);
        // The file survives only in the cases where it existed before approving: changed and
        // editor.
        QCOMPARE(QFile::exists(path), fault == "changed" || fault == "editor");
        // A refused approval also leaves the document without auditor text.
        QCOMPARE(doc.auditorText(), QString());
    }

    void saveByTheEditorClearsTheApprovalAndIsApprovable() {
        const QString path = savedSchedule("节目表.W03", "row");
        ScheduleDocument doc(m_station.folder());
        QVERIFY(doc.load(path, nullptr));
        QVERIFY(doc.approve(auditor(), kWhen).approved());
        const QDateTime later = kWhen.addSecs(600);
        // The save runs at 09:40:00, ten minutes after the approval, and must report success.
        QVERIFY(doc.save(QStringLiteral("李四"), later).saved());
        QCOMPARE(doc.auditorText(), QString());
        QCOMPARE(doc.editorText(), QStringLiteral("李四 2026-05-06 09:40:00"));
        QCOMPARE(LoadScheduleFile(path).auditor, QString());
        // What the editor saved is what the document now vouches for.
        QVERIFY(doc.approve(auditor(), later.addSecs(60)).approved());
        // A copy saved elsewhere does not move what the loaded file is.
        QVERIFY(doc.saveAs(m_station.path("Data/copy.W03"), QStringLiteral("李四"), later).saved());
        // saveAs wrote a copy elsewhere, yet approving still checks the originally loaded file and
        // accepts it.
        QVERIFY(doc.approve(auditor(), later.addSecs(120)).approved());
    }
};

QTEST_GUILESS_MAIN(TestScheduleAudit)
#include "test_scheduleaudit.moc"
