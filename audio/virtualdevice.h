#pragma once
// Virtual output devices: `null` (discards) and `wav:PATH` (records what went to air). Both
// consume audio at the pace of the clock service: real time on the wall clock, faster on a
// simulated clock, step by step on a stepped clock. The WAV header is rewritten after every
// period, so a killed process still leaves a playable file; a reopened recorder appends to the
// file it wrote before. A WAV file's sizes are 32-bit, so a long recording is split into parts:
// PATH holds the first ~4 GB, then PATH with `_0002`, `_0003`, ... before its extension
// (device-01.wav, device-01_0002.wav, ...), which sort after it by name.
//
// Thread rules: Start/Stop from the owning mixer (any thread, under the mixer's device mutex);
// the device's own thread renders one period at the start of each period of clock time.

#include "audio/outputdevice.h"
#include "audio/silencemeter.h"

#include <thread>

namespace kavro {

// Writes 8- or 16-bit PCM into a WAV file whose header always describes the data written. When
// a part is full the recording goes on in the next part without losing or repeating a frame.
class TWavRecorder {
public:
    // The data bytes one part holds: what the 32-bit RIFF sizes can describe, less a margin for
    // readers that count further chunks or treat the sizes loosely.
    static constexpr std::uint64_t kDefaultMaxDataBytes = 0xFFFFFFFFull - 36 - (1u << 20);

    explicit TWavRecorder(std::uint64_t maxDataBytes = kDefaultMaxDataBytes);
    ~TWavRecorder();
    // Bytes of data per part (rounded down to whole frames, at least one frame, at most
    // kDefaultMaxDataBytes); takes effect with the next write.
    void SetMaxDataBytes(std::uint64_t bytes);
    // Opens path, or the first of its parts that is not full; appends when that file already
    // holds a WAV of the same format. False on failure (the reason is in Error()).
    bool Open(const QString& path, int rate, int channels, int bits);
    // Appends interleaved samples converted from floats, going on in the next part when the
    // current one is full; false on a write failure or when the next part cannot be opened.
    bool Write(const float* samples, int frames);
    void Close();
    QString Error() const { return m_error; }
    // The file being written (empty when closed).
    QString CurrentPath() const { return m_fd >= 0 ? m_partPath : QString(); }
    // Part 1 is path itself; part n >= 2 inserts `_` and n (four digits at least) before the
    // extension: device-01.wav, device-01_0002.wav, device-01_0003.wav, ...
    static QString PartPath(const QString& path, int part);

private:
    bool openPart(int part);
    std::uint64_t partLimit() const;
    bool writeHeader();
    std::uint64_t m_maxDataBytes = kDefaultMaxDataBytes;
    QString m_path, m_partPath;
    int m_part = 1;
    int m_fd = -1;
    int m_rate = 0, m_channels = 0, m_bits = 16;
    std::uint64_t m_dataBytes = 0;
    std::vector<std::uint8_t> m_scratch;
    QString m_error;
};

class TVirtualDevice final : public TOutputDevice {
public:
    // wavPath empty: the null device.
    TVirtualDevice(TMixBus& bus, Clock& clock, const TDeviceFormat& format, const QString& wavPath,
                   std::shared_ptr<TPeriodObserver> observer = nullptr);
    ~TVirtualDevice() override;

    void Start() override;
    void Stop() override;
    bool CaughtUp() const override;
    void InjectFailure() override { m_injectFailure.store(true, std::memory_order_release); }

    // Clock milliseconds of one period.
    static constexpr int kPeriodMs = 10;

private:
    void run();
    // Takes every period due by the clock's present time; true when it took any. The device's
    // own thread, or the main thread when the clock runs the work inline.
    bool takeDuePeriods();
    // Mixes, shows and records the period due at `due`; false when the device failed.
    bool renderPeriod(qint64 due);
    qint64 dueOfFrame(std::uint64_t frames) const {
        return m_t0 + qint64(frames * 1000 / std::uint64_t(m_format.frequency));
    }
    void publishNextDue(qint64 ms);
    qint64 wallMinusMonotonic() const;

    Clock& m_clock;
    QString m_path;
    TWavRecorder m_recorder;
    std::shared_ptr<TPeriodObserver> m_observer;
    std::thread m_thread;
    int m_inlineWork = 0;  // the clock's id of the inline work, 0 while none
    qint64 m_t0 = 0;
    std::uint64_t m_framesTaken = 0;
    int m_periodFrames = 0;
    std::vector<float> m_buf;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_injectFailure{false};
    std::atomic<qint64> m_nextDueMs{0};
    std::atomic<bool> m_running{false};
};

}  // namespace kavro
