/*
 * Turns two gestures on the schedule table into signals with 1-based grid data rows, and leaves
 * every data change to the listener. One gesture is local files dropped onto the viewport; the
 * other is a row dragged by its header. headerMoved undoes the header move at once, guarded by
 * m_undoingMove, so the view keeps showing rows in model order.
 */
#include "editor/windows/schedulegridview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace kavro {

ScheduleGridView::ScheduleGridView(QWidget* parent) : QTableView(parent) {
    setAcceptDrops(true);
    // Drops arrive at the viewport, so it must accept them as well as the view.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &ScheduleGridView::headerMoved);
}

void ScheduleGridView::headerMoved(int logical, int oldVisual, int newVisual) {
    if (m_undoingMove)
        return;
    // The table itself moves the row; the header goes back to showing rows in table order.
    m_undoingMove = true;
    // moveSection emits sectionMoved again and re-enters this method; m_undoingMove makes that
    // call return at once.
    verticalHeader()->moveSection(newVisual, oldVisual);
    m_undoingMove = false;
    Q_UNUSED(logical);
    // Visual positions are 0-based. Dragging the first row below the third emits (1, 3).
    emit rowMoved(oldVisual + 1, newVisual + 1);
}

void ScheduleGridView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ScheduleGridView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ScheduleGridView::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drop on a row gives that row. A drop below the rows goes after the last: with 10 view rows
    // it gives 11, and with no model it gives 1.
    const int row = at.isValid() ? at.row() + 1 : (model() ? model()->rowCount() + 1 : 1);
    event->acceptProposedAction();
    emit filesDropped(paths, row);
}

}  // namespace kavro
