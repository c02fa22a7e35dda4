#pragma once
// A channel schedule file as the editor reads and writes it: the schedule grid (section
// "节目内容", the editor's 14 captions) and the edit and audit values (section "编辑").
//
// A file that exists but cannot be read is an error, never an empty schedule: saving that empty
// grid would replace the station's schedule. A save is one atomic write of the whole file, so
// the new rows never stand under the old approval, and a failed write leaves the old file,
// rows, editor and approval as they were.
// Plain functions on the calling thread; they touch the disk.

#include "common/gridtable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kavro {

// " 序号", "节目类型", "音频文件名/信号来源/设备通道", ... the editor's captions of the 14 columns.
QStringList EditorScheduleCaptions();
// 14 columns, the editor's captions in row 0, column 0 numbered from 1 (width 4).
void ShapeEditorGrid(GridTable& grid);

// What the bytes of a schedule file were, to tell later whether the file changed on disk.
QByteArray ScheduleFingerprint(const QByteArray& bytes);

struct ScheduleFile {
    GridTable grid;
    bool exists = false;
    QString editor, editTime, auditor, auditTime;
    QByteArray fingerprint;  // of the bytes read; empty when the file was missing
};

// The schedule at path, shaped by ShapeEditorGrid. A missing file gives the empty schedule with
// exists = false. Throws FileError when the file exists but cannot be read.
ScheduleFile LoadScheduleFile(const QString& path);

// "YYYY-MM-DD HH:MM:SS", the form of 编辑时间 and 审核时间.
QString EditTimeText(const QDateTime& when);

// Writes the grid as the schedule at path with 编辑人员 := editor, 编辑时间 := when, and the
// approval (审核人员, 审核时间) emptied; other sections of an existing file are kept. Throws
// FileError (the old file then stays as it was). Returns the fingerprint of what was written.
QByteArray SaveScheduleFile(const QString& path, const GridTable& grid, const QString& editor,
                            const QDateTime& when);

}  // namespace kavro
