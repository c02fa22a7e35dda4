#pragma once
// The level meters and the wave view of the selected channel's air, painted from a TAnalysis.
//
// Main thread.

#include "playout/tanalysis.h"

#include <QWidget>

namespace kavro {

// One level meter: 8 raised to the level, 1 (silence) .. 8 (full scale).
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget* parent = nullptr);
    void setLevel(double level);  // 0..1
    double value() const { return m_value; }
    QSize sizeHint() const override { return {14, 80}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_value = 1.0;
};

// The waveform of one analysed channel: a line per point from its lowest to its highest sample.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    WaveformView(int channel, QWidget* parent = nullptr);
    void showAnalysis(const TAnalysis& analysis);
    QSize sizeHint() const override { return {TAnalysis::kMaxPoints / 2, 64}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_channel;
    int m_points = 0;
    std::array<std::uint8_t, TAnalysis::kMaxPoints> m_max{};
    std::array<std::uint8_t, TAnalysis::kMaxPoints> m_min{};
};

}  // namespace kavro
