/*
 * Paints each device table cell by hand. It fills the playout palette's row background, then draws
 * single-line text at the palette's offsets in the colour chosen by TextColour.
 */
#include "playout/windows/devicetabledelegate.h"

#include "playout/devicetable.h"

#include <QPainter>

namespace kavro {

DeviceTableDelegate::DeviceTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor DeviceTableDelegate::TextColour(int column, const QString& cell, bool selected) {
    // The disabled state word takes this colour even on a selected row. Trimming lets padded cells
    // match.
    if (column == kDevColState && cell.trimmed() == kStateDisabled)
        return kDisabledStateColour;
    const ScheduleGridPalette p = ScheduleGridPalette::Playout();
    return selected ? p.selectedText : p.typeColour(TypeColour::DSQDSB);
}

void DeviceTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QString cell = index.data(Qt::DisplayRole).toString();
    painter->save();
    // The palette counts rows from 1, hence row() + 1.
    painter->fillRect(option.rect, m_palette.rowBackground(index.row() + 1, selected));
    // Clipping keeps long text inside its own cell.
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(TextColour(index.column(), cell, selected));
    painter->drawText(option.rect.adjusted(m_palette.textLeft, m_palette.textTop, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cell);
    painter->restore();
}

}  // namespace kavro
