#pragma once
// Silences in what an output device puts on air, measured from the rendered samples period by
// period: a rehearsal reports every stretch longer than a limit, wherever the schedule meant
// sound to be. A device that is closed puts nothing on air, so the time between the periods of
// a device that stopped and started again counts as silence, as does the time before its first
// period.
//
// Thread rules: period() is called on the device's own thread (no lock, no allocation, no
// logging: the list of silences has its room reserved up front); the owner reads the result
// with finish() once every device that used the meter has stopped.

#include <QtGlobal>

#include <vector>

namespace kavro {

// What a virtual device shows each period it renders, on its own thread.
class TPeriodObserver {
public:
    virtual ~TPeriodObserver();
    // samples: frames × channels interleaved floats heard from clockMs (the clock's wall time).
    virtual void period(const float* samples, int frames, int channels, int rate,
                        qint64 clockMs) = 0;
};

class TSilenceMeter final : public TPeriodObserver {
public:
    struct Silence {
        qint64 startMs = 0;  // clock ms since the epoch
        qint64 lengthMs = 0;
    };
    // Samples whose magnitude stays below threshold are silence (default -60 dBFS); silences
    // longer than minMs are kept (at most capacity of them, the rest only counted). Air before
    // startMs is not measured.
    TSilenceMeter(qint64 startMs, qint64 minMs = 2000, float threshold = 0.001f,
                  std::size_t capacity = 65536);

    void period(const float* samples, int frames, int channels, int rate, qint64 clockMs) override;

    // Ends the measurement at endMs (a silence running then ends there) and returns the
    // silences in time order.
    std::vector<Silence> finish(qint64 endMs);
    // Silences that did not fit into the reserved room.
    quint64 dropped() const { return m_dropped; }

private:
    void close(double endMs);

    qint64 m_minMs;
    float m_threshold;
    double m_silentSince;  // < 0 while sound is heard
    double m_lastEnd;      // clock ms where the last period observed ended
    std::vector<Silence> m_silences;
    quint64 m_dropped = 0;
};

}  // namespace kavro
