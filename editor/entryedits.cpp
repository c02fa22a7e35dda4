/*
 * Handles the schedule cells that change through double-clicks and entry dialogs:
 * DoubleClickAction says what a double-click does, the Apply functions write a confirmed dialog
 * choice into the row, and PlaceChosenFiles and RemeasureRow measure files through a
 * FileLengthSource and write their lengths. Program types are told apart by their position in
 * ProgramTypes. Paths are stored relative to the station folder when inside it and are resolved
 * against it when read back.
 */
#include "editor/entryedits.h"

#include "common/scheduletypes.h"
#include "editor/editorrows.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

namespace {

const QString kStereo = QStringLiteral("立体声");
const QString kLeft = QStringLiteral("左声道");
const QString kRight = QStringLiteral("右声道");
const QString kOn = QStringLiteral("开启");
const QString kOff = QStringLiteral("关闭");
const QString kOnOff = QStringLiteral("开-关");
const QString kRelayByParams = QStringLiteral("按转播参数转播");

// Cycles empty to stereo, then left, right, stereo; any unknown text goes to left.
QString nextMode(const QString& v) {
    if (v.isEmpty())
        return kStereo;
    if (v == kLeft)
        return kRight;
    if (v == kRight)
        return kStereo;
    return kLeft;  // "立体声" and any other text
}

// Cycles empty to off, on, "循环", then back to empty; any unknown text goes to on.
QString nextFiller(const QString& v) {
    if (v.isEmpty())
        return kOff;
    if (v == kOff)
        return kOn;
    if (v == kOn)
        return QStringLiteral("循环");
    if (v == QStringLiteral("循环"))
        return QString();
    return kOn;
}

// The path a schedule stores: relative when inside the station folder.
QString storedPath(const QString& file, const QString& stationDir) {
    // With station /st, /st/a/b.mp3 is stored as "a/b.mp3"; /other/c.mp3 gives "../other/c.mp3"
    // and is stored absolute, as is any result relativeFilePath returns absolute.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    QString stored = QDir(stationDir).relativeFilePath(absolute);
    if (stored.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(stored))
        stored = absolute;
    return stored;
}

// An absolute cell is used as it stands; a relative one is joined to the station folder.
QString resolvedPath(const QString& cell, const QString& stationDir) {
    return QDir::isAbsolutePath(cell) ? cell : QDir(stationDir).filePath(cell);
}

}  // namespace

// The order is load-bearing: IsFileType takes indices 0 to 3, IsRelayType 4 to 7, and the device
// type is last.
const QStringList& ProgramTypes() {
    static const QStringList types{kTypeTimedFile,        kTypeSeqFile,        kTypeTimedFileInsert,
                                   kTypeSeqFileInsert,    kTypeTimedRelay,     kTypeSeqRelay,
                                   kTypeTimedRelayInsert, kTypeSeqRelayInsert, kTypeDevice};
    return types;
}

bool IsFileType(const QString& type) {
    const int i = ProgramTypes().indexOf(type);
    return i >= 0 && i < 4;
}

bool IsRelayType(const QString& type) {
    const int i = ProgramTypes().indexOf(type);
    return i >= 4 && i < 8;
}

