#pragma once
// The real-time half of the engine: a player's playback buffer (TChannelVoice, a 4-second ring
// in the file's own format) and the set of voices one output device mixes (TMixBus).
//
// Thread rules: the audio callback of the device (PortAudio's thread or a virtual device's
// thread) calls only TMixBus::render(), which reads each voice's ring, advances its play cursor
// and mixes it with volume, pan and rate. It never allocates, blocks, logs or takes a lock.
// Everything else is the writer's side: the player's worker or main thread, under the player's
// channel lock. The two sides meet only in atomics (cursor totals, gains, rate, playing flag);
// resetting cursors first waits for a render pass in progress to finish.

#include "audio/audiofilereader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace kavro {

// A fixed-capacity log of durations in microseconds, written by one thread without allocating.
// Readers take a copy after the writer has stopped (benchmarks) or accept a torn tail.
class TDurationLog {
public:
    explicit TDurationLog(std::size_t capacity = 1 << 16) : m_values(capacity) {}
    void record(std::uint32_t us) {
        const std::uint64_t i = m_count.load(std::memory_order_relaxed);
        m_values[i % m_values.size()] = us;
        m_count.store(i + 1, std::memory_order_release);
    }
    std::vector<std::uint32_t> snapshot() const;
    void clear() { m_count.store(0, std::memory_order_release); }

private:
    std::vector<std::uint32_t> m_values;
    std::atomic<std::uint64_t> m_count{0};
};

class TChannelVoice {
public:
    // bufferSize: bytes of the ring (a whole number of sample frames). deviceRate: the rate of
    // the output the voice is mixed into; the output's channel count comes with each render.
    TChannelVoice(const TWaveFormat& format, std::uint32_t bufferSize, int deviceRate);
    ~TChannelVoice();
    TChannelVoice(const TChannelVoice&) = delete;
    TChannelVoice& operator=(const TChannelVoice&) = delete;

    // ---- Writer side (under the channel lock) ----
    std::uint8_t* data() { return m_ring.data(); }
    std::uint32_t size() const { return m_size; }
    // Byte totals since the last reset: the play cursor is readTotal() % size(), the write
    // cursor writeTotal() % size(). The callback plays [readTotal, writeTotal).
    std::uint64_t readTotal() const { return m_readTotal.load(std::memory_order_acquire); }
    std::uint64_t writeTotal() const { return m_writeTotal.load(std::memory_order_relaxed); }
    // Publishes bytes written into the ring up to `total` (release: the bytes come first).
    void publishWrite(std::uint64_t total) { m_writeTotal.store(total, std::memory_order_release); }
    // A voice that starts (or resumes) plays at once at the gain it was given, rather than
    // gliding to it from its last gain over the first block.
    void setPlaying(bool on) {
        if (on && !m_playing.load(std::memory_order_relaxed))
            m_startGain.store(true, std::memory_order_relaxed);
        m_playing.store(on, std::memory_order_release);
    }
    bool playing() const { return m_playing.load(std::memory_order_acquire); }
    // Hundredths of a dB: volume -10000..0, pan -10000 (left) .. 10000 (right).
    void setVolumePan(int volume, int pan);
    // Samples per second taken from the ring; the resampler converts to the device's rate.
    void setRate(int hz);
    int rate() const { return m_rate.load(std::memory_order_relaxed); }
    // The device rate the voice converts to. A device that came back at another rate needs
    // setDeviceRate() before the voice sounds again: until then it is mixed as silence rather
    // than at the wrong speed.
    int deviceRate() const { return m_deviceRate.load(std::memory_order_acquire); }
    // Only while the voice is not playing and no render pass is using it (TMixBus::quiesce).
    void setDeviceRate(int hz);
    // Only while the voice is not playing and no render pass is using it (TMixBus::quiesce).
    void resetCursors();
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // The voice stays silent, its ring untouched, until the device's timeline (see TMixBus)
    // reaches `frame`, and starts there even in the middle of a period; kNoFrame: at once. Set
    // before setPlaying(true); resetCursors() clears it.
    static constexpr std::int64_t kNoFrame = -1;
    void setStartFrame(std::int64_t frame) { m_startFrame.store(frame, std::memory_order_release); }
    std::int64_t startFrame() const { return m_startFrame.load(std::memory_order_acquire); }
    // The frame of the device's timeline that took the ring's first byte since the last
    // resetCursors(); kNoFrame while none was taken.
    std::int64_t firstFrame() const { return m_firstFrame.load(std::memory_order_acquire); }

    // ---- Audio callback only ----
    // Adds `frames` frames of this voice into out (deviceChannels interleaved floats per frame)
    // for a device running at deviceRate; the block starts at frame `blockFrame` of the
    // device's timeline.
    void mixInto(float* out, int frames, int deviceChannels, int deviceRate,
                 std::int64_t blockFrame = 0);

    static constexpr int kMaxFrames = 1024;  // the bus renders in chunks of at most this

private:
    static std::size_t ringInput(void* state, const void** data, std::size_t requested);
    static std::size_t silenceInput(void* state, const void** data, std::size_t requested);
    void ensureResampler();
    int pullFrames(float* dst, int frames);
    void accumulate(float* out, const float* src, int frames, int deviceChannels, float gl,
                    float gr);

