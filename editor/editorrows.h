#pragma once
// The schedule grid's row operations as the editor's tool bar runs them ("增加", "插入",
// "复制插入", "删除", "复制", "粘贴", "取消控制", moving a row by its number), the rule of which
// cells take typing, the column help texts and the length total of the selected rows.
//
// The editor's "增加" resets the grid only when it holds a single empty data row; the shared
// AppendEmptyRow also resets a grid whose row 1 merely has no type, which would drop every row
// below it. Every operation renumbers column 0.
// Plain functions on plain data: call them from the thread that owns the grids.

#include "common/gridtable.h"

#include <QList>
#include <QString>

namespace kavro {

// Column 0 numbered from 1, right-aligned in a width of 4.
void RenumberSchedule(GridTable& grid);

// A data row whose cells other than the serial number are all empty.
bool ScheduleRowIsEmpty(const GridTable& grid, int row);

// The three defaults of a new row: "顺序文件播出", "立体声" and the default volume.
void FillNewRowDefaults(GridTable& grid, int row, int volume);

// "增加": fills the only row when the grid holds a single empty data row, else appends a row;
// the row gets the defaults and becomes the current row. Returns it.
int AppendScheduleRow(GridTable& grid, int volume);
// "插入": when the row has a type, the rows from it move down one and it is emptied; the row then
// gets the defaults and becomes current. Returns it (0 for a row outside the data rows).
int InsertScheduleRow(GridTable& grid, int row, int volume);
// "复制插入": the row is duplicated directly below itself; the copy loses its start time and
// becomes current. Returns the copy's row (0 when row is outside the data rows).
int CopyInsertScheduleRow(GridTable& grid, int row);
// "删除": deletes the rows from the last upwards; deleting the only row empties it.
void DeleteScheduleRows(GridTable& grid, QList<int> rows);
// "复制": the clipboard gets exactly the rows, in grid order (an empty clipboard keeps one empty
// row).
void CopyRowsToClipboard(const GridTable& grid, QList<int> rows, GridTable& clipboard);
// True when the clipboard's first row has a program type ("粘贴" is enabled).
bool ClipboardHasRows(const GridTable& clipboard);
// "粘贴": the clipboard rows go in above row, in clipboard order; a row without a program type
// takes the first of them instead of being pushed down. Returns the number of rows pasted.
int PasteClipboardRows(const GridTable& clipboard, GridTable& grid, int row);
// "取消控制": empties "播后控制" of the rows.
void CancelAfterPlay(GridTable& grid, const QList<int>& rows);
// Dragging a row by its number: the row from moves to position to; the rows between shift.
void MoveScheduleRow(GridTable& grid, int from, int to);

// Whether the cell takes typing (the other cells change through the entry dialogs).
bool CellTypingAllowed(const GridTable& grid, int col, int row);
// The help text of a column, shown in lbHelp after a leading space.
QString ColumnHelpText(int col);
// The summed "节目长度" of the rows: "HH:MM:SS(seconds)".
QString SelectedLengthText(const GridTable& grid, const QList<int>& rows);

// Why a text cannot be stored in a schedule cell, or an empty text when it can: "^^" splits the
// row when it is read back, and a character GBK cannot hold would be stored as "?".
QString CellTextProblem(const QString& text);

}  // namespace kavro
