#include "audio/mixbus.h"

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>

namespace kavro {

namespace {
// Resampler input per pull: enough for one output chunk at the highest rate ratio.
constexpr int kInFrames = 8192;
// The highest rate a player may be given (a DirectSound buffer accepts up to 200 kHz).
constexpr double kMaxPlayerRate = 200000.0;

#if defined(__clang__)
#define KAVRO_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define KAVRO_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define KAVRO_INDEPENDENT_ITERATIONS
#endif

// Runs body(i) for i in [0, n): in blocks of a fixed size, which the compiler turns into vector
// code without a scalar epilogue, then the rest one by one. body(i) must read nothing that
// another i writes (the source and the destination are different buffers); each i is computed
// on its own, so the results are those of the plain loop.
template <typename Body>
inline void blocked(int n, Body&& body) {
    constexpr int kBlock = 16;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        KAVRO_INDEPENDENT_ITERATIONS
        for (int k = 0; k < kBlock; ++k)
            body(i + k);
    }
    for (; i < n; ++i)
        body(i);
}
}  // namespace

float gainOfCentibels(int cb) {
    if (cb <= -10000)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, double(cb) / 2000.0));
}

std::vector<std::uint32_t> TDurationLog::snapshot() const {
    const std::uint64_t n = m_count.load(std::memory_order_acquire);
    const std::size_t cap = m_values.size();
    if (n <= cap)
        return std::vector<std::uint32_t>(m_values.begin(), m_values.begin() + std::ptrdiff_t(n));
    return m_values;
}

TChannelVoice::TChannelVoice(const TWaveFormat& format, std::uint32_t bufferSize, int deviceRate)
    : m_format(format),
      m_size(bufferSize),
      m_deviceRate(deviceRate),
      m_ring(bufferSize, format.wBitsPerSample == 8 ? 0x80 : 0),
      m_rate(int(format.nSamplesPerSec)),
      m_in(std::size_t(kInFrames) * format.nChannels),
      m_out(std::size_t(kMaxFrames) * format.nChannels) {
    if (m_rate.load() != deviceRate)
        ensureResampler();
}

TChannelVoice::~TChannelVoice() {
    if (soxr* s = m_soxr.load())
        soxr_delete(s);
}

void TChannelVoice::setVolumePan(int volume, int pan) {
    // A positive pan attenuates the left side by its value, a negative one the right side.
    const float g = gainOfCentibels(volume);
    const float left = pan > 0 ? g * gainOfCentibels(-pan) : g;
    const float right = pan < 0 ? g * gainOfCentibels(pan) : g;
    m_gainLeft.store(left, std::memory_order_relaxed);
    m_gainRight.store(right, std::memory_order_relaxed);
}

void TChannelVoice::setRate(int hz) {
    if (hz != deviceRate())
        ensureResampler();
    m_rate.store(hz, std::memory_order_release);
}

void TChannelVoice::setDeviceRate(int hz) {
    if (hz == deviceRate())
        return;
    // The converter's range was sized for the old device rate: build it again for the new one.
    soxr_delete(m_soxr.exchange(nullptr));
    m_useResampler = false;
    m_appliedRate = 0;
    m_deviceRate.store(hz, std::memory_order_release);
    if (rate() != hz)
        ensureResampler();
}

