#include "audio/peakscan.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavro {

float PeakMagnitude(const float* s, std::size_t n, float peak) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // maxps(a, b) is `a > b ? a : b` lane by lane, the same choice std::max(b, a) makes;
        // four accumulators keep the max's latency off the critical path.
        const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 m0 = _mm_set1_ps(peak), m1 = m0, m2 = m0, m3 = m0;
        for (; i + 16 <= n; i += 16) {
            m0 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(s + i), mask), m0);
            m1 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(s + i + 4), mask), m1);
            m2 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(s + i + 8), mask), m2);
            m3 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(s + i + 12), mask), m3);
        }
        const __m128 m = _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, m);
        peak = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
    }
#endif
    for (; i < n; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

namespace {

bool loudFrame(const float* s, int channels, float threshold) {
    for (int c = 0; c < channels; ++c)
        if (std::fabs(s[c]) >= threshold)
            return true;
    return false;
}

// Frames looked at per block: a block whose peak stays below the threshold is passed over
// whole, so only the block that holds the boundary is searched frame by frame.
constexpr int kBlockFrames = 64;

}  // namespace

LoudSpan FindLoudSpan(const float* samples, int frames, int channels, float threshold) {
    LoudSpan span;
    if (frames <= 0 || channels <= 0)
        return span;
    const std::size_t ch = std::size_t(channels);
    auto frame = [&](int f) { return samples + std::size_t(f) * ch; };
    // A block's peak reaching the threshold does not yet mean a loud frame: with a threshold
    // of 0 or below, a block of NaNs has peak 0. The search within the block decides.
    for (int b = 0; b < frames && span.first < 0; b += kBlockFrames) {
        const int end = std::min(frames, b + kBlockFrames);
        if (PeakMagnitude(frame(b), std::size_t(end - b) * ch) < threshold)
            continue;
        for (int f = b; f < end; ++f)
            if (loudFrame(frame(f), channels, threshold)) {
                span.first = f;
                break;
            }
    }
    if (span.first < 0)
        return span;
    // The block that reaches back to the first loud frame finds that frame at the latest.
    for (int e = frames; e > span.first && span.last < 0; e -= kBlockFrames) {
        const int b = std::max(span.first, e - kBlockFrames);
        if (PeakMagnitude(frame(b), std::size_t(e - b) * ch) < threshold)
            continue;
        for (int f = e - 1; f >= b; --f)
            if (loudFrame(frame(f), channels, threshold)) {
                span.last = f;
                break;
            }
    }
    return span;
}

}  // namespace kavro
