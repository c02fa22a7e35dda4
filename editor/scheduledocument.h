#pragma once
// The schedule the editor window shows: its grid, the file it came from (the current schedule
// path), the channel, the edit and audit texts, and whether it has changes not yet saved.
// Loading, "保存" and "另存为" decide here what happens to the file and to these values:
//  - a file that exists but cannot be read leaves the document as it was (never an empty grid
//    that "保存" would write over the station's schedule);
//  - a save runs the check, and only a schedule the check accepts is written, in one atomic
//    write; a write that fails leaves the file, the edit and audit texts and the changed flag as
//    they were, and says why;
//  - "打开节目" takes only this channel's extension, exactly (".W03"); "另存为" takes it in any
//    case and stores it upper-case, since the playout looks names up case by case and would
//    otherwise prefer an older "X.W03" over the new "X.w03".
// Plain data and the disk; no widgets. Main thread only.

#include "common/gridtable.h"
#include "common/usertable.h"
#include "editor/scheduleaudit.h"
#include "editor/schedulecheck.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

// ".W" followed by the two-digit channel number.
QString ChannelExtension(int channel);
// "Data/节目表.W03" in the station folder: a channel's standard schedule.
QString StandardSchedulePath(const QString& stationDir, int channel);
// "打开节目" takes a file only when its extension is exactly the channel's.
bool OpenExtensionAccepted(const QString& path, int channel);
// The name "另存为" writes: the chosen name with the channel's extension in upper case; empty
// when the extension, upper-cased, is not the channel's.
QString SaveAsTarget(const QString& path, int channel);
// What "另存为" proposes: Data/ + the day after today + the channel's extension.
QString ProposedSaveAsPath(const QString& stationDir, int channel, const QDate& today);

// What a save did.
struct SaveOutcome {
    enum class Kind { Saved, Refused, WriteFailed };
    Kind kind = Kind::Saved;
    ScheduleCheckResult check;  // the check's report (also on a write failure)
    QString error;              // WriteFailed: why the file could not be written
    QByteArray fingerprint;     // Saved: of the bytes written
    bool saved() const { return kind == Kind::Saved; }
};

// Answers to "save the changes first?".
enum class UnsavedChoice { Save, Discard, Cancel };

class ScheduleDocument {
public:
    explicit ScheduleDocument(QString stationDir);

    GridTable& grid() { return m_grid; }
    const GridTable& grid() const { return m_grid; }
    const QString& stationDir() const { return m_stationDir; }
    const QString& path() const { return m_path; }
    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }

    // "name time" of the last save, and of the approval.
    QString editorText() const;
    QString auditorText() const;

    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty = true) { m_dirty = dirty; }

    // Loads path as the current schedule. A missing file gives the empty schedule. Returns false
    // and leaves everything as it was when the file exists but cannot be read (*error says why).
    bool load(const QString& path, QString* error);
    // A schedule made here (a template) as the current one, to be written to path by "保存":
    // nothing is on disk yet, so it counts as changed and carries no edit or audit texts.
    void startUnsaved(const QString& path, GridTable grid);

    // "保存": checks and writes to the current path as user at when. The check's corrections and
    // order stay in the grid whatever happens.
    SaveOutcome save(const QString& user, const QDateTime& when);
    // "另存为" to target (already through SaveAsTarget): the same check and write; the current
    // path, the edit texts and the changed flag stay (the current file did not change), unless
    // target is the current file.
    SaveOutcome saveAs(const QString& target, const QString& user, const QDateTime& when);

    // "节目表审核", "合 格": writes the approval into the current file with its content, refused
    // when the file is no longer the one loaded or saved here, or was never saved, and for
    // anyone but an auditor. The grid is not written.
    ApprovalResult approve(const LoginSession& session, const QDateTime& when);

    // Before the document is left (another file, another channel, the program's end): true when
    // it may go on. Asks only when there are changes; Save saves first and goes on only when
    // the save succeeded (save returns whether it did).
    bool confirmLeave(const std::function<UnsavedChoice()>& ask,
                      const std::function<bool()>& save) const;

private:
    SaveOutcome write(const QString& target, const QString& user, const QDateTime& when);

    QString m_stationDir;
    GridTable m_grid;
    QString m_path;
    int m_channel = 1;
    QString m_editor, m_editTime, m_auditor, m_auditTime;
    bool m_dirty = false;
    QByteArray m_fingerprint;  // of the current file as loaded or last saved here
};

}  // namespace kavro