void TChannelVoice::ensureResampler() {
    if (m_soxr.load(std::memory_order_relaxed))
        return;
    const double maxRatio = std::max(kMaxPlayerRate / deviceRate(), 1.0) * 1.01;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    soxr_error_t err = nullptr;
    soxr* s = soxr_create(maxRatio, 1.0, m_format.nChannels, &err, &io, &q, nullptr);
    if (!s || err)
        throw EAbort(QStringLiteral("cannot create the rate converter: %1")
                         .arg(QString::fromUtf8(err ? err : "?")));
    // Run it once on silence here, on the writer's thread, so that it builds its tables and
    // buffers now rather than inside the audio callback.
    // At a ratio of 1 an output frame is the input frame of the same number, so what it took
    // and did not give back is the silence still inside it.
    m_warmUpFramesFed = 0;
    soxr_set_input_fn(s, &TChannelVoice::silenceInput, this, kInFrames);
    soxr_set_io_ratio(s, 1.0, 0);
    const std::size_t warmedUp = soxr_output(s, m_out.data(), kMaxFrames);
    soxr_set_input_fn(s, &TChannelVoice::ringInput, this, kInFrames);
    m_warmUpFramesLeft.store(std::max<std::int64_t>(0, m_warmUpFramesFed - std::int64_t(warmedUp)),
                             std::memory_order_relaxed);
    m_soxr.store(s, std::memory_order_release);
}

void TChannelVoice::resetCursors() {
    m_read = 0;
    m_readTotal.store(0, std::memory_order_release);
    m_writeTotal.store(0, std::memory_order_release);
    m_startFrame.store(kNoFrame, std::memory_order_release);
    m_firstFrame.store(kNoFrame, std::memory_order_release);
    m_underrunThisPass = false;
    if (m_useResampler) {
        // Start the next play with an empty filter rather than the tail of the last one.
        soxr* old = m_soxr.exchange(nullptr);
        soxr_delete(old);
        m_useResampler = false;
        m_appliedRate = 0;
        ensureResampler();
    }
}

std::size_t TChannelVoice::silenceInput(void* state, const void** data, std::size_t requested) {
    auto* self = static_cast<TChannelVoice*>(state);
    const std::size_t n = std::min<std::size_t>(requested, kInFrames);
    std::fill_n(self->m_in.begin(), n * self->m_format.nChannels, 0.0f);
    *data = self->m_in.data();
    self->m_warmUpFramesFed += std::int64_t(n);
    return n;
}

std::size_t TChannelVoice::ringInput(void* state, const void** data, std::size_t requested) {
    auto* self = static_cast<TChannelVoice*>(state);
    const int n = int(std::min<std::size_t>(requested, kInFrames));
    self->pullFrames(self->m_in.data(), n);
    *data = self->m_in.data();
    // Always the full amount: a short ring is played as silence, never as the end of input.
    return std::size_t(n);
}

int TChannelVoice::pullFrames(float* dst, int frames) {
    const std::uint32_t align = m_format.nBlockAlign;
    const std::uint64_t avail = m_writeTotal.load(std::memory_order_acquire) - m_read;
    const int n = int(std::min<std::uint64_t>(avail / align, std::uint64_t(frames)));
    const int ch = m_format.nChannels;
    std::uint32_t pos = std::uint32_t(m_read % m_size);
    int done = 0;
    while (done < n) {
        const int run = std::min<int>(n - done, int((m_size - pos) / align));
        const std::uint8_t* src = m_ring.data() + pos;
        float* d = dst + std::size_t(done) * ch;
        const int samples = run * ch;
        if (m_format.wBitsPerSample == 8)
            blocked(samples, [&](int i) { d[i] = (float(src[i]) - 128.0f) * (1.0f / 128.0f); });
        else
            blocked(samples, [&](int i) {
                std::int16_t v;
                std::memcpy(&v, src + 2 * i, 2);
                d[i] = float(v) * (1.0f / 32768.0f);
            });
        done += run;
        pos = (pos + std::uint32_t(run) * align) % m_size;
    }
    if (n < frames) {
        std::fill(dst + std::size_t(n) * ch, dst + std::size_t(frames) * ch, 0.0f);
        m_underrunThisPass = true;
    }
    m_read += std::uint64_t(n) * align;
    m_readTotal.store(m_read, std::memory_order_release);
    return n;
}

