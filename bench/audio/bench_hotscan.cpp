// The per-sample scans a rehearsal runs for every period it mixes, each timed against the
// sample-by-sample loop it replaced (kept here as the reference) in the same run, on the same
// audio; the two must give the same bits or the benchmark fails.
//   hotscan_<path>_old_ns_per_frame / hotscan_<path>_new_ns_per_frame: best of several runs
//   deadair_peak: the dead-air watch's look at the newest 100 ms (4410 frames) of the tap
//   silence_sound / silence_quiet: the silence meter's look at a 10 ms stereo period
//   tap_write: the mixer writing a 1024-frame stereo block into the level tap
//   voice_mix: a 16-bit stereo voice at a steady gain mixed into a 1024-frame stereo block

#include "audio/mixbus.h"
#include "audio/peakscan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace kavro;

namespace {

constexpr int kRate = 44100;
volatile float g_sink;

// Nanoseconds per frame of the fastest of several runs of `reps` calls of f over `frames`.
template <typename F>
double nsPerFrame(int reps, int frames, F&& f) {
    double best = 1e30;
    for (int run = 0; run < 7; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r)
            f();
        const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count() / (double(reps) * frames));
    }
    return best;
}

void print(const char* path, double oldNs, double newNs) {
    std::printf("hotscan_%s_old_ns_per_frame: %.3f\n", path, oldNs);
    std::printf("hotscan_%s_new_ns_per_frame: %.3f\n", path, newNs);
}

bool same(const void* a, const void* b, std::size_t bytes, const char* what) {
    if (std::memcmp(a, b, bytes) == 0)
        return true;
    std::fprintf(stderr, "%s: the new scan differs from the reference\n", what);
    return false;
}

// The tap as it was written: one frame at a time, a modulo per frame.
struct OldTap {
    std::array<std::atomic<float>, std::size_t(TLevelTap::kFrames) * 2> samples{};
    std::atomic<std::uint64_t> written{0};
    void write(const float* frames, int count, int channels) {
        const std::uint64_t start = written.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            const std::size_t slot =
                std::size_t((start + std::uint64_t(i)) % TLevelTap::kFrames) * 2;
            const float left = frames[std::size_t(i) * channels];
            const float right = channels > 1 ? frames[std::size_t(i) * channels + 1] : left;
            samples[slot].store(left, std::memory_order_relaxed);
            samples[slot + 1].store(right, std::memory_order_relaxed);
        }
        written.store(start + std::uint64_t(count), std::memory_order_release);
    }
};

// The silence meter's look at a period as it was: the peak of every sample, then the search.
std::pair<int, int> oldLoudSpan(const float* samples, int frames, int channels, float threshold) {
    const std::size_t count = std::size_t(frames) * std::size_t(channels);
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    auto loud = [&](int f) {
        const float* s = samples + std::size_t(f) * std::size_t(channels);
        for (int c = 0; c < channels; ++c)
            if (std::fabs(s[c]) >= threshold)
                return true;
        return false;
    };
    int firstLoud = -1, lastLoud = -1;
    if (peak >= threshold) {
        firstLoud = 0;
        while (!loud(firstLoud))
            ++firstLoud;
        lastLoud = frames - 1;
        while (!loud(lastLoud))
            --lastLoud;
    }
    return {firstLoud, lastLoud};
}

// A 16-bit stereo voice's pull and mix as they were, at a steady gain.
struct OldVoice {
    std::vector<std::uint8_t> ring;
    std::uint64_t read = 0;
    std::vector<float> in = std::vector<float>(2 * TChannelVoice::kMaxFrames);
    float curLeft = 0, curRight = 0;
    void mix(float* out, int frames, float gl, float gr) {
        const std::uint32_t size = std::uint32_t(ring.size());
        std::uint32_t pos = std::uint32_t(read % size);
        for (int done = 0; done < frames;) {
            const int run = std::min<int>(frames - done, int((size - pos) / 4));
            const std::uint8_t* src = ring.data() + pos;
            float* d = in.data() + std::size_t(done) * 2;
            for (int i = 0; i < run * 2; ++i) {
                std::int16_t v;
                std::memcpy(&v, src + 2 * i, 2);
                d[i] = float(v) * (1.0f / 32768.0f);
            }
            done += run;
            pos = (pos + std::uint32_t(run) * 4) % size;
        }
        read += std::uint64_t(frames) * 4;
        const float stepL = (gl - curLeft) / float(frames);
        const float stepR = (gr - curRight) / float(frames);
        float l = curLeft, r = curRight;
        for (int i = 0; i < frames; ++i) {
            l += stepL;
            r += stepR;
            out[2 * i] += in[2 * std::size_t(i)] * l;
            out[2 * i + 1] += in[2 * std::size_t(i) + 1] * r;
        }
        curLeft = gl;
        curRight = gr;
    }
};

}  // namespace

