#pragma once
// The history view sgHis: the day's play history (PlayHistory::view()) in six columns, drawn in
// the playout window's dark colours: header RGB(32,32,32) with text RGB(164,164,16), the selected
// row RGB(32,32,180), odd rows RGB(12,12,12), even rows that shaded by 1.1, text in the colour
// scheme's text colour, 3 pixels in from the left and top of each cell. It follows the history:
// a reload shows the new day, a record is selected and scrolled to.
//
// Main thread only.

#include "common/gridtable.h"

#include <QColor>
#include <QTableView>

namespace kavro {

class GridTableModel;

// The background of a data row of the grid (row 1 is the first record).
QColor HistoryRowColor(int gridRow, bool selected);
inline const QColor kHistoryHeadColor{32, 32, 32};
inline const QColor kHistoryHeadTextColor{164, 164, 16};

class HistoryView : public QTableView {
    Q_OBJECT
public:
    explicit HistoryView(const GridTable* table, QWidget* parent = nullptr);

    // The colour scheme's text colour (plFontColor).
    void setTextColor(const QColor& c);
    QColor textColor() const { return m_textColor; }

    // The table changed whole (load) or gained a record: show it and select the last row.
    void refresh();
    // The grid row (1..) the view has selected, 0 for none.
    int selectedGridRow() const;

private:
    GridTableModel* m_model;
    QColor m_textColor{Qt::white};
};

}  // namespace kavro