void TChannelVoice::accumulate(float* out, const float* src, int frames, int deviceChannels,
                               float gl, float gr) {
    // Gains glide across the block so that a volume step (a fade moves every 40 ms) does not
    // click.
    const float stepL = (gl - m_curLeft) / float(frames);
    const float stepR = (gr - m_curRight) / float(frames);
    float l = m_curLeft, r = m_curRight;
    const bool srcStereo = m_format.nChannels == 2;
    // A gain that stays (no step) is added to itself as +0 each frame, which leaves it as it
    // is unless it is -0: then it is taken as one constant and the block mixed in runs the
    // compiler can vectorise. A glide keeps its frame-by-frame sum.
    if (stepL == 0.0f && stepR == 0.0f && !std::signbit(l) && !std::signbit(r)) {
        if (deviceChannels == 2 && srcStereo) {
            blocked(frames * 2, [&](int i) { out[i] += src[i] * ((i & 1) ? r : l); });
        } else if (deviceChannels == 2) {
            blocked(frames, [&](int i) {
                out[2 * i] += src[i] * l;
                out[2 * i + 1] += src[i] * r;
            });
        } else if (srcStereo) {
            blocked(frames, [&](int i) { out[i] += 0.5f * (src[2 * i] * l + src[2 * i + 1] * r); });
        } else {
            blocked(frames, [&](int i) { out[i] += 0.5f * (src[i] * l + src[i] * r); });
        }
    } else {
        auto glide = [&](auto sourceStereo) {
            constexpr bool stereo = decltype(sourceStereo)::value;
            if (deviceChannels == 2) {
                for (int i = 0; i < frames; ++i) {
                    l += stepL;
                    r += stepR;
                    const float a = stereo ? src[2 * i] : src[i];
                    const float b = stereo ? src[2 * i + 1] : src[i];
                    out[2 * i] += a * l;
                    out[2 * i + 1] += b * r;
                }
            } else {
                for (int i = 0; i < frames; ++i) {
                    l += stepL;
                    r += stepR;
                    const float a = stereo ? src[2 * i] : src[i];
                    const float b = stereo ? src[2 * i + 1] : src[i];
                    out[i] += 0.5f * (a * l + b * r);
                }
            }
        };
        if (srcStereo)
            glide(std::true_type{});
        else
            glide(std::false_type{});
    }
    m_curLeft = gl;
    m_curRight = gr;
}

void TChannelVoice::mixInto(float* out, int frames, int deviceChannels, int deviceRate,
                            std::int64_t blockFrame) {
    // Converted for another rate than the device now runs at: silence until the writer has
    // set the voice up for it, never the ring at the wrong speed.
    if (deviceRate != m_deviceRate.load(std::memory_order_acquire))
        return;
    std::int64_t start = m_startFrame.load(std::memory_order_acquire);
    if (start != kNoFrame) {
        if (start >= blockFrame + frames)
            return;
        // Reached: from now on the voice plays on as any other. A start the writer changed
        // meanwhile stays for the next block.
        if (m_startFrame.compare_exchange_strong(start, kNoFrame, std::memory_order_acq_rel) &&
            start > blockFrame) {
            const int skip = int(start - blockFrame);
            out += std::size_t(skip) * std::size_t(deviceChannels);
            frames -= skip;
            blockFrame = start;
        }
    }
    const bool firstBlock = m_firstFrame.load(std::memory_order_relaxed) == kNoFrame;
    m_underrunThisPass = false;
    const int rate = m_rate.load(std::memory_order_acquire);
    soxr* s = m_soxr.load(std::memory_order_acquire);
    if (!m_useResampler && rate != deviceRate && s)
        m_useResampler = true;
    const float gl = m_gainLeft.load(std::memory_order_relaxed);
    const float gr = m_gainRight.load(std::memory_order_relaxed);
    if (m_startGain.exchange(false, std::memory_order_relaxed)) {
        m_curLeft = gl;
        m_curRight = gr;
    }
    if (m_useResampler && s) {
        if (rate != m_appliedRate) {
            soxr_set_io_ratio(s, double(rate) / double(deviceRate), 0);
            m_appliedRate = rate;
        }
        // The warm-up's silence comes out first, at the device's rate: left in, every file at
        // another rate would be heard up to a fifth of a second after its frame.
        std::int64_t skip =
            std::llround(double(m_warmUpFramesLeft.exchange(0, std::memory_order_relaxed)) *
                         double(deviceRate) / double(rate));
        while (skip > 0) {
            const std::size_t got =
                soxr_output(s, m_out.data(), std::size_t(std::min<std::int64_t>(skip, kMaxFrames)));
            if (got == 0)
                break;
            skip -= std::int64_t(got);
        }
        const std::size_t got = soxr_output(s, m_out.data(), std::size_t(frames));
        if (got < std::size_t(frames))
            std::fill(m_out.begin() + std::ptrdiff_t(got * m_format.nChannels),
                      m_out.begin() + std::ptrdiff_t(std::size_t(frames) * m_format.nChannels),
                      0.0f);
        accumulate(out, m_out.data(), frames, deviceChannels, gl, gr);
    } else {
        pullFrames(m_in.data(), frames);
        accumulate(out, m_in.data(), frames, deviceChannels, gl, gr);
    }
    if (m_underrunThisPass)
        m_underruns.fetch_add(1, std::memory_order_relaxed);
    if (firstBlock && m_read > 0)
        m_firstFrame.store(blockFrame, std::memory_order_release);
}

