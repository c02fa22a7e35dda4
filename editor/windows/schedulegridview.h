#pragma once
// The schedule grid's view: takes files and folders dropped from a file manager (reported with
// the data row under the drop point; a drop below the rows gives the row after the last) and
// lets a row be dragged by its number in the row header (reported as a move; the view's own
// order stays that of the table). Main thread only.

#include <QStringList>
#include <QTableView>

namespace kavro {

class ScheduleGridView : public QTableView {
    Q_OBJECT
public:
    explicit ScheduleGridView(QWidget* parent = nullptr);

signals:
    // row: grid data row from 1.
    void filesDropped(const QStringList& paths, int row);
    // from, to: grid data rows from 1.
    void rowMoved(int from, int to);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void headerMoved(int logical, int oldVisual, int newVisual);
    bool m_undoingMove = false;
};

}  // namespace kavro
