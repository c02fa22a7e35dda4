/*
 * Keeps the editor's current schedule and decides what loading, saving, saving-as and approval do
 * to the file, the edit and audit texts, the fingerprint and the changed flag. load and
 * startUnsaved replace the whole state. save and saveAs both go through write, which runs
 * CheckSchedule on the grid before the disk is touched, so a refused or failed write changes only
 * the grid. Of the writing paths, only save (called directly, or by saveAs onto the current file)
 * updates the edit texts and fingerprint. approve hands that fingerprint to the approval so it
 * lands in the same file.
 */
#include "editor/scheduledocument.h"

#include "common/fileerror.h"
#include "editor/editrights.h"
#include "editor/schedulefile.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace kavro {

namespace {
// Gives an empty text when both parts are empty, so a schedule never saved or never approved shows
// nothing rather than a lone space; "name" with an empty time gives "name ".
QString joined(const QString& name, const QString& time) {
    return name.isEmpty() && time.isEmpty() ? QString() : name + QLatin1Char(' ') + time;
}
}  // namespace

QString ChannelExtension(int channel) {
    // Channel 3 gives ".W03"; %02d only pads, so channel 12 gives ".W12" and 123 gives ".W123".
    return QString::asprintf(".W%02d", channel);
}

QString StandardSchedulePath(const QString& stationDir, int channel) {
    return QDir(stationDir).filePath(QStringLiteral("Data/节目表") + ChannelExtension(channel));
}

// Only the part after the last dot counts, and the comparison is case sensitive: for channel 3,
// "a.b.W03" passes while "x.w03" and a name with no dot are refused.
bool OpenExtensionAccepted(const QString& path, int channel) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot) == ChannelExtension(channel);
}

QString SaveAsTarget(const QString& path, int channel) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension is upper-cased only for the comparison, so ".w03" passes for channel 3 and is
    // then replaced below.
    if (dot < 0 || name.mid(dot).toUpper() != ChannelExtension(channel))
        return QString();
    // Cuts the old extension off the full path and appends the upper-case one: for "/d/X.w03",
    // name "X.w03" has its dot at 1, so 4 characters go and "/d/X" + ".W03" remains.
    return path.left(path.size() - (name.size() - dot)) + ChannelExtension(channel);
}

QString ProposedSaveAsPath(const QString& stationDir, int channel, const QDate& today) {
    return QDir(stationDir)
        .filePath(QStringLiteral("Data/") +
                  today.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) +
                  ChannelExtension(channel));
}

ScheduleDocument::ScheduleDocument(QString stationDir)
    : m_stationDir(std::move(stationDir)), m_grid(14, 2) {
    ShapeEditorGrid(m_grid);
}

QString ScheduleDocument::editorText() const {
    return joined(m_editor, m_editTime);
}

QString ScheduleDocument::auditorText() const {
    return joined(m_auditor, m_auditTime);
}

bool ScheduleDocument::load(const QString& path, QString* error) {
    ScheduleFile file;
    try {
        // LoadScheduleFile throws only for a file that exists but cannot be read; catching it
        // before any member is assigned is what leaves the document unchanged.
        file = LoadScheduleFile(path);
    } catch (const FileError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    m_grid = std::move(file.grid);
    // Row 0 holds the captions, so row 1 is the first data row.
    m_grid.setCurrentRow(1);
    m_path = path;
    m_editor = file.editor;
    m_editTime = file.editTime;
    m_auditor = file.auditor;
    m_auditTime = file.auditTime;
    m_fingerprint = file.fingerprint;
    m_dirty = false;
    return true;
}

void ScheduleDocument::startUnsaved(const QString& path, GridTable grid) {
    m_grid = std::move(grid);
    m_grid.setCurrentRow(1);
    m_path = path;
    m_editor.clear();
    m_editTime.clear();
    m_auditor.clear();
    m_auditTime.clear();
    // With no fingerprint, the approval has nothing to match a file on disk against until a save
    // here sets one.
    m_fingerprint.clear();
    m_dirty = true;
}

SaveOutcome ScheduleDocument::write(const QString& target, const QString& user,
                                    const QDateTime& when) {
    SaveOutcome out;
    // The check corrects and reorders m_grid in place, so its changes stay in the document even
    // when the save is refused or the write fails.
    out.check = CheckSchedule(m_grid, StationFileExists(m_stationDir));
    if (!out.check.ok) {
        out.kind = SaveOutcome::Kind::Refused;
        return out;
    }
    try {
        // On FileError the fingerprint stays empty and the check's report is still returned with
        // the failure.
        out.fingerprint = SaveScheduleFile(target, m_grid, user, when);
    } catch (const FileError& e) {
        out.kind = SaveOutcome::Kind::WriteFailed;
        out.error = e.message();
    }
    return out;
}

SaveOutcome ScheduleDocument::save(const QString& user, const QDateTime& when) {
    SaveOutcome out = write(m_path, user, when);
    if (out.saved()) {
        m_editor = user;
        m_editTime = EditTimeText(when);
        // SaveScheduleFile empties the approval in the file, so the audit texts in memory are
        // cleared to match.
        m_auditor.clear();
        m_auditTime.clear();
        // Keeping the fingerprint of the bytes just written lets a later approve recognise the
        // file as the one saved here.
        m_fingerprint = out.fingerprint;
        m_dirty = false;
    }
    return out;
}

ApprovalResult ScheduleDocument::approve(const LoginSession& session, const QDateTime& when) {
    // The rights check comes first, so someone who may not approve never reaches the file.
    if (!MayApproveSchedule(session)) {
        ApprovalResult refused;
        refused.outcome = ApprovalResult::Outcome::NotApprover;
        refused.message = QStringLiteral("只有节目审核人员才能审核节目表！");
        return refused;
    }
    ApprovalResult r = ApproveScheduleFile(m_path, m_fingerprint, session.CurrentUser, when);
    if (r.approved()) {
        // The approval rewrote the file, so the new fingerprint replaces the old one; otherwise a
        // second approval would see a changed file.
        m_fingerprint = r.fingerprint;
        m_auditor = r.auditor;
        m_auditTime = r.auditTime;
    }
    return r;
}

SaveOutcome ScheduleDocument::saveAs(const QString& target, const QString& user,
                                     const QDateTime& when) {
    // Saving as the current file is a save: its edit texts and changed flag must follow.
    if (!m_path.isEmpty() &&
        QFileInfo(target).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath())
        return save(user, when);
    // A different target leaves the current path, the edit texts, the fingerprint and the changed
    // flag untouched.
    return write(target, user, when);
}

bool ScheduleDocument::confirmLeave(const std::function<UnsavedChoice()>& ask,
                                    const std::function<bool()>& save) const {
    if (!m_dirty)
        return true;
    switch (ask()) {
        case UnsavedChoice::Save:
            // Goes on only when the caller's save reports success; a refused or failed save keeps
            // the user in the document.
            return save();
        case UnsavedChoice::Discard:
            return true;
        case UnsavedChoice::Cancel:
            return false;
    }
    // Reached only for a value outside the three choices, which is treated as Cancel.
    return false;
}

}  // namespace kavro