void TMixBus::add(TChannelVoice* voice) {
    for (auto& slot : m_voices) {
        TChannelVoice* expected = nullptr;
        if (slot.compare_exchange_strong(expected, voice))
            return;
    }
    throw EAbort(QStringLiteral("too many players on one output device"));
}

void TMixBus::remove(TChannelVoice* voice) {
    for (auto& slot : m_voices) {
        TChannelVoice* expected = voice;
        if (slot.compare_exchange_strong(expected, nullptr))
            break;
    }
    quiesce();
}

void TMixBus::quiesce() const {
    const std::uint64_t e = m_epoch.load();
    if ((e & 1) == 0)
        return;
    // A render pass is short and never blocks; the bound only guards against a stalled driver.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_epoch.load() == e && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

std::optional<std::int64_t> TMixBus::frameTimeUs(std::int64_t frame) const {
    const std::int64_t origin = m_originUs.load(std::memory_order_acquire);
    const std::int64_t r = rate();
    if (origin == kNoOrigin || r <= 0)
        return std::nullopt;
    return origin + frame * 1000000 / r;
}

std::optional<std::int64_t> TMixBus::frameAtUs(std::int64_t us) const {
    const std::int64_t origin = m_originUs.load(std::memory_order_acquire);
    const std::int64_t r = rate();
    if (origin == kNoOrigin || r <= 0)
        return std::nullopt;
    const std::int64_t d = us - origin;
    // The first frame heard at or after us.
    return d <= 0 ? -((-d) * r / 1000000) : (d * r + 999999) / 1000000;
}

void TMixBus::render(float* out, int frames) {
    m_epoch.fetch_add(1);
    const int ch = channels();
    const int rate = this->rate();
    const std::int64_t frame0 = m_frame.load(std::memory_order_relaxed);
    std::fill(out, out + std::size_t(frames) * ch, 0.0f);
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, TChannelVoice::kMaxFrames);
        for (auto& slot : m_voices) {
            TChannelVoice* v = slot.load();
            if (v && v->playing())
                v->mixInto(out + std::size_t(done) * ch, n, ch, rate, frame0 + done);
        }
        done += n;
    }
    m_frame.store(frame0 + frames, std::memory_order_release);
    m_tap.write(out, frames, ch);
    m_epoch.fetch_add(1);
}