    TWaveFormat m_format;
    std::uint32_t m_size;
    std::atomic<int> m_deviceRate;
    std::vector<std::uint8_t> m_ring;
    std::atomic<std::uint64_t> m_readTotal{0};
    std::atomic<std::uint64_t> m_writeTotal{0};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_startGain{true};  // the next block starts at the set gain, no glide
    std::atomic<float> m_gainLeft{1.0f};
    std::atomic<float> m_gainRight{1.0f};
    std::atomic<int> m_rate;
    std::atomic<std::uint64_t> m_underruns{0};
    std::atomic<std::int64_t> m_startFrame{kNoFrame};
    std::atomic<std::int64_t> m_firstFrame{kNoFrame};

    // Callback-owned state.
    std::uint64_t m_read = 0;
    float m_curLeft = 1.0f, m_curRight = 1.0f;
    bool m_useResampler = false;
    int m_appliedRate = 0;
    bool m_underrunThisPass = false;
    std::vector<float> m_in;   // converted ring samples (and resampler input)
    std::vector<float> m_out;  // resampler output
    // Created on the writer side only (constructor or setRate), deleted with the voice.
    std::atomic<soxr*> m_soxr{nullptr};
    // Frames of silence the converter was warmed up on and still holds: the first block it
    // converts skips their output, so that the ring's first frame is heard where it is due.
    // Written by the writer before it publishes the converter, taken by the callback.
    std::atomic<std::int64_t> m_warmUpFramesLeft{0};
    std::int64_t m_warmUpFramesFed = 0;  // writer side, while warming up
};

// The most recent frames a bus rendered, for the level and waveform displays. The audio callback
// writes each block in (relaxed atomics, no lock); a reader copies the newest frames out and
// accepts that the oldest of them may already be overwritten by a block rendered meanwhile.
class TLevelTap {
public:
    static constexpr int kFrames = 8192;  // more than 60 ms at the highest device rate
    static constexpr int kChannels = 2;
    // Audio callback only.
    void write(const float* frames, int count, int channels);
    // Any thread: copies the newest min(count, kFrames) frames, oldest first, as left/right
    // pairs into dst (a mono output is given in both); returns the frames copied (0 before the
    // first block) and sets *channels to the output's channel count.
    int read(float* dst, int count, int* channels) const;
    // Any thread: the largest magnitude among the newest min(count, kFrames) frames, as read()
    // would copy them; -1 while none is there (before the first block, or count <= 0).
    float peak(int count) const;

private:
    std::array<std::atomic<float>, std::size_t(kFrames) * kChannels> m_samples{};
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<int> m_channels{2};
};

class TMixBus {
public:
    static constexpr int kMaxVoices = 64;
    TMixBus(int rate, int channels) : m_rate(rate), m_channels(channels) {}

    // Writer side: a voice joins or leaves the mix. remove() returns once no render pass can
    // still be using the voice, so the caller may then free it.
    void add(TChannelVoice* voice);
    void remove(TChannelVoice* voice);
    // Waits until a render pass that may have seen the voices as they were has finished.
    void quiesce() const;
    int channels() const { return m_channels.load(std::memory_order_acquire); }
    int rate() const { return m_rate.load(std::memory_order_acquire); }
    // The format of the device that renders the bus; set before its audio thread starts.
    void setFormat(int rate, int channels) {
        m_rate.store(rate, std::memory_order_release);
        m_channels.store(channels, std::memory_order_release);
    }

    // A device paced by the clock service (a virtual device) publishes the monotonic clock time
    // of the next period it will take; kNotPaced while none is running. On a stepped clock the
    // players' workers wait for it to pass the present before they look at the cursors, so that
    // at any one instant the device has always taken its period first.
    static constexpr std::int64_t kNotPaced = INT64_MAX;
    void setNextPeriodDueMs(std::int64_t ms) {
        m_nextPeriodDueMs.store(ms, std::memory_order_release);
    }
    std::int64_t nextPeriodDueMs() const {
        return m_nextPeriodDueMs.load(std::memory_order_acquire);
    }

    // The device's timeline: frame 0 is the first frame the device took since it started, heard
    // at monotonic clock time originUs (µs). A device sets it before its audio thread starts;
    // a clock-paced device knows it exactly, a sound card only up to its output latency.
    static constexpr std::int64_t kNoOrigin = INT64_MIN;
    void beginTimeline(std::int64_t originUs) {
        m_frame.store(0, std::memory_order_release);
        m_originUs.store(originUs, std::memory_order_release);
    }
    // Frames rendered on the timeline so far: the next period starts at this frame.
    std::int64_t framesRendered() const { return m_frame.load(std::memory_order_acquire); }
    // Monotonic µs of a frame of the timeline, and the first frame heard at or after a time;
    // nullopt while no device has begun a timeline.
    std::optional<std::int64_t> frameTimeUs(std::int64_t frame) const;
    std::optional<std::int64_t> frameAtUs(std::int64_t us) const;

    // Audio callback only: fills out (frames × channels() floats) with the mix of every playing
    // voice.
    void render(float* out, int frames);
    // What render() produced last.
    const TLevelTap& tap() const { return m_tap; }

private:
    std::atomic<int> m_rate;
    std::atomic<int> m_channels;
    std::array<std::atomic<TChannelVoice*>, kMaxVoices> m_voices{};
    std::atomic<std::uint64_t> m_epoch{0};  // odd while a render pass runs
    std::atomic<std::int64_t> m_nextPeriodDueMs{kNotPaced};
    std::atomic<std::int64_t> m_frame{0};
    std::atomic<std::int64_t> m_originUs{kNoOrigin};
    TLevelTap m_tap;
};

// Hundredths of a dB to a linear gain; -10000 and below is silence.
float gainOfCentibels(int cb);

}  // namespace kavro
