#pragma once
// Approval of a schedule file.
//
// An approval vouches for the schedule the auditor read: it is refused when the file is no
// longer the one loaded (another editor saved it meanwhile) and when there is no file at all
// (a path never saved: approving it would create an approved empty schedule). The audit values
// are written together with the file's content in one atomic rewrite, so an approval never
// stands under other rows than those approved.
//
// Plain data and a function on the calling thread that touches the disk.

#include "editor/schedulefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kavro {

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

}  // namespace kavro