void TLevelTap::write(const float* frames, int count, int channels) {
    const std::uint64_t start = m_written.load(std::memory_order_relaxed);
    // The ring is taken in at most two contiguous runs, each copied by a loop made for the
    // output's channel count.
    auto store = [this](std::size_t slot, float left, float right) {
        m_samples[slot].store(left, std::memory_order_relaxed);
        m_samples[slot + 1].store(right, std::memory_order_relaxed);
    };
    const std::size_t ch = std::size_t(channels);
    for (int done = 0; done < count;) {
        const int pos = int((start + std::uint64_t(done)) % kFrames);
        const int run = std::min(count - done, kFrames - pos);
        const float* src = frames + std::size_t(done) * ch;
        std::size_t slot = std::size_t(pos) * kChannels;
        if (channels == 2) {
            for (int i = 0; i < run; ++i, slot += kChannels)
                store(slot, src[2 * i], src[2 * i + 1]);
        } else if (channels == 1) {
            for (int i = 0; i < run; ++i, slot += kChannels)
                store(slot, src[i], src[i]);
        } else {
            for (int i = 0; i < run; ++i, slot += kChannels) {
                const float left = src[std::size_t(i) * ch];
                store(slot, left, channels > 1 ? src[std::size_t(i) * ch + 1] : left);
            }
        }
        done += run;
    }
    m_channels.store(channels, std::memory_order_relaxed);
    m_written.store(start + std::uint64_t(count), std::memory_order_release);
}

int TLevelTap::read(float* dst, int count, int* channels) const {
    const std::uint64_t end = m_written.load(std::memory_order_acquire);
    const int n = int(
        std::min<std::uint64_t>({end, std::uint64_t(std::max(count, 0)), std::uint64_t(kFrames)}));
    const std::uint64_t first = end - std::uint64_t(n);
    for (int done = 0; done < n;) {
        const int pos = int((first + std::uint64_t(done)) % kFrames);
        const int run = std::min(n - done, kFrames - pos);
        const std::size_t from = std::size_t(pos) * kChannels;
        float* d = dst + std::size_t(done) * kChannels;
        for (std::size_t i = 0; i < std::size_t(run) * kChannels; ++i)
            d[i] = m_samples[from + i].load(std::memory_order_relaxed);
        done += run;
    }
    if (channels)
        *channels = m_channels.load(std::memory_order_relaxed);
    return n;
}

float TLevelTap::peak(int count) const {
    const std::uint64_t end = m_written.load(std::memory_order_acquire);
    const int n = int(
        std::min<std::uint64_t>({end, std::uint64_t(std::max(count, 0)), std::uint64_t(kFrames)}));
    if (n <= 0)
        return -1;
    // The same max as PeakMagnitude (NaN passed over, order free), on the ring's relaxed loads
    // in place; four running peaks keep the comparisons from waiting on each other.
    auto fold = [](float peak, float x) { return std::max(peak, std::fabs(x)); };
    float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    const std::uint64_t first = end - std::uint64_t(n);
    for (int done = 0; done < n;) {
        const int pos = int((first + std::uint64_t(done)) % kFrames);
        const int run = std::min(n - done, kFrames - pos);
        const auto* s = m_samples.data() + std::size_t(pos) * kChannels;
        const std::size_t samples = std::size_t(run) * kChannels;
        std::size_t i = 0;
        for (; i + 4 <= samples; i += 4) {
            p0 = fold(p0, s[i].load(std::memory_order_relaxed));
            p1 = fold(p1, s[i + 1].load(std::memory_order_relaxed));
            p2 = fold(p2, s[i + 2].load(std::memory_order_relaxed));
            p3 = fold(p3, s[i + 3].load(std::memory_order_relaxed));
        }
        for (; i < samples; ++i)
            p0 = fold(p0, s[i].load(std::memory_order_relaxed));
        done += run;
    }
    return std::max({p0, p1, p2, p3});
}

}  // namespace kavro
