/*
 * Reads and writes a channel schedule file as an INI document: the grid under one section, and the
 * editor and auditor values under another. Along with them goes a SHA-256 fingerprint of the exact
 * bytes read or written, so a caller can tell later whether the file changed. Both loading and
 * saving pass the grid through ShapeEditorGrid's fixed 14-column shape.
 */
#include "editor/schedulefile.h"

#include "common/atomicfile.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"

#include <QCryptographicHash>

namespace kavro {

namespace {
const QString kContentSection = QStringLiteral("节目内容");
const QString kEditSection = QStringLiteral("编辑");
}  // namespace

QStringList EditorScheduleCaptions() {
    return {QStringLiteral(" 序号"),
            QStringLiteral("节目类型"),
            QStringLiteral("音频文件名/信号来源/设备通道"),
            QStringLiteral("开播时间"),
            QStringLiteral("节目长度"),
            QStringLiteral("声道"),
            QStringLiteral("音量"),
            QStringLiteral("开/关"),
            QStringLiteral("预计开播"),
            QStringLiteral("备注说明"),
            QStringLiteral("预计结束"),
            QStringLiteral("播后控制"),
            QStringLiteral("广告"),
            QStringLiteral("垫乐")};
}

void ShapeEditorGrid(GridTable& grid) {
    if (grid.colCount() != kScheduleColumns)
        grid.setColCount(kScheduleColumns);
    // The captions overwrite row 0 whatever a loaded file held there.
    grid.setRow(0, EditorScheduleCaptions());
    // Row 7 becomes "   7"; rightJustified does not truncate by default, so a five-digit row
    // number is kept whole.
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(kColSerial, r, QString::number(r).rightJustified(4, QLatin1Char(' ')));
}

QByteArray ScheduleFingerprint(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

ScheduleFile LoadScheduleFile(const QString& path) {
    ScheduleFile f;
    // Two rows by default, so a missing file still yields the caption row and one empty data row.
    f.grid = GridTable(kScheduleColumns, 2);
    bool exists = false;
    const QByteArray bytes = readWholeFile(path, &exists);
    f.exists = exists;
    if (exists) {
        const IniFile ini = IniFile::parse(bytes);
        LoadGridFromIni(ini, kContentSection, f.grid);
        f.editor = ini.value(kEditSection, QStringLiteral("编辑人员"));
        f.editTime = ini.value(kEditSection, QStringLiteral("编辑时间"));
        f.auditor = ini.value(kEditSection, QStringLiteral("审核人员"));
        f.auditTime = ini.value(kEditSection, QStringLiteral("审核时间"));
        // Hashes the raw bytes rather than the parsed values, so any change on disk, even one of
        // layout alone, gives another fingerprint.
        f.fingerprint = ScheduleFingerprint(bytes);
    }
    ShapeEditorGrid(f.grid);
    return f;
}

QString EditTimeText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray SaveScheduleFile(const QString& path, const GridTable& grid, const QString& editor,
                            const QDateTime& when) {
    // Read first: a file that cannot be read is not replaced by one that lost its other sections.
    IniFile ini = IniFile::load(path);
    // Loading the existing file first means only the content and edit sections are replaced; every
    // other section stays as read.
    SaveGridToIni(ini, kContentSection, grid);
    ini.replaceSection(kEditSection, {{QStringLiteral("编辑人员"), editor},
                                      {QStringLiteral("编辑时间"), EditTimeText(when)},
                                      {QStringLiteral("审核人员"), QString()},
                                      {QStringLiteral("审核时间"), QString()}});
    const QByteArray bytes = ini.toBytes();
    writeFileAtomically(path, bytes);
    // The fingerprint is taken of the same bytes that were written, so it matches what a later
    // load of this file would compute.
    return ScheduleFingerprint(bytes);
}

}  // namespace kavro
