/*
 * Draws each cell of a schedule grid view through PaintScheduleCell with the delegate's palette,
 * and gives line editors an optional input mask. It also styles and sizes a QTableView for the
 * schedule look. ApplyScheduleGridLook installs the delegate and the header and background
 * colours. ApplyScheduleGridFont sets the font, the row height and the first column's width
 * derived from that font.
 */
#include "common/windows/schedulegriddelegate.h"

#include "common/scheduletypes.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include <algorithm>

namespace kavro {

ScheduleGridDelegate::ScheduleGridDelegate(const ScheduleGridPalette& palette,
                                           bool fixedFirstColumn, QObject* parent)
    : QStyledItemDelegate(parent), m_palette(palette), m_fixedFirstColumn(fixedFirstColumn) {}

void ScheduleGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    ScheduleCellState state;
    state.column = index.column();
    // Model row 0 is schedule row 1, because the schedule's header takes row 0.
    state.gridRow = index.row() + 1;
    state.selected = option.state & QStyle::State_Selected;
    // In row-select mode focus is never drawn, so the current cell looks like the rest of its
    // selected row.
    state.current = !m_rowSelect && (option.state & QStyle::State_HasFocus);
    state.fixed = m_fixedFirstColumn && index.column() == kColSerial;
    // A cell's look depends on its row's type, read from the type column of the same row whichever
    // column is being painted.
    const QString type = index.siblingAtColumn(kColType).data(Qt::DisplayRole).toString();
    // Save and restore keep this cell's font and pen changes from carrying over into the painting
    // of the next cell.
    painter->save();
    painter->setFont(option.font);
    PaintScheduleCell(*painter, option.rect, state, type, index.data(Qt::DisplayRole).toString(),
                      m_palette);
    painter->restore();
}

QWidget* ScheduleGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line editors take a mask; any other editor, or an unset editMask, leaves the default
    // editor unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && editMask) {
        const QString mask = editMask(index);
        if (!mask.isEmpty())
            line->setInputMask(mask);
    }
    return editor;
}

ScheduleGridDelegate* ApplyScheduleGridLook(QTableView* view, const ScheduleGridPalette& palette,
                                            bool fixedFirstColumn) {
    // The old delegate is looked up before the replacement and deleted later rather than at once,
    // as it may still be in use during the current event.
    auto* old = qobject_cast<ScheduleGridDelegate*>(view->itemDelegate());
    auto* delegate = new ScheduleGridDelegate(palette, fixedFirstColumn, view);
    view->setItemDelegate(delegate);
    if (old)
        old->deleteLater();
    view->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; }")
            .arg(palette.head.name(), palette.headText.name()));
    QPalette pal = view->palette();
    pal.setColor(QPalette::Base, palette.row);
    view->setPalette(pal);
    view->viewport()->update();
    return delegate;
}

int ScheduleGridTextHeight(const QFont& font) {
    // Chinese text is drawn in a fallback font when the face lacks it, often a taller one.
    const QFontMetrics metrics(font);
    return std::max(metrics.height(), metrics.boundingRect(QStringLiteral("序号Yg")).height());
}

void ApplyScheduleGridFont(QTableView* view, const QFont& font) {
    view->setFont(font);
    view->horizontalHeader()->setFont(font);
    const QFontMetrics metrics(font);
    // A minimum section size of 1 lets the row height set below apply even when a small font asks
    // for less than the default minimum.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setDefaultSectionSize(ScheduleGridTextHeight(font) + 6);
    view->setColumnWidth(kColSerial, metrics.horizontalAdvance(QStringLiteral(" 序号")) + 6);
}

}  // namespace kavro