QString EntryLengthText(qint64 ms) {
    // Rounds to the nearest second and lets hours pass 23: 1499 ms gives "00:00:01", 1500 ms
    // "00:00:02", and 90000 s "25:00:00".
    const qint64 s = (ms + 500) / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

CellDoubleClick DoubleClickAction(const GridTable& grid, int col, int row, bool rowSelectMode) {
    // Row-select mode, the header row and rows past the end give a default-constructed
    // CellDoubleClick.
    if (rowSelectMode || row < 1 || row >= grid.rowCount())
        return {};
    // Both are trimmed, so surrounding spaces in a cell do not change the choice.
    const QString type = grid.cell(kColType, row).trimmed();
    const QString value = grid.cell(col, row).trimmed();
    switch (col) {
        case kColType:
            return {CellAction::ChooseType, {}};
        case kColFile:
            if (IsFileType(type))
                return {CellAction::ChooseFiles, {}};
            if (IsRelayType(type))
                return {CellAction::ChooseRelay, {}};
            if (type == kTypeDevice)
                return {CellAction::ChooseDevicePort, {}};
            return {};
        case kColLength:
            return IsFileType(type) ? CellDoubleClick{CellAction::Remeasure, {}}
                                    : CellDoubleClick{};
        case kColMode:
            return IsFileType(type) ? CellDoubleClick{CellAction::SetValue, nextMode(value)}
                                    : CellDoubleClick{};
        case kColOnOff:
            if (type != kTypeDevice)
                return {};
            // Toggles on and off; any other text, "开-关" included, becomes on.
            return {CellAction::SetValue, value == kOn ? kOff : kOn};
        // After-play control and the filler cycle apply to every type.
        case kColAfterPlay:
            return {CellAction::ChooseAfterPlay, {}};
        case kColFiller:
            return {CellAction::SetValue, nextFiller(value)};
        default:
            return {};
    }
}

QString CellEditMask(const GridTable& grid, int col, int row) {
    switch (col) {
        case kColFile:
            // Two digits: the device table offers ports 1 to 99.
            return grid.cell(kColType, row).trimmed() == kTypeDevice ? QStringLiteral("!99")
                                                                     : QString();
        case kColStartTime:
        case kColLength:
            return QStringLiteral("!99:99:99;1;");
        case kColVolume:
            return QStringLiteral("!9999;1;");
        default:
            return {};
    }
}

// Keeps the text before the first ';', drops a leading '!' and turns each '9' into '0', which
// makes each digit optional in Qt's mask syntax: "!99:99:99;1;" gives "00:00:00".
QString QtInputMask(const QString& mask) {
    QString body = mask.section(QLatin1Char(';'), 0, 0);
    if (body.startsWith(QLatin1Char('!')))
        body.remove(0, 1);
    body.replace(QLatin1Char('9'), QLatin1Char('0'));
    return body;
}

// The list holds the type, then optionally the on/off value (empty when absent). For relay types
// the mode is cleared, an empty length gets ten minutes, on/off is forced to "开-关", and the file
// becomes "按转播参数转播" only when the type changed, so confirming the same relay type keeps the chosen
// source.
void ApplyTypeChoice(GridTable& grid, int row, const std::optional<QStringList>& confirmed) {
    if (!confirmed || confirmed->isEmpty() || !grid.contains(kColType, row))
        return;
    const QString before = grid.cell(kColType, row).trimmed();
    const QString type = confirmed->value(0);
    grid.setCell(kColType, row, type);
    grid.setCell(kColOnOff, row, confirmed->value(1));
    if (!IsRelayType(type))
        return;
    grid.setCell(kColMode, row, QString());
    if (grid.cell(kColLength, row).trimmed().isEmpty())
        grid.setCell(kColLength, row, QStringLiteral("00:10:00"));
    grid.setCell(kColOnOff, row, kOnOff);
    if (type != before)
        grid.setCell(kColFile, row, kRelayByParams);
}

// An existing remark is kept; only a sequential relay insert gets "开-关".
void ApplyRelaySource(GridTable& grid, int row, const QString& value, const QString& remark) {
    if (value.isEmpty() || !grid.contains(kColType, row))
        return;
    grid.setCell(kColFile, row, value);
    if (grid.cell(kColRemark, row).trimmed().isEmpty())
        grid.setCell(kColRemark, row, remark);
    grid.setCell(kColMode, row, QString());
    if (grid.cell(kColType, row).trimmed() == kTypeSeqRelayInsert)
        grid.setCell(kColOnOff, row, kOnOff);
}

// Turns the 1-based port in the cell into a 0-based preset index: "3" with 8 ports gives 2, while
// "9" or text gives -1.
int DevicePortPreset(const QString& cell, int portCount) {
    bool ok = false;
    const int port = cell.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > portCount)
        return -1;
    return port - 1;
}

// Port 0 or below changes nothing. The after-play column stores "port,action", e.g. "3,开启"; any
// other column puts the port in the file cell, the action in on/off and the purpose in the remark.
void ApplyDevicePort(GridTable& grid, int row, int col, int port, const QString& action,
                     const QString& purpose) {
    if (port < 1 || !grid.contains(col, row))
        return;
    if (col == kColAfterPlay) {
        grid.setCell(kColAfterPlay, row, QString::number(port) + QLatin1Char(',') + action);
        return;
    }
    grid.setCell(kColFile, row, QString::number(port));
    grid.setCell(kColOnOff, row, action);
    grid.setCell(kColRemark, row, purpose);
}

