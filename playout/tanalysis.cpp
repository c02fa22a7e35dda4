/*
 * Reduces a short stretch of sound to per-channel peaks and a level for display. Each of the three
 * update entry points brings its source (the mixer's level tap, interleaved floats or PCM regions)
 * into one buffer of left/right float pairs, then calls analyse. analyse clears the previous
 * result and fills it anew, so each update replaces the last one whole. A source with no usable
 * frames still clears, which leaves flat centre lines and zero levels.
 */
#include "playout/tanalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavro {

TAnalysis::TAnalysis(int points, int updateMs)
    : m_points(std::clamp(points, 1, kMaxPoints)), m_updateMs(std::max(updateMs, 1)) {
    // This is room for the tap's largest read as left/right pairs, so Update never has to grow the
    // buffer.
    m_frames.reserve(std::size_t(TLevelTap::kFrames) * 2);
    clear();
}

void TAnalysis::clear() {
    m_level = {};
    // 128 is the centre of the 0..255 scale, so points that no update reaches draw as silence.
    for (auto& c : m_max)
        c.fill(128);
    for (auto& c : m_min)
        c.fill(128);
}

int TAnalysis::FramesPerUpdate(int sampleRate) const {
    // At 44100 Hz and 60 ms this gives 44100 × 60 / 1000 = 2646 frames. The product is taken in 64
    // bits.
    return sampleRate > 0 ? int(std::int64_t(sampleRate) * m_updateMs / 1000) : 0;
}

void TAnalysis::Update(const TLevelTap& tap, int sampleRate) {
    const int want = std::min(FramesPerUpdate(sampleRate), TLevelTap::kFrames);
    m_frames.resize(std::size_t(std::max(want, 0)) * 2);
    int channels = 2;
    const int got = want > 0 ? tap.read(m_frames.data(), want, &channels) : 0;
    analyse(got, channels == 1 ? 1 : 2);
}

void TAnalysis::UpdateFloat(const float* frames, int count, int channels) {
    if (channels < 1 || count < 0) {
        analyse(0, 1);
        return;
    }
    m_frames.resize(std::size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        const float left = frames[std::size_t(i) * channels];
        m_frames[2 * std::size_t(i)] = left;
        m_frames[2 * std::size_t(i) + 1] = channels > 1 ? frames[std::size_t(i) * channels + 1] : 0;
    }
    analyse(count, channels == 1 ? 1 : 2);
}

void TAnalysis::UpdatePcm(const TPlayingData& data, int channels, int bitsPerSample) {
    const int bytesPerSample = bitsPerSample == 8 ? 1 : bitsPerSample == 16 ? 2 : 0;
    if (channels < 1 || bytesPerSample == 0) {
        analyse(0, 1);
        return;
    }
    const std::uint32_t align = std::uint32_t(channels * bytesPerSample);
    const std::uint32_t total = data.length1 + data.length2;
    m_bytes.resize(total);
    if (data.length1)
        std::memcpy(m_bytes.data(), data.data1, data.length1);
    if (data.length2)
        std::memcpy(m_bytes.data() + data.length1, data.data2, data.length2);
    const int frames = int(total / align);
    m_frames.resize(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const std::uint8_t* f = m_bytes.data() + std::size_t(i) * align;
        for (int c = 0; c < 2; ++c) {
            // For a mono source both passes read the one sample, and the second channel is then
            // written as 0.
            const std::uint8_t* s = f + std::min(c, channels - 1) * bytesPerSample;
            float v;
            if (bytesPerSample == 1) {
                // 8-bit PCM is unsigned around 128. 16-bit PCM is signed and is read through
                // memcpy in the host's byte order.
                v = (float(s[0]) - 128.0f) / 128.0f;
            } else {
                std::int16_t x;
                std::memcpy(&x, s, 2);
                v = float(x) / 32768.0f;
            }
            m_frames[2 * std::size_t(i) + std::size_t(c)] = c < channels ? v : 0.0f;
        }
    }
    analyse(frames, channels == 1 ? 1 : 2);
}

void TAnalysis::analyse(int frames, int channels) {
    clear();
    m_channels = channels;
    if (frames <= 0)
        return;
    // 2646 frames over 80 points give 33 frames a point, so the last 6 frames are left out. With
    // fewer frames than points, each point takes one frame and the rest keep the centre value.
    const int perPoint = std::max(1, frames / m_points);
    for (int c = 0; c < channels; ++c) {
        int top = 128, bottom = 128;
        for (int i = 0; i < m_points; ++i) {
            const int from = i * perPoint;
            if (from >= frames)
                break;
            const int to = std::min(frames, from + perPoint);
            int hi = 0, lo = 255;
            for (int f = from; f < to; ++f) {
                const float v = m_frames[2 * std::size_t(f) + std::size_t(c)];
                const int b = std::clamp(int(std::lround(v * 128.0f)) + 128, 0, 255);
                hi = std::max(hi, b);
                lo = std::min(lo, b);
            }
            m_max[c][i] = std::uint8_t(hi);
            m_min[c][i] = std::uint8_t(lo);
            top = std::max(top, hi);
            bottom = std::min(bottom, lo);
        }
        // The level is the square root of the largest swing from centre: a peak byte of 192 gives
        // sqrt(64 / 128), about 0.71.
        m_level[c] = std::sqrt(double(std::max(top - 128, 128 - bottom)) / 128.0);
    }
}

}  // namespace kavro
