#pragma once
// Paints the playout's device table in the schedule grids' background scheme, with the state
// word "禁用" in red so a switched-off channel stands out.
//
// Main thread only.

#include "common/schedulegridpalette.h"

#include <QStyledItemDelegate>

namespace kavro {

class DeviceTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DeviceTableDelegate(QObject* parent = nullptr);

    // The text colour of a device table cell (row counted from 1).
    static QColor TextColour(int column, const QString& cell, bool selected);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    ScheduleGridPalette m_palette = ScheduleGridPalette::Playout();
};

}  // namespace kavro
