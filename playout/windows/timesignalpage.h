#pragma once
// The time-signal page: the table sgBS (half hour, on, lead) with its buttons "保存",
// "报时全部开启" and "报时全部关闭"; a click in the column 启用 toggles the half hour. The table
// and its rules are TimeSignals'; this page shows it and forwards the clicks.
//
// Main thread only.

#include <QWidget>

class QPushButton;
class QTableView;

namespace kavro {

class GridTableModel;
class TimeSignals;

class TimeSignalPage : public QWidget {
    Q_OBJECT
public:
    explicit TimeSignalPage(TimeSignals& signals_, QWidget* parent = nullptr);

    QTableView* sgBS;
    QPushButton* btnSaveBS;
    QPushButton* btnClockAll;
    QPushButton* btnClockNone;

    void refresh();

private:
    TimeSignals& m_signals;
    GridTableModel* m_model;
};

}  // namespace kavro
