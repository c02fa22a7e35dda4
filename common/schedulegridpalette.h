#pragma once
// How schedule grids are drawn, shared by the editor's grid and the playout's eight channel
// grids: one palette of row backgrounds and of text colours by program type, the indents that
// set inserts off from the programme in column 1, and column 2 shortened to the file name.
// The playout draws with fixed colours; the editor's are the operator's, kept in Kavro.INI
// (section "GridColor" as R/G/B keys) so every editor on the machine looks the same.
//
// Qt Gui only (no widgets): the painting works on any QPainter, a view's or an offscreen image's.
// Plain data; the INI functions touch the disk on the calling thread.

#include "common/fonttext.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include <array>

namespace kavro {

// The text colours by program type, named by their settings keys.
enum class TypeColour {
    DSWJBC,  // 定时文件播出
    SXWJBC,  // 顺序文件播出
    DSWJCB,  // 定时文件插播
    SXWJCB,  // 顺序文件插播, 顺序转播插播
    DSZBBC,  // 定时转播播出
    SXZBBC,  // 顺序转播播出
    DSZBCB,  // 定时转播插播
    DSQDSB,  // 定时启动设备 and any other type
};
inline constexpr int kTypeColourCount = 8;

// The colour slot of a program type text (column 1, blanks around it ignored).
TypeColour TypeColourOf(const QString& type);
// "plDSWJBC", ... the settings key of a type colour.
QString TypeColourKey(TypeColour c);

inline const QString kGridColorSection = QStringLiteral("GridColor");
inline const QString kGridFontKey = QStringLiteral("plTitleFont");

struct ScheduleGridPalette {
    QColor head;  // title row (and the editor's column 0)
    QColor headText;
    QColor selectedRow;
    QColor selectedText;  // invalid: selected rows keep their type colour
    QColor row;           // odd data rows; even rows are ShadeColor(row, evenRowShade)
    double evenRowShade = 1.05;
    // The current cell of a selection is shaded by this divisor (0: not set apart).
    double currentCellShade = 0;
    std::array<QColor, kTypeColourCount> typeColours;
    int timedInsertIndent = 0;       // blanks before a timed insert type in column 1
    int sequentialInsertIndent = 0;  // before a sequential insert type
    int textLeft = 2;
    int textTop = 2;
    int fixedTextLeft = 2;

    QColor typeColour(TypeColour c) const { return typeColours[static_cast<int>(c)]; }
    QColor& typeColour(TypeColour c) { return typeColours[static_cast<int>(c)]; }
    QColor textColourOf(const QString& type) const { return typeColour(TypeColourOf(type)); }
    // gridRow counts data rows from 1.
    QColor rowBackground(int gridRow, bool selected) const;

    // The playout's grids: fixed colours, inserts indented by 3 and 6 blanks.
    static ScheduleGridPalette Playout();
    // The editor's design colours, used for every key missing from Kavro.INI.
    static ScheduleGridPalette EditorDefaults();
};

// The editor's palette from Kavro.INI, section "GridColor": "plSelectRow", "plRow", "plHead" and
// the type keys, each as R/G/B keys; the head text colour is that of the grid font.
ScheduleGridPalette LoadEditorGridPalette(const QString& kavroIni);
// The grid font "plTitleFont" (宋体 10 points in the head text colour when unset).
FontSpec LoadEditorGridFont(const QString& kavroIni);

// The text a schedule cell shows: column 1 indented by insert kind, column 2 only the file name
// of a path unless it is a web radio source ("网络电台..."), shown whole.
QString ScheduleCellText(int column, const QString& cell, const ScheduleGridPalette& palette);

// One cell of a schedule grid. `type` is the row's column 1; `fixed` draws it as a title cell.
struct ScheduleCellState {
    int column = 0;
    int gridRow = 1;
    bool selected = false;
    bool current = false;  // the current cell (shaded only with currentCellShade)
    bool fixed = false;
};
void PaintScheduleCell(QPainter& painter, const QRect& rect, const ScheduleCellState& state,
                       const QString& type, const QString& cell,
                       const ScheduleGridPalette& palette);

// The device table's state word "禁用" is drawn in this colour.
inline const QColor kDisabledStateColour = QColor(255, 0, 0);

}  // namespace kavro
