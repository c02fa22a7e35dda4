#pragma once
// Paints a schedule grid view by the shared schedule grid palette: the model's column c is the
// schedule's column c and its row r the schedule's row r + 1 (the header is row 0), as the grid
// models of the suite give them. Used by the editor's sgTab, its real schedule view and the
// playout's channel grids.
//
// Main thread only.

#include "common/schedulegridpalette.h"

#include <QStyledItemDelegate>

#include <functional>

class QTableView;

namespace kavro {

class ScheduleGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `fixedFirstColumn`: column 0 (the row numbers) is drawn as a title cell, as the editor does.
    ScheduleGridDelegate(const ScheduleGridPalette& palette, bool fixedFirstColumn,
                         QObject* parent = nullptr);

    void setGridPalette(const ScheduleGridPalette& palette) { m_palette = palette; }
    const ScheduleGridPalette& gridPalette() const { return m_palette; }
    // In row-select mode the current cell is not set apart from its row.
    void setRowSelectMode(bool on) { m_rowSelect = on; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The input mask (Qt's form) of a typed cell; unset or empty: none.
    std::function<QString(const QModelIndex& index)> editMask;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    ScheduleGridPalette m_palette;
    bool m_fixedFirstColumn;
    bool m_rowSelect = false;
};

// Gives the view a ScheduleGridDelegate (replacing one it has) with the palette, the header in
// the palette's title colours and the empty area in the odd-row colour; returns the delegate.
ScheduleGridDelegate* ApplyScheduleGridLook(QTableView* view, const ScheduleGridPalette& palette,
                                            bool fixedFirstColumn);

// The height of a sample of grid text in the font, fallback fonts included.
int ScheduleGridTextHeight(const QFont& font);
// The grid font: the rows as high as its text plus 6 pixels, column 0 as wide as " 序号" plus 6.
void ApplyScheduleGridFont(QTableView* view, const QFont& font);

}  // namespace kavro
