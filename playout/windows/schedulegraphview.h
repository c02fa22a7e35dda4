#pragma once
// The graphic schedule view: the entries of one channel as bars on a time axis that runs from the
// earliest estimated start to the latest estimated end plus five minutes. Main thread only.

#include "common/gridtable.h"

#include <QWidget>

namespace kavro {

// The axis of a schedule in seconds: smallest estimated start (column 8) to the largest estimated
// start plus length (column 4), plus 300 seconds. {0, 300} for a schedule without times.
struct ScheduleAxis {
    int start = 0;
    int end = 300;
};
ScheduleAxis ScheduleGraphAxis(const GridTable& schedule);

class ScheduleGraphView : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleGraphView(QWidget* parent = nullptr);
    void setSchedule(const GridTable* schedule, int channel);
    int channel() const { return m_channel; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const GridTable* m_schedule = nullptr;
    int m_channel = 0;
};

}  // namespace kavro
