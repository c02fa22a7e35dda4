#pragma once
// The play chart of a checked schedule ("查看播出图示"): a small read-only window with three
// strips on one time scale (five seconds a pixel): the five-minute time cells, the bars of the
// main programmes, and the relays and inserts. Each strip hides on a double-click; the window
// only draws what BuildPlayChart gives it, so the chart can never change the schedule.
// Main thread only.

#include "editor/schedulecheck.h"

#include <QDialog>

class QScrollArea;

namespace kavro {

// One strip of the chart: bars from `origin` on, five seconds a pixel, labels in white.
class PlayChartStrip : public QWidget {
    Q_OBJECT
public:
    PlayChartStrip(unsigned background, int lines, QWidget* parent = nullptr);

    void setBars(const QList<PlayChartBar>& bars, qint64 origin, qint64 end);
    const QList<PlayChartBar>& bars() const { return m_bars; }
    // The x of a time of day on this strip.
    int xOf(qint64 seconds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    unsigned m_background;
    int m_lines;
    QList<PlayChartBar> m_bars;
    qint64 m_origin = 0;
};

class TFrmTimePlan : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTimePlan(QWidget* parent = nullptr);

    // Redraws from the grid's estimated start and end times.
    void showChart(const GridTable& grid);
    const PlayChart& chart() const { return m_chart; }

private:
    PlayChart m_chart;
    QScrollArea* ScrollBox1 = nullptr;
    PlayChartStrip* imgTime = nullptr;
    PlayChartStrip* imgMain = nullptr;
    PlayChartStrip* imgInsert = nullptr;
};

}  // namespace kavro
