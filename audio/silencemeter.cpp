/*
 * Measures silences from the periods a device renders: each period's first and last loud frames
 * end a running silence and start a new one, while gaps between periods and the time before the
 * first period count as silence. finish() closes whatever silence still runs at the end, and
 * close() keeps only silences longer than the minimum, as far as the reserved room allows.
 */
#include "audio/silencemeter.h"

#include "audio/peakscan.h"

#include <algorithm>
#include <cmath>

namespace kavro {

TPeriodObserver::~TPeriodObserver() = default;

// m_silentSince starts at startMs, so the air before the first period counts as silence.
TSilenceMeter::TSilenceMeter(qint64 startMs, qint64 minMs, float threshold, std::size_t capacity)
    : m_minMs(minMs),
      m_threshold(threshold),
      m_silentSince(double(startMs)),
      m_lastEnd(double(startMs)) {
    m_silences.reserve(capacity);
}

void TSilenceMeter::close(double endMs) {
    const qint64 start = qint64(std::llround(m_silentSince));
    const qint64 length = qint64(std::llround(endMs)) - start;
    m_silentSince = -1;
    // Only silences strictly longer than minMs are kept: with minMs 2000, a 2000 ms silence is
    // discarded.
    if (length <= m_minMs)
        return;
    // Pushing only within the capacity reserved in the constructor keeps the audio thread from
    // allocating; the rest are only counted.
    if (m_silences.size() < m_silences.capacity())
        m_silences.push_back({start, length});
    else
        ++m_dropped;
}

void TSilenceMeter::period(const float* samples, int frames, int channels, int rate,
                           qint64 clockMs) {
    if (frames <= 0 || channels <= 0 || rate <= 0)
        return;
    const double start = double(clockMs);
    // A device that was closed between its periods left the air silent meanwhile.
    if (start > m_lastEnd + 0.5 && m_silentSince < 0)
        m_silentSince = m_lastEnd;
    const LoudSpan loud = FindLoudSpan(samples, frames, channels, m_threshold);
    const int firstLoud = loud.first, lastLoud = loud.last;
    const double msPerFrame = 1000.0 / rate;
    if (firstLoud >= 0) {
        if (m_silentSince >= 0)
            close(start + firstLoud * msPerFrame);
        // A new silence starts after the last loud frame unless that frame ends the period: at
        // 48000 Hz from clock 1000 with last loud frame 299, it starts at 1000 + 300 × 0.0208 =
        // 1006.25 ms.
        if (lastLoud + 1 < frames)
            m_silentSince = start + (lastLoud + 1) * msPerFrame;
    } else if (m_silentSince < 0) {
        m_silentSince = start;
    }
    m_lastEnd = start + frames * msPerFrame;
}

std::vector<TSilenceMeter::Silence> TSilenceMeter::finish(qint64 endMs) {
    if (m_silentSince < 0 && double(endMs) > m_lastEnd + 0.5)
        m_silentSince = m_lastEnd;
    if (m_silentSince >= 0)
        close(double(endMs));
    return m_silences;
}

}  // namespace kavro
