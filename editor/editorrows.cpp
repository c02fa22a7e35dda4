/*
 * Runs the tool bar's row operations on a GridTable whose row 0 is the header and whose rows 1
 * onward are data. Row lists from the selection pass through validSorted, which drops the header
 * and out-of-range rows, sorts them and removes duplicates. Each operation that changes rows ends
 * with RenumberSchedule, so column 0 always reads 1..n afterwards. The clipboard is itself a
 * GridTable, with the same header row and one row per copied row.
 */
#include "editor/editorrows.h"

#include "common/gridedit.h"
#include "common/gridfiles.h"
#include "common/scheduletypes.h"
#include "common/textcodec.h"
#include "common/timetext.h"

#include <algorithm>

namespace kavro {

namespace {

// Row 0 is the header, so data rows are 1 .. rowCount-1.
bool isDataRow(const GridTable& grid, int row) {
    return row >= 1 && row < grid.rowCount();
}

// With rowCount 6, [5,0,3,5,99] becomes [3,5].
QList<int> validSorted(const GridTable& grid, QList<int> rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return !isDataRow(grid, r); }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Trimmed and upper-cased, so "a.txt " counts as a text file.
bool isTextFile(const QString& cell) {
    const QString t = cell.trimmed().toUpper();
    return t.endsWith(QLatin1String(".TXT")) || t.endsWith(QLatin1String(".INI"));
}

}  // namespace

void RenumberSchedule(GridTable& grid) {
    NumberRows(grid, kColSerial, 1, QLatin1Char(' '), 4);
}

// Column 0 is skipped, so a row holding only its serial number still counts as empty.
bool ScheduleRowIsEmpty(const GridTable& grid, int row) {
    if (grid.rowIsBlank(row))
        return true;
    for (int c = 1; c < grid.colCount(); ++c)
        if (!grid.cell(c, row).isEmpty())
            return false;
    return true;
}

void FillNewRowDefaults(GridTable& grid, int row, int volume) {
    grid.setCell(kColType, row, kTypeSeqFile);
    grid.setCell(kColMode, row, QStringLiteral("立体声"));
    grid.setCell(kColVolume, row, QString::number(volume));
}

int AppendScheduleRow(GridTable& grid, int volume) {
    int row;
    // A grid of header plus one empty data row reuses row 1, so a fresh schedule does not keep an
    // empty first row above the new one.
    if (grid.rowCount() == 2 && ScheduleRowIsEmpty(grid, 1)) {
        row = 1;
    } else {
        row = grid.rowCount();
        grid.insertRow(row);
    }
    FillNewRowDefaults(grid, row, volume);
    grid.setCurrentRow(row);
    RenumberSchedule(grid);
    return row;
}

int InsertScheduleRow(GridTable& grid, int row, int volume) {
    if (!isDataRow(grid, row))
        return 0;
    // A row with no type is filled in place instead of being pushed down.
    if (!grid.cell(kColType, row).isEmpty())
        grid.insertRow(row);
    FillNewRowDefaults(grid, row, volume);
    grid.setCurrentRow(row);
    RenumberSchedule(grid);
    return row;
}

int CopyInsertScheduleRow(GridTable& grid, int row) {
    if (!isDataRow(grid, row))
        return 0;
    // The copy goes below, so row still points at the original when copyRowFrom reads it.
    grid.insertRow(row + 1);
    grid.copyRowFrom(grid, row, row + 1);
    grid.setCell(kColStartTime, row + 1, QString());
    grid.setCurrentRow(row + 1);
    RenumberSchedule(grid);
    return row + 1;
}

void DeleteScheduleRows(GridTable& grid, QList<int> rows) {
    rows = validSorted(grid, rows);
    // Deleting from the highest row down keeps each remaining index valid; deleting 3 before 5
    // would shift the old row 5 to 4.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        DeleteRow(grid, *it);
    // The current row is pulled back to the last row when deletion left it past the end.
    if (grid.currentRow() >= grid.rowCount())
        grid.setCurrentRow(grid.rowCount() - 1);
    RenumberSchedule(grid);
}

void CopyRowsToClipboard(const GridTable& grid, QList<int> rows, GridTable& clipboard) {
    rows = validSorted(grid, rows);
    // The clipboard takes the grid's columns and header; it keeps at least two rows, and row 1 is
    // cleared, so an empty selection leaves a clipboard whose row 1 has no type.
    clipboard.setColCount(grid.colCount());
    clipboard.setRow(0, grid.row(0));
    clipboard.setRowCount(std::max<int>(2, int(rows.size()) + 1));
    clipboard.clearRow(1);
    for (int i = 0; i < rows.size(); ++i)
        clipboard.copyRowFrom(grid, rows[i], i + 1);
    RenumberSchedule(clipboard);
}

// Only row 1's type is checked; CopyRowsToClipboard leaves it empty when nothing was copied.
bool ClipboardHasRows(const GridTable& clipboard) {
    return !clipboard.cell(kColType, 1).isEmpty();
}

int PasteClipboardRows(const GridTable& clipboard, GridTable& grid, int row) {
    if (!ClipboardHasRows(clipboard) || !isDataRow(grid, row))
        return 0;
    // Row 0 of the clipboard is its header, so a 4-row clipboard pastes 3 rows.
    const int count = clipboard.rowCount() - 1;
    int at = row;
    for (int i = 1; i <= count; ++i, ++at) {
        // The first clipboard row overwrites the target row when that row has no type; every other
        // row is inserted at the advancing index. Pasting 3 rows at a typed row 5 inserts at 5, 6
        // and 7 and moves the old row 5 to 8.
        if (!(i == 1 && grid.cell(kColType, row).isEmpty()))
            grid.insertRow(at);
        // The inserted or reused row is emptied before the clipboard row is copied in.
        grid.clearRow(at);
        CopyRow(clipboard, i, grid, at);
    }
    // The first pasted row becomes current.
    grid.setCurrentRow(row);
    RenumberSchedule(grid);
    return count;
}

void CancelAfterPlay(GridTable& grid, const QList<int>& rows) {
    for (int r : rows)
        if (isDataRow(grid, r))
            grid.setCell(kColAfterPlay, r, QString());
}

// Adjacent swaps carry the row along: from 2 to 5 swaps 2-3, 3-4 and 4-5, so the old row 2 ends at
// 5 and rows 3 to 5 move up one.
void MoveScheduleRow(GridTable& grid, int from, int to) {
    if (!isDataRow(grid, from) || !isDataRow(grid, to) || from == to)
        return;
    const int step = from < to ? 1 : -1;
    for (int r = from; r != to; r += step)
        grid.swapRows(r, r + step);
    grid.setCurrentRow(to);
    RenumberSchedule(grid);
}

// The header row and unlisted columns never take typing; the length can be typed only for types
// whose name lacks "文件", and the remark only when the file cell is not a .TXT or .INI file.
bool CellTypingAllowed(const GridTable& grid, int col, int row) {
    if (!isDataRow(grid, row))
        return false;
    const QString type = grid.cell(kColType, row);
    switch (col) {
        case kColFile:
            return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeTimedFileInsert ||
                   type == kTypeSeqFileInsert;
        case kColStartTime:
            return type == kTypeTimedFile || type == kTypeTimedFileInsert ||
                   type == kTypeTimedRelay || type == kTypeTimedRelayInsert || type == kTypeDevice;
        case kColLength:
            return !type.contains(QStringLiteral("文件"));
        case kColVolume:
            return type != kTypeTimedRelayInsert;
        case kColRemark:
            return !isTextFile(grid.cell(kColFile, row));
        default:
            return false;
    }
}

// Indexed by column; a column outside the list gives an empty text through QStringList::value.
QString ColumnHelpText(int col) {
    static const QStringList texts = {
        QStringLiteral("拖动序号可改变节目前后位置，请慎重！"),
        QStringLiteral("鼠标双击选择节目类型，非常重要，务必正确选择！"),
        QStringLiteral("对【文件】播出型节目:鼠标双击选择音频文件或文本文件[只有第一频道有效]，"
                       "对【转播】节目选择输入信号来源，对【定时启动设备】节目:选择设备端口"),
        QStringLiteral("对定时节目类型必须输入开播时间！否则不要输入时间数据！"),
        QStringLiteral("对【文件】播出型节目，计算机自动计算节目播出长度；节目类型改变后，请双击"
                       "重新计算！对【转播】型节目，必须手动填写转播时间长度！"),
        QStringLiteral("对【文件】播出型节目，指明声道控制：鼠标双击改变"),
        QStringLiteral("对【文件】播出型节目和【转播】节目，指明音量大小0--5000"),
        QStringLiteral("对【定时启动设备】，鼠标双击选择动作：开启或关闭"),
        QStringLiteral("由计算机自动计算各个节目正常开播时间，仅供节目表编辑人员参考"),
        QStringLiteral("输入任何备注说明，提示工作人员"),
        QStringLiteral("按“保存”后由计算机自动计算节目预计的正常结束时间。"),
        QStringLiteral(
            "如果要在本节目正常播完后，需要启动设备控制，可在此选择控制参数【需硬件支持】"),
        QStringLiteral("广告系统安排的广告标志，不能直接修改！"),
        QStringLiteral("双击设置/取消节目段播后是否循环播放或播放垫乐:开启/关闭/循环/系统参数设置"),
    };
    return texts.value(col);
}

// Lengths 00:01:30 and 00:02:00 sum to 210 seconds, written as SecondsToTime(210) followed by
// "(210)".
QString SelectedLengthText(const GridTable& grid, const QList<int>& rows) {
    qint64 total = 0;
    for (int r : validSorted(grid, rows))
        total += TimeToSeconds(grid.cell(kColLength, r));
    return SecondsToTime(total) + QStringLiteral("(%1)").arg(total);
}

// The separator is checked before encoding; toGbk is called only to count the characters it cannot
// map, and its converted text is discarded.
QString CellTextProblem(const QString& text) {
    if (text.contains(kCellSeparator))
        return QStringLiteral("不能含有“^^”：它是节目表的分隔符，读回时会拆开这一行！");
    int unmappable = 0;
    toGbk(text, &unmappable);
    if (unmappable > 0)
        return QStringLiteral("含有节目表无法保存的字符（GBK 编码之外）：") + text;
    return QString();
}

}  // namespace kavro
