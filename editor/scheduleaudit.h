#pragma once
// Approval of a schedule file and the audit lines the editor shows.
//
// An approval vouches for the schedule the auditor read: it is refused when the file is no
// longer the one loaded (another editor saved it meanwhile) and when there is no file at all
// (a path never saved: approving it would create an approved empty schedule). The audit values
// are written together with the file's content in one atomic rewrite, so an approval never
// stands under other rows than those approved.
//
// Plain data and functions on the calling thread; ApproveScheduleFile touches the disk.

#include "common/usertable.h"
#include "editor/schedulefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kavro {

// "编辑人员 编辑时间" and "审核人员 审核时间" as edEditor and edAuditor show them; empty when
// the name is empty.
QString AuditLine(const QString& name, const QString& time);

struct ApprovalResult {
    enum class Outcome { Approved, NotApprover, NeverSaved, ChangedOnDisk, FileFailed };
    Outcome outcome = Outcome::NeverSaved;
    QString message;  // for the operator: why it was refused, or what was approved
    QString auditor;  // 审核人员 and 审核时间 written (approved only)
    QString auditTime;
    QByteArray fingerprint;  // of the file as rewritten (approved only)
    bool approved() const { return outcome == Outcome::Approved; }
};

// Writes 审核人员 := auditor and 审核时间 := when into the schedule at path, provided its bytes
// still have `loadedFingerprint` (ScheduleFile::fingerprint of the load). Everything else of the
// file is kept byte for byte.
ApprovalResult ApproveScheduleFile(const QString& path, const QByteArray& loadedFingerprint,
                                   const QString& auditor, const QDateTime& when);

// The audit state of the schedule on the editor's grid: which file it came from, what that file
// was, and the editor and auditor lines. The window feeds it each load and save and asks it to
// approve.
class ScheduleAuditTrail {
public:
    void loaded(const QString& path, const ScheduleFile& file);
    // A save to `path` by `editor`: the approval is gone. A save elsewhere ("另存为") leaves
    // the loaded file's state as it was.
    void saved(const QString& path, const QByteArray& fingerprint, const QString& editor,
               const QDateTime& when);
    // Refused for anyone but an auditor.
    ApprovalResult approve(const LoginSession& session, const QDateTime& when);

    QString path() const { return m_path; }
    QString editorLine() const { return m_editorLine; }
    QString auditorLine() const { return m_auditorLine; }

private:
    QString m_path;
    QByteArray m_fingerprint;
    QString m_editorLine;
    QString m_auditorLine;
};

}  // namespace kavro
