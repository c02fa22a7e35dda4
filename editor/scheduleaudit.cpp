/*
 * Approves a schedule file by writing the auditor and the time into its [编辑] section. It does so
 * only when the bytes on disk still match the fingerprint taken when the file was loaded. The
 * checks run in order: read failure, never saved, changed on disk. Then comes the atomic write,
 * and the result carries the new file's fingerprint.
 */
#include "editor/scheduleaudit.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/inifile.h"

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

ApprovalResult ApproveScheduleFile(const QString& path, const QByteArray& loadedFingerprint,
                                   const QString& auditor, const QDateTime& when) {
    using Outcome = ApprovalResult::Outcome;
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    bool exists = false;
    try {
        // An empty path skips the read, so exists stays false and the outcome is NeverSaved.
        if (!path.isEmpty())
            bytes = readWholeFile(path, &exists);
    } catch (const FileError& e) {
        return refused(Outcome::FileFailed,
                       QStringLiteral("审核失败，节目表[%1]无法读取：%2").arg(name, e.message()));
    }
    // An empty loaded fingerprint also counts as never saved, even when the file exists.
    if (!exists || loadedFingerprint.isEmpty())
        return refused(Outcome::NeverSaved,
                       QStringLiteral("节目表[%1]还没有保存，不能审核！请先保存节目表。")
                           .arg(name.isEmpty() ? QStringLiteral("未命名") : name));
    if (ScheduleFingerprint(bytes) != loadedFingerprint)
        return refused(
            Outcome::ChangedOnDisk,
            QStringLiteral("节目表[%1]在打开后已被修改，请重新打开后再审核！").arg(name));

    // Starts from the bytes just verified, not the editor's copy, so only the two audit keys
    // change.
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
    // The fingerprint of the bytes actually written lets the caller match the approved file later.
    r.fingerprint = ScheduleFingerprint(approved);
    r.message = QStringLiteral("节目表[%1]审核合格：%2 %3").arg(name, r.auditor, r.auditTime);
    return r;
}

}  // namespace kavro
