/*
 * Paints level meters and per-channel waveforms. The meter maps a 0..1 level to 8 raised to it,
 * 1..8, and fills that share of its height with a green-yellow-red gradient. The waveform copies a
 * TAnalysis's min and max samples per point for its channel and draws one vertical line per point.
 */
#include "playout/windows/levelviews.h"

#include <QPainter>

#include <cmath>

namespace kavro {

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setMinimumSize(10, 40);
    setToolTip(QStringLiteral("音量表"));
}

void LevelMeter::setLevel(double level) {
    const double v = std::pow(8.0, std::clamp(level, 0.0, 1.0));
    // Skips the repaint when the clamped level yields the same value.
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Example: level 0.5 gives a value of about 2.83, so the bar covers (2.83 - 1) / 7, about 26%,
    // of the height.
    const int h = int((m_value - 1.0) / 7.0 * height());
    const QRect bar(0, height() - h, width(), h);
    QLinearGradient g(0, height(), 0, 0);
    g.setColorAt(0.0, Qt::green);
    g.setColorAt(0.7, Qt::yellow);
    g.setColorAt(1.0, Qt::red);
    p.fillRect(bar, g);
}

WaveformView::WaveformView(int channel, QWidget* parent) : QWidget(parent), m_channel(channel) {
    setMinimumSize(80, 64);
    setToolTip(channel == 0 ? QStringLiteral("左声道波形") : QStringLiteral("右声道波形"));
}

void WaveformView::showAnalysis(const TAnalysis& a) {
    // An analysis without this channel leaves zero points, so the view shows only black.
    m_points = a.Channels() > m_channel ? a.Points() : 0;
    for (int i = 0; i < m_points; ++i) {
        m_max[i] = a.Max(m_channel, i);
        m_min[i] = a.Min(m_channel, i);
    }
    update();
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(Qt::white);
    if (m_points <= 0)
        return;
    // The points spread over the width; the 0..255 samples over the height.
    for (int i = 0; i < m_points; ++i) {
        const int x = i * width() / m_points;
        const int top = (255 - m_max[i]) * height() / 256;
        const int bottom = (255 - m_min[i]) * height() / 256;
        p.drawLine(x, top, x, bottom);
    }
}

}  // namespace kavro
