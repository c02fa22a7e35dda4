/*
 * Shows the play history in a read-only table view with single whole-row selection, painted cell
 * by cell by a delegate in fixed dark colours. The delegate asks the view for the current grid row
 * and for its text colour. The highlight therefore follows currentIndex, not Qt's own selection
 * drawing. refresh() re-syncs the model, then makes the last record current and scrolls to it.
 */
#include "playout/windows/historyview.h"

#include "common/fonttext.h"
#include "playout/windows/gridtablemodel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace kavro {

QColor HistoryRowColor(int gridRow, bool selected) {
    static const QColor kOdd(12, 12, 12);
    if (selected)
        return QColor(32, 32, 180);
    // Grid rows 1, 3, 5 get the base colour and even rows a 1.1 shade of it; the same base colour
    // also fills the viewport below the last row.
    return gridRow % 2 == 1 ? kOdd : ShadeColor(kOdd, 1.1);
}

namespace {

class HistoryDelegate : public QStyledItemDelegate {
public:
    explicit HistoryDelegate(HistoryView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Model row 0 is grid row 1, the numbering selectedGridRow also uses.
        const int gridRow = index.row() + 1;
        const bool selected = gridRow == m_view->selectedGridRow();
        p->save();
        p->fillRect(option.rect, HistoryRowColor(gridRow, selected));
        p->setPen(m_view->textColor());
        p->setFont(option.font);
        const QRect text = option.rect.adjusted(3, 3, 0, 0);
        // Text is not elided, so clipping keeps a long entry from spilling into the next cell.
        p->setClipRect(option.rect);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
    }

private:
    HistoryView* m_view;
};

}  // namespace

HistoryView::HistoryView(const GridTable* table, QWidget* parent)
    : QTableView(parent), m_model(new GridTableModel(table, this)) {
    setObjectName(QStringLiteral("sgHis"));
    setModel(m_model);
    setItemDelegate(new HistoryDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(17);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; }")
            .arg(kHistoryHeadColor.name(), kHistoryHeadTextColor.name()));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, HistoryRowColor(1, false));
    setPalette(pal);
}

void HistoryView::setTextColor(const QColor& c) {
    m_textColor = c;
    viewport()->update();
}

int HistoryView::selectedGridRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void HistoryView::refresh() {
    m_model->refresh();
    const int rows = m_model->rowCount();
    // An empty history leaves the current row and scroll position untouched.
    if (rows <= 0)
        return;
    selectRow(rows - 1);
    setCurrentIndex(m_model->index(rows - 1, 0));
    scrollToBottom();
}

}  // namespace kavro
