#pragma once
// The approval dialog "审核节目表": the auditor's checklist and the buttons "合 格" and "取 消".
// Approve() runs the whole approval of the schedule on the editor's grid: the dialog, then the
// write through the audit trail, with a message when it is refused.
//
// Main thread only.

#include "editor/scheduleaudit.h"

#include <QDialog>

#include <functional>
#include <optional>

class QPushButton;

namespace kavro {

class TFrmAuditor : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAuditor(QWidget* parent = nullptr);

    // The checklist note; each ',' of the stored text starts a new line.
    static QString NoteText();

    QPushButton* btnOK = nullptr;      // "合 格"
    QPushButton* btnCancel = nullptr;  // "取 消"

    // Shows the dialog modally over `parent`; on "合 格" runs `approve` (the document's approval
    // at the time of the click) and shows why when it is refused. Returns nullopt when cancelled.
    static std::optional<ApprovalResult> Approve(QWidget* parent,
                                                 const std::function<ApprovalResult()>& approve);
};

}  // namespace kavro
