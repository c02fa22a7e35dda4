#pragma once
// What a double-click on a schedule cell does, and the cell changes the entry dialogs make once
// the operator has answered: the type dialog's relay defaults, the relay source's follow-ups,
// the serial device port presets, the files chosen for a row and a row's length measured again.
//
// The dialogs only ask; these functions change the grid, so every rule here is tested without a
// window. A dialog that was cancelled changes nothing. Plain functions on plain data; main
// thread only (the length source reads files synchronously).

#include "common/gridtable.h"
#include "editor/droppedfiles.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro {

// The nine program types in their fixed order (type list, dialog, checks).
const QStringList& ProgramTypes();
bool IsFileType(const QString& type);   // the first four
bool IsRelayType(const QString& type);  // the types 5 to 8

enum class CellAction {
    None,
    ChooseType,        // the program type dialog
    ChooseFiles,       // the multi-select open-file dialog
    ChooseRelay,       // the relay source dialog
    ChooseDevicePort,  // the serial device dialog for the port and action (column 2)
    ChooseAfterPlay,   // the serial device dialog for after-play control (column 11)
    Remeasure,         // the row's file measured again
    SetValue,          // the cell takes value at once
};

struct CellDoubleClick {
    CellAction action = CellAction::None;
    QString value;  // SetValue
};

// A double-click on the cell; None on the title row and in row-select mode.
CellDoubleClick DoubleClickAction(const GridTable& grid, int col, int row, bool rowSelectMode);

// The grid's input mask of a typed cell; empty for none.
QString CellEditMask(const GridTable& grid, int col, int row);

// A mask of CellEditMask in Qt's input-mask form ("!99:99:99;1;" -> "00:00:00": digits that
// may be left blank).
QString QtInputMask(const QString& mask);

// The type dialog closed. confirmed holds the chosen type and "开/关" text when the operator
// confirmed; a cancelled dialog changes nothing. A relay type then gets its defaults: no "声道",
// "00:10:00" for an empty length, "开-关", and "按转播参数转播" when the type changed.
void ApplyTypeChoice(GridTable& grid, int row, const std::optional<QStringList>& confirmed);

// The relay source dialog closed with value (empty when cancelled): value into column 2, the
// remark when empty, then no "声道" and "开-关" for "顺序转播插播".
void ApplyRelaySource(GridTable& grid, int row, const QString& value, const QString& remark);

// The serial device dialog's preset from a cell: the item index (cell − 1) of a port among
// portCount items, or -1 when the cell is not a port number in range.
int DevicePortPreset(const QString& cell, int portCount);
// The item count the dialog offers: the table's data rows, at most 99 (two-digit ports).
inline int DevicePortCount(int dataRows) {
    return dataRows < 0 ? 0 : (dataRows > 99 ? 99 : dataRows);
}

// The serial device dialog confirmed port (1-based) and action: from column 2 the port, the
// action into "开/关" and the device's purpose into the remark; from column 11 "port,action".
void ApplyDevicePort(GridTable& grid, int row, int col, int port, const QString& action,
                     const QString& purpose);

// Where an entry dialog of size opens for the cell (global rectangle): its top-left at the cell's
// bottom-left, moved up so its bottom stays inside the work area, and when keepInsideWidth also
// moved left so its right edge does.
QPoint EntryDialogPlace(const QRect& cell, const QSize& size, const QRect& workArea,
                        bool keepInsideWidth);

struct ChosenFilesResult {
    int accepted = 0;
    QStringList skipped;  // path: reason
};

// Files chosen on a file row: each usable file in turn takes the row, earlier ones moving down
// as sequential entries, so the last usable file stays in the row with its old type and start.
// Text files are refused on every channel but channel 1. A row is inserted only for a file that
// was accepted.
ChosenFilesResult PlaceChosenFiles(GridTable& grid, int row, const QStringList& files, int channel,
                                   const QString& stationDir, const QString& readingParams,
                                   int volume, const FileLengthSource& length);

// Measures the row's file again. A file that cannot be measured now (missing, being copied)
// leaves the row as it was; the return says why, empty when the length was written.
QString RemeasureRow(GridTable& grid, int row, const QString& stationDir,
                     const QString& readingParams, const FileLengthSource& length);

// "HH:MM:SS" of (ms + 500) ÷ 1000 seconds.
QString EntryLengthText(qint64 ms);

}  // namespace kavro
