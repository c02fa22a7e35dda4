/*
 * Maps program type texts to colour slots and settings keys, builds the two palettes, reads the
 * editor's palette from Kavro.INI and paints single grid cells. PaintScheduleCell takes its
 * background from the palette, its text colour from textColourFor and its text from
 * ScheduleCellText. LoadEditorGridPalette starts from EditorDefaults, so a key missing from the
 * file keeps its design value.
 */
#include "common/schedulegridpalette.h"

#include "common/inifonts.h"
#include "common/scheduletypes.h"

namespace kavro {

namespace {

// Any type text holding "插播" counts as an insert, and isTimed likewise tests for "定时"; both look
// anywhere in the text, not only at its start.
bool isInsert(const QString& type) {
    return type.contains(QStringLiteral("插播"));
}
bool isTimed(const QString& type) {
    return type.contains(QStringLiteral("定时"));
}

// Without a selection colour of its own, a selected cell keeps the type colour.
QColor textColourFor(const ScheduleCellState& state, const QString& type,
                     const ScheduleGridPalette& palette) {
    // Order matters: title cells always use the head text colour, even when selected.
    if (state.fixed)
        return palette.headText;
    if (state.selected && palette.selectedText.isValid())
        return palette.selectedText;
    return palette.textColourOf(type);
}

}  // namespace

// Matches are exact after trimming; any text not listed, including the device type and an empty
// cell, falls to DSQDSB.
TypeColour TypeColourOf(const QString& text) {
    const QString type = text.trimmed();
    if (type == kTypeTimedFile)
        return TypeColour::DSWJBC;
    if (type == kTypeSeqFile)
        return TypeColour::SXWJBC;
    if (type == kTypeTimedFileInsert)
        return TypeColour::DSWJCB;
    if (type == kTypeSeqFileInsert || type == kTypeSeqRelayInsert)
        return TypeColour::SXWJCB;
    if (type == kTypeTimedRelay)
        return TypeColour::DSZBBC;
    if (type == kTypeSeqRelay)
        return TypeColour::SXZBBC;
    if (type == kTypeTimedRelayInsert)
        return TypeColour::DSZBCB;
    return TypeColour::DSQDSB;
}

QString TypeColourKey(TypeColour c) {
    // Indexed by the enum value, so the order here must follow the order of TypeColour.
    static const char* const keys[kTypeColourCount] = {"plDSWJBC", "plSXWJBC", "plDSWJCB",
                                                       "plSXWJCB", "plDSZBBC", "plSXZBBC",
                                                       "plDSZBCB", "plDSQDSB"};
    return QString::fromLatin1(keys[static_cast<int>(c)]);
}

QColor ScheduleGridPalette::rowBackground(int gridRow, bool selected) const {
    if (selected)
        return selectedRow;
    // Odd rows take the plain colour and even rows the shaded one: row 1 gives row, row 2 gives
    // ShadeColor(row, 1.05) with the default shade. A negative odd row gives -1 from %, so it is
    // shaded too.
    return gridRow % 2 == 1 ? row : ShadeColor(row, evenRowShade);
}

ScheduleGridPalette ScheduleGridPalette::Playout() {
    ScheduleGridPalette p;
    p.head = QColor(32, 32, 32);
    p.headText = QColor(164, 164, 16);
    p.selectedRow = QColor(32, 32, 180);
    p.selectedText = QColor(255, 255, 255);
    p.row = QColor(12, 12, 12);
    p.typeColour(TypeColour::DSWJBC) = QColor(255, 0, 0);
    p.typeColour(TypeColour::SXWJBC) = QColor(192, 0, 0);
    p.typeColour(TypeColour::DSWJCB) = QColor(0, 128, 0);
    p.typeColour(TypeColour::SXWJCB) = QColor(0, 64, 0);
    p.typeColour(TypeColour::DSZBBC) = QColor(8, 8, 250);
    p.typeColour(TypeColour::SXZBBC) = QColor(128, 60, 0);
    p.typeColour(TypeColour::DSZBCB) = QColor(128, 0, 128);
    p.typeColour(TypeColour::DSQDSB) = QColor(192, 192, 192);
    p.timedInsertIndent = 3;
    p.sequentialInsertIndent = 6;
    p.textLeft = p.textTop = p.fixedTextLeft = 2;
    return p;
}

ScheduleGridPalette ScheduleGridPalette::EditorDefaults() {
    // selectedText is left invalid here, so selected editor cells keep their type colour.
    ScheduleGridPalette p;
    p.head = QColor(32, 32, 32);
    p.headText = QColor(192, 192, 192);
    p.selectedRow = QColor(32, 32, 180);
    p.row = QColor(12, 12, 12);
    p.currentCellShade = 1.2;
    p.typeColour(TypeColour::DSWJBC) = QColor(255, 0, 0);
    p.typeColour(TypeColour::DSWJCB) = QColor(192, 0, 0);
    p.typeColour(TypeColour::DSZBBC) = QColor(0, 128, 64);
    p.typeColour(TypeColour::DSZBCB) = QColor(64, 0, 64);
    p.typeColour(TypeColour::DSQDSB) = QColor(0, 128, 0);
    p.typeColour(TypeColour::SXZBBC) = QColor(0, 128, 0);
    p.typeColour(TypeColour::SXWJCB) = QColor(0, 128, 0);
    p.typeColour(TypeColour::SXWJBC) = QColor(128, 0, 0);
    p.timedInsertIndent = 4;
    p.sequentialInsertIndent = 8;
    p.textLeft = 2;
    p.textTop = 3;
    p.fixedTextLeft = 3;
    return p;
}

ScheduleGridPalette LoadEditorGridPalette(const QString& kavroIni) {
    ScheduleGridPalette p = ScheduleGridPalette::EditorDefaults();
    // Each key falls back to the colour already in the palette, which is the EditorDefaults value.
    const auto read = [&](const char* key, QColor& colour) {
        colour = ReadColorKeys(kavroIni, kGridColorSection, QString::fromLatin1(key), colour);
    };
    read("plSelectRow", p.selectedRow);
    read("plRow", p.row);
    read("plHead", p.head);
    for (int i = 0; i < kTypeColourCount; ++i) {
        const auto c = static_cast<TypeColour>(i);
        p.typeColour(c) =
            ReadColorKeys(kavroIni, kGridColorSection, TypeColourKey(c), p.typeColour(c));
    }
    // The head text is not read as colour keys; it follows the grid font, whose own default colour
    // is EditorDefaults().headText, 192,192,192.
    p.headText = LoadEditorGridFont(kavroIni).color;
    return p;
}

FontSpec LoadEditorGridFont(const QString& kavroIni) {
    FontSpec unset;
    unset.face = QStringLiteral("宋体");
    unset.pointSize = 10;
    unset.color = ScheduleGridPalette::EditorDefaults().headText;
    return ReadFontFromIni(kavroIni, kGridColorSection, kGridFontKey, unset);
}

QString ScheduleCellText(int column, const QString& cell, const ScheduleGridPalette& palette) {
    // Example with the playout palette: "定时文件插播" holds both words and gets 3 blanks; "顺序转播插播" gets
    // 6.
    if (column == kColType && isInsert(cell)) {
        const int indent =
            isTimed(cell) ? palette.timedInsertIndent : palette.sequentialInsertIndent;
        return QString(indent, QLatin1Char(' ')) + cell;
    }
    if (column == kColFile && !cell.contains(QStringLiteral("网络电台"))) {
        // Stored paths are Windows paths or the station's relative ones: either separator.
        const qsizetype cut =
            std::max(cell.lastIndexOf(QLatin1Char('\\')), cell.lastIndexOf(QLatin1Char('/')));
        return cut < 0 ? cell : cell.mid(cut + 1);
    }
    return cell;
}

void PaintScheduleCell(QPainter& painter, const QRect& rect, const ScheduleCellState& state,
                       const QString& type, const QString& cell,
                       const ScheduleGridPalette& palette) {
    QColor background =
        state.fixed ? palette.head : palette.rowBackground(state.gridRow, state.selected);
    // Only a selected, non-title current cell is shaded, and only when the palette sets a divisor.
    if (!state.fixed && state.selected && state.current && palette.currentCellShade > 0)
        background = ShadeColor(background, palette.currentCellShade);
    // save and restore keep the pen and clip set below from leaking into the caller's later
    // drawing.
    painter.save();
    painter.fillRect(rect, background);
    if (state.fixed) {
        // A raised frame: light on the top and left, dark on the bottom and right.
        painter.setPen(background.lighter(160));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(background.darker(160));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
    }
    painter.setClipRect(rect);
    painter.setPen(textColourFor(state, type, palette));
    const int left = state.fixed ? palette.fixedTextLeft : palette.textLeft;
    // Only the left and top are inset; the right and bottom stay at the cell's edges.
    painter.drawText(rect.adjusted(left, palette.textTop, 0, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     ScheduleCellText(state.column, cell, palette));
    painter.restore();
}

}  // namespace kavro
