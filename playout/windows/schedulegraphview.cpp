/*
 * Finds a schedule's time span and paints each row that has an estimated start as a bar placed
 * along that span. The axis is recomputed from the table on every paint, so a repaint is enough to
 * pick up edited rows. The channel number passed to setSchedule is only stored and returned, and
 * paintEvent does not use it.
 */
#include "playout/windows/schedulegraphview.h"

#include "common/timetext.h"
#include "playout/tchannel.h"

#include <QPainter>

#include <algorithm>
#include <climits>

namespace kavro {

ScheduleAxis ScheduleGraphAxis(const GridTable& g) {
    int lo = INT_MAX;
    int hi = INT_MIN;
    // Row 0 is skipped. Rows with a blank estimated start add nothing to either end, so a schedule
    // with starts 3600 (length 600) and 7200 (length 1800) yields {3600, 9300}.
    for (int r = 1; r < g.rowCount(); ++r) {
        const QString est = g.cell(kColEstStart, r).trimmed();
        if (est.isEmpty())
            continue;
        const int s = static_cast<int>(TimeToSeconds(est));
        lo = std::min(lo, s);
        hi = std::max(hi, s + static_cast<int>(TimeToSeconds(g.cell(kColLength, r))));
    }
    // lo is still at its INT_MAX starting value only when no row had a start, which gives the
    // default {0, 300}.
    if (lo == INT_MAX)
        return {};
    return {lo, hi + 300};
}

ScheduleGraphView::ScheduleGraphView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet13View"));
    setMinimumHeight(120);
}

void ScheduleGraphView::setSchedule(const GridTable* schedule, int channel) {
    m_schedule = schedule;
    m_channel = channel;
    update();
}

void ScheduleGraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 12, 12));
    if (!m_schedule)
        return;
    const ScheduleAxis axis = ScheduleGraphAxis(*m_schedule);
    // The span is held to at least 1 so the divisions below never divide by zero, and it is a
    // double so the fraction is not truncated before scaling.
    const double span = std::max(1, axis.end - axis.start);
    const int w = width() - 20;
    p.setFont(QFont(QStringLiteral("宋体"), 9));
    int lane = 0;
    for (int r = 1; r < m_schedule->rowCount(); ++r) {
        const QString est = m_schedule->cell(kColEstStart, r).trimmed();
        if (est.isEmpty())
            continue;
        const int s = static_cast<int>(TimeToSeconds(est));
        const int len = static_cast<int>(TimeToSeconds(m_schedule->cell(kColLength, r)));
        // A 10 px margin is kept on each side. With axis {3600, 9300}, width 580 (w = 560) and s =
        // 7200, x = 10 + 3600 / 5700 * 560 ≈ 363.
        const int x = 10 + static_cast<int>((s - axis.start) / span * w);
        // Zero-length entries still get a 2 px bar.
        const int bw = std::max(2, static_cast<int>(len / span * w));
        // Only drawn rows advance the lane, so bars cycle through four rows 26 px apart and
        // neighbouring entries do not cover each other's labels.
        const int y = 24 + (lane++ % 4) * 26;
        const bool timed = m_schedule->cell(kColType, r).contains(QStringLiteral("定时"));
        p.fillRect(x, y, bw, 22, timed ? QColor(180, 60, 40) : QColor(40, 100, 180));
        p.setPen(Qt::white);
        // The label box is at least 60 px wide, so a short bar still shows its row number and
        // start time.
        p.drawText(QRect(x + 2, y, std::max(bw, 60), 22), Qt::AlignVCenter,
                   QString::number(r) + QLatin1Char(' ') + est);
    }
    p.setPen(QColor(164, 164, 16));
    p.drawText(10, 16, SecondsToTime(axis.start) + QStringLiteral(" — ") + SecondsToTime(axis.end));
}

}  // namespace kavro
