/*
 * Draws a PlayChart from BuildPlayChart as three fixed-size strips stacked in a scroll area. Each
 * strip maps a time to x as (seconds - origin) / PlayChart::kSecondsPerPixel. showChart gives all
 * three strips the same origin and end, so they line up. A double-click hides a strip; the next
 * showChart shows it again.
 */
#include "editor/panels/tfrmtimeplan.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavro {

namespace {

// A strip is this many pixels tall per text line, so the four-line insert strip is 72 pixels tall.
constexpr int kLineHeight = 18;

// Unpacks 0xRRGGBB. For example, 0x00C0C0 gives (0, 192, 192).
QColor rgbColor(unsigned rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void named(QWidget* w, const QString& n) {
    w->setObjectName(n);
    w->setAccessibleName(n);
}

}  // namespace

PlayChartStrip::PlayChartStrip(unsigned background, int lines, QWidget* parent)
    : QWidget(parent), m_background(background), m_lines(lines) {
    setFixedHeight(kLineHeight * lines);
}

int PlayChartStrip::xOf(qint64 seconds) const {
    // Integer division truncates. At 5 seconds a pixel, a time 3600 s after the origin lands at x
    // 720; times before the origin give negative x.
    return static_cast<int>((seconds - m_origin) / PlayChart::kSecondsPerPixel);
}

void PlayChartStrip::setBars(const QList<PlayChartBar>& bars, qint64 origin, qint64 end) {
    m_bars = bars;
    m_origin = origin;
    // The width ends at the chart's end, with a minimum of 1 pixel so an empty chart still has a
    // width. The fixed width is what makes the scroll area scroll.
    setFixedWidth(std::max(1, xOf(end)));
    update();
}

void PlayChartStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), rgbColor(m_background));
    for (const PlayChartBar& b : m_bars) {
        // On multi-line strips, textLine picks the row. For example, textLine 5 on four lines
        // gives row 1, with top 18.
        const int top = (m_lines > 1 ? b.textLine % m_lines : 0) * kLineHeight;
        // A bar shorter than a pixel still shows.
        const QRect r(xOf(b.start), top, std::max(1, xOf(b.end) - xOf(b.start)),
                      m_lines > 1 && b.end - b.start <= 10 ? kLineHeight : height());
        p.fillRect(r, rgbColor(b.rgb));
        p.setPen(Qt::white);
        // TextDontClip lets a label run past a bar narrower than its text.
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                   b.label);
    }
}

void PlayChartStrip::mouseDoubleClickEvent(QMouseEvent*) {
    // Only showChart shows the strip again.
    hide();
}

TFrmTimePlan::TFrmTimePlan(QWidget* parent) : QDialog(parent) {
    named(this, QStringLiteral("frmTimePlan"));
    setWindowTitle(QStringLiteral("节目播出图示"));
    setModal(false);
    resize(900, 160);
    auto* layout = new QVBoxLayout(this);
    ScrollBox1 = new QScrollArea(this);
    named(ScrollBox1, QStringLiteral("ScrollBox1"));
    auto* strips = new QWidget(ScrollBox1);
    auto* column = new QVBoxLayout(strips);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    imgMain = new PlayChartStrip(0x000000, 1, strips);
    named(imgMain, QStringLiteral("imgMain"));
    imgMain->setToolTip(QStringLiteral("正常播出节目。鼠标双击关闭！"));
    imgTime = new PlayChartStrip(PlayChart::kTimeStripBackground, 1, strips);
    named(imgTime, QStringLiteral("imgTime"));
    imgTime->setToolTip(QStringLiteral("时间。鼠标双击关闭！"));
    // The relay insert marks take one of four text lines in turn so their labels never overlap.
    imgInsert = new PlayChartStrip(0x000000, 4, strips);
    named(imgInsert, QStringLiteral("imgInsert"));
    imgInsert->setToolTip(QStringLiteral("各类插播节目。鼠标双击关闭！"));
    // Top-to-bottom order is time, main, insert, regardless of the order in which the strips were
    // created.
    for (QWidget* w : {static_cast<QWidget*>(imgTime), static_cast<QWidget*>(imgMain),
                       static_cast<QWidget*>(imgInsert)})
        column->addWidget(w, 0, Qt::AlignLeft);
    column->addStretch(1);
    ScrollBox1->setWidget(strips);
    // The strips keep their fixed widths, so a long day scrolls horizontally instead of being
    // squeezed.
    ScrollBox1->setWidgetResizable(false);
    layout->addWidget(ScrollBox1);
}

void TFrmTimePlan::showChart(const GridTable& grid) {
    m_chart = BuildPlayChart(grid);
    // With no time cells, origin and end are both 0 and every strip is 1 pixel wide.
    const qint64 origin = m_chart.timeCells.isEmpty() ? 0 : m_chart.timeCells.first().start;
    const qint64 end =
        m_chart.timeCells.isEmpty() ? 0 : std::max(m_chart.rangeEnd, m_chart.timeCells.last().end);
    QList<PlayChartBar> inserts = m_chart.insertBars;
    // Insert bars and relay insert marks share the four-line strip.
    inserts += m_chart.relayInsertMarks;
    imgTime->setBars(m_chart.timeCells, origin, end);
    imgMain->setBars(m_chart.mainBars, origin, end);
    imgInsert->setBars(inserts, origin, end);
    for (PlayChartStrip* s : {imgTime, imgMain, imgInsert})
        s->show();
    // Without this, the container would keep its old size and the scroll range would not follow
    // the new widths.
    ScrollBox1->widget()->adjustSize();
}

}  // namespace kavro
