#include "editor/scheduleaudit.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/inifile.h"
#include "editor/editrights.h"

#include <QFileInfo>

namespace kavro {

namespace {
const QString kEditSection = QStringLiteral("编辑");
const QString kAuditorKey = QStringLiteral("审核人员");
const QString kAuditTimeKey = QStringLiteral("审核时间");

ApprovalResult refused(ApprovalResult::Outcome outcome, const QString& message) {
    ApprovalResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}
}  // namespace

QString AuditLine(const QString& name, const QString& time) {
    if (name.isEmpty())
        return QString();
    return name + QLatin1Char(' ') + time;
}

ApprovalResult ApproveScheduleFile(const QString& path, const QByteArray& loadedFingerprint,
                                   const QString& auditor, const QDateTime& when) {
    using Outcome = ApprovalResult::Outcome;
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    bool exists = false;
    try {
        if (!path.isEmpty())
            bytes = readWholeFile(path, &exists);
    } catch (const FileError& e) {
        return refused(Outcome::FileFailed,
                       QStringLiteral("审核失败，节目表[%1]无法读取：%2").arg(name, e.message()));
    }
    if (!exists || loadedFingerprint.isEmpty())
        return refused(Outcome::NeverSaved,
                       QStringLiteral("节目表[%1]还没有保存，不能审核！请先保存节目表。")
                           .arg(name.isEmpty() ? QStringLiteral("未命名") : name));
    if (ScheduleFingerprint(bytes) != loadedFingerprint)
        return refused(
            Outcome::ChangedOnDisk,
            QStringLiteral("节目表[%1]在打开后已被修改，请重新打开后再审核！").arg(name));

    IniFile ini = IniFile::parse(bytes);
    ApprovalResult r;
    r.auditor = auditor;
    r.auditTime = EditTimeText(when);
    ini.setValue(kEditSection, kAuditorKey, r.auditor);
    ini.setValue(kEditSection, kAuditTimeKey, r.auditTime);
    const QByteArray approved = ini.toBytes();
    try {
        writeFileAtomically(path, approved);
    } catch (const FileError& e) {
        return refused(Outcome::FileFailed,
                       QStringLiteral("审核结果没有保存：%1").arg(e.message()));
    }
    r.outcome = Outcome::Approved;
    r.fingerprint = ScheduleFingerprint(approved);
    r.message =
        QStringLiteral("节目表[%1]审核合格：%2").arg(name, AuditLine(r.auditor, r.auditTime));
    return r;
}

void ScheduleAuditTrail::loaded(const QString& path, const ScheduleFile& file) {
    m_path = path;
    m_fingerprint = file.exists ? file.fingerprint : QByteArray();
    m_editorLine = AuditLine(file.editor, file.editTime);
    m_auditorLine = AuditLine(file.auditor, file.auditTime);
}

void ScheduleAuditTrail::saved(const QString& path, const QByteArray& fingerprint,
                               const QString& editor, const QDateTime& when) {
    if (path != m_path)
        return;
    m_fingerprint = fingerprint;
    m_editorLine = AuditLine(editor, EditTimeText(when));
    m_auditorLine.clear();
}

ApprovalResult ScheduleAuditTrail::approve(const LoginSession& session, const QDateTime& when) {
    if (!MayApproveSchedule(session))
        return refused(ApprovalResult::Outcome::NotApprover,
                       QStringLiteral("只有节目审核人员才能审核节目表！"));
    ApprovalResult r = ApproveScheduleFile(m_path, m_fingerprint, session.CurrentUser, when);
    if (r.approved()) {
        m_fingerprint = r.fingerprint;
        m_auditorLine = AuditLine(r.auditor, r.auditTime);
    }
    return r;
}

}  // namespace kavro