int main() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    constexpr int kBlock = TChannelVoice::kMaxFrames;
    std::vector<float> block(2 * kBlock);
    for (float& x : block)
        x = noise(rng);
    bool ok = true;

    {  // The dead-air watch's 100 ms look.
        constexpr int kWindow = kRate / 10;
        TLevelTap tap;
        for (int i = 0; i < 11; ++i)  // past the ring's end
            tap.write(block.data(), kBlock, 2);
        std::vector<float> copy(std::size_t(TLevelTap::kFrames) * 2);
        auto oldPeak = [&] {
            int channels = 2;
            const int got = tap.read(copy.data(), kWindow, &channels);
            float peak = 0;
            for (int i = 0; i < got * 2; ++i)
                peak = std::max(peak, std::fabs(copy[std::size_t(i)]));
            return peak;
        };
        const float a = oldPeak(), b = tap.peak(kWindow);
        ok &= same(&a, &b, sizeof a, "deadair_peak");
        print("deadair_peak", nsPerFrame(1600, kWindow, [&] { g_sink = oldPeak(); }),
              nsPerFrame(1600, kWindow, [&] { g_sink = tap.peak(kWindow); }));
    }

    for (const bool quiet : {false, true}) {  // the silence meter's 10 ms period
        constexpr int kPeriod = kRate / 100;
        std::vector<float> period(block.begin(), block.begin() + 2 * kPeriod);
        if (quiet)
            for (float& x : period)
                x *= 0.001f;
        const auto a = oldLoudSpan(period.data(), kPeriod, 2, 0.001f);
        const LoudSpan b = FindLoudSpan(period.data(), kPeriod, 2, 0.001f);
        ok &= a.first == b.first && a.second == b.last;
        if (a.first != b.first || a.second != b.last)
            std::fprintf(stderr, "silence: the new scan differs from the reference\n");
        const char* path = quiet ? "silence_quiet" : "silence_sound";
        print(path,
              nsPerFrame(
                  4000, kPeriod,
                  [&] { g_sink = float(oldLoudSpan(period.data(), kPeriod, 2, 0.001f).second); }),
              nsPerFrame(16000, kPeriod, [&] {
                  g_sink = float(FindLoudSpan(period.data(), kPeriod, 2, 0.001f).last);
              }));
    }

    {  // The tap's write of one mixed block.
        OldTap before;
        TLevelTap after;
        const int n = kBlock - 3;  // the blocks come to cross the ring's end
        for (int i = 0; i < 9; ++i) {
            before.write(block.data(), n, 2);
            after.write(block.data(), n, 2);
        }
        std::vector<float> a(std::size_t(TLevelTap::kFrames) * 2);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = before.samples[(std::size_t(before.written) * 2 + i) % a.size()];
        std::vector<float> b(a.size());
        int channels = 0;
        after.read(b.data(), TLevelTap::kFrames, &channels);
        ok &= same(a.data(), b.data(), a.size() * sizeof(float), "tap_write");
        print("tap_write", nsPerFrame(8000, n, [&] { before.write(block.data(), n, 2); }),
              nsPerFrame(8000, n, [&] { after.write(block.data(), n, 2); }));
    }

    {  // A voice's mix at a steady gain.
        const TWaveFormat f = PcmFormat(kRate, 2, 16);
        constexpr std::uint32_t kRingBytes = kRate * 4 * 4;
        TChannelVoice voice(f, kRingBytes, kRate);
        for (std::uint32_t i = 0; i < kRingBytes; ++i)
            voice.data()[i] = std::uint8_t(rng());
        voice.publishWrite(std::uint64_t(1) << 62);  // the ring holds sound for ever
        voice.setVolumePan(-600, 0);
        voice.setPlaying(true);
        const float g = gainOfCentibels(-600);
        OldVoice old{std::vector<std::uint8_t>(voice.data(), voice.data() + kRingBytes)};
        old.curLeft = old.curRight = g;
        std::vector<float> a(block), b(block);
        for (int i = 0; i < 3; ++i) {
            old.mix(a.data(), kBlock - 5, g, g);
            voice.mixInto(b.data(), kBlock - 5, 2, kRate);
        }
        ok &= same(a.data(), b.data(), a.size() * sizeof(float), "voice_mix");
        print("voice_mix", nsPerFrame(8000, kBlock, [&] { old.mix(a.data(), kBlock, g, g); }),
              nsPerFrame(8000, kBlock, [&] { voice.mixInto(b.data(), kBlock, 2, kRate); }));
    }
    return ok ? 0 : 1;
}
