/*
 * Builds a modal confirmation dialog holding the auditor's checklist. Approve shows that dialog
 * and calls the approval callback only when "合 格" is clicked. It shows a warning whenever the
 * returned result is not approved, and returns the result either way.
 */
#include "editor/panels/tfrmauditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

namespace {
const QString kCaption = QStringLiteral("审核节目表");
// The commas here are line markers, not text: NoteText turns each one into a line break.
const QString kStoredNote = QStringLiteral(
    "    "
    "请检查节目表内容是否正确合法，播出时间安排、,转播时间等是否正确，各设备启动是否符合要求！。,"
    "只有审核过的节目才能被播出机播放，否则拒绝播出！");

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}
}  // namespace

QString TFrmAuditor::NoteText() {
    // Replaces on a copy, leaving kStoredNote unchanged for later calls.
    return QString(kStoredNote).replace(QLatin1Char(','), QLatin1Char('\n'));
}

TFrmAuditor::TFrmAuditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmAuditor"));
    setAccessibleName(QStringLiteral("TFrmAuditor"));
    setWindowTitle(kCaption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(kCaption, this);
    heading->setObjectName(QStringLiteral("lbTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    // The heading is bold and six points larger than the default label font.
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    heading->setFont(f);
    auto* note = new QLabel(NoteText(), this);
    note->setObjectName(QStringLiteral("lbNote"));
    note->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    btnOK = button(QStringLiteral("合 格"), QStringLiteral("btnOK"), this);
    btnCancel = button(QStringLiteral("取 消"), QStringLiteral("btnCancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Cancel is the default button, so pressing Enter rejects the approval rather than granting
    // it.
    btnCancel->setDefault(true);
}

std::optional<ApprovalResult> TFrmAuditor::Approve(QWidget* parent,
                                                   const std::function<ApprovalResult()>& approve) {
    TFrmAuditor dialog(parent);
    // Centres the dialog on the parent's geometry. Without a parent, Qt chooses the position.
    if (parent)
        dialog.move(parent->geometry().center() - dialog.rect().center());
    // Cancel or closing the window returns nullopt without calling approve.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // approve runs only after the dialog has closed, so it sees the document as it is at the
    // click.
    ApprovalResult result = approve();
    if (!result.approved())
        QMessageBox::warning(parent, kCaption, result.message);
    return result;
}

}  // namespace kavro
