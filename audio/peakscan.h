#pragma once
// Scans over runs of float samples for the per-period level checks (dead air, silences on the
// air), cheap enough to run over every sample a rehearsal mixes.
//
// Exactness: the result is bit for bit what a sample-by-sample `peak = std::max(peak, |x|)`
// from the given start gives. Such a max never takes a NaN (the comparison is false, the peak
// stays) and |x| is never -0, so the values it chooses among are ordered without ties of
// different bits and the order of the scan does not matter: the runs are taken several lanes
// at a time.

#include <cstddef>

namespace kavro {

// Largest |x| over n samples and `peak` (which must be >= +0 and not NaN); NaN samples are
// passed over.
float PeakMagnitude(const float* samples, std::size_t n, float peak = 0.0f);

// The first and the last frame of interleaved samples (frames × channels) with a sample whose
// magnitude reaches threshold; both -1 when none does (NaN samples never do).
struct LoudSpan {
    int first = -1;
    int last = -1;
};
LoudSpan FindLoudSpan(const float* samples, int frames, int channels, float threshold);

}  // namespace kavro