// QRect's bottom() and right() are one pixel inside the edge, hence the +1. With the area's bottom
// at 1079, a cell bottom of 1000 and a height of 200 give y 1001, which overflows 1080 and moves
// up to 880. The left edge is never clamped.
QPoint EntryDialogPlace(const QRect& cell, const QSize& size, const QRect& workArea,
                        bool keepInsideWidth) {
    QPoint p(cell.left(), cell.bottom() + 1);
    if (p.y() + size.height() > workArea.bottom() + 1)
        p.setY(workArea.bottom() + 1 - size.height());
    if (keepInsideWidth && p.x() + size.width() > workArea.right() + 1)
        p.setX(workArea.right() + 1 - size.width());
    return p;
}

ChosenFilesResult PlaceChosenFiles(GridTable& grid, int row, const QStringList& files, int channel,
                                   const QString& stationDir, const QString& readingParams,
                                   int volume, const FileLengthSource& length) {
    // The row's type and start time are saved first because each accepted file sets them and the
    // loop's end restores them.
    ChosenFilesResult out;
    if (row < 1 || row >= grid.rowCount())
        return out;
    const QString type = grid.cell(kColType, row);
    const QString start = grid.cell(kColStartTime, row);
    for (const QString& file : files) {
        const bool text = IsTextEntryFile(file);
        // Text files play only on channel 1; elsewhere they are reported and skipped.
        if (text && channel != 1) {
            out.skipped << file + QStringLiteral(": 只有第一频道可以播出文本文件");
            continue;
        }
        const QString stored = storedPath(file, stationDir);
        const QString problem = CellTextProblem(stored);
        if (!problem.isEmpty()) {
            out.skipped << file + QStringLiteral(": ") + problem;
            continue;
        }
        QString why;
        const qint64 ms = length(file, &why);
        // A failed measure reports the source's reason, or "长度为0" when it gave none.
        if (ms <= 0) {
            out.skipped << file + QStringLiteral(": ") +
                               (why.isEmpty() ? QStringLiteral("长度为0") : why);
            continue;
        }
        // Each further file takes the row, pushing the ones before it down.
        if (out.accepted > 0)
            InsertScheduleRow(grid, row, volume);
        grid.setCell(kColFile, row, stored);
        grid.setCell(kColType, row, kTypeSeqFile);
        grid.setCell(kColStartTime, row, QString());
        // A mode already on the row is kept; only an empty one gets stereo.
        if (grid.cell(kColMode, row).trimmed().isEmpty())
            grid.setCell(kColMode, row, kStereo);
        grid.setCell(kColVolume, row, QString::number(volume));
        if (text)
            grid.setCell(kColRemark, row, readingParams);
        grid.setCell(kColLength, row, EntryLengthText(ms));
        ++out.accepted;
    }
    // The restored type and start time land on row, which then holds the last accepted file; when
    // no file was accepted the row was never written.
    if (out.accepted > 0) {
        grid.setCell(kColType, row, type);
        grid.setCell(kColStartTime, row, start);
    }
    grid.setCurrentRow(row);
    return out;
}

// Returns an error text or an empty one on success; on a failed measure the row's length stays as
// it was.
QString RemeasureRow(GridTable& grid, int row, const QString& stationDir,
                     const QString& readingParams, const FileLengthSource& length) {
    if (row < 1 || row >= grid.rowCount())
        return QStringLiteral("没有这一行");
    const QString cell = grid.cell(kColFile, row).trimmed();
    if (cell.isEmpty())
        return QStringLiteral("音频播放文件没有填写");
    const QString file = resolvedPath(cell, stationDir);
    QString why;
    const qint64 ms = length(file, &why);
    if (ms <= 0)
        return file + QStringLiteral(": ") +
               (why.isEmpty() ? QStringLiteral("文件不存在或无法读取，节目保留") : why);
    grid.setCell(kColLength, row, EntryLengthText(ms));
    // A text entry's remark is reset to the current reading parameters, since its length came from
    // them.
    if (IsTextEntryFile(file))
        grid.setCell(kColRemark, row, readingParams);
    return {};
}

}  // namespace kavro
