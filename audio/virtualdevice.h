#pragma once
// Virtual output devices: `null` (discards) and `wav:PATH` (records what went to air). Both
// consume audio at the pace of the clock service: real time on the wall clock, faster on a
// simulated clock, step by step on a stepped clock. The WAV header is rewritten after every
// period, so a killed process still leaves a playable file; a reopened recorder appends to the
// file it wrote before.
//
// Thread rules: Start/Stop from the owning mixer (any thread, under the mixer's device mutex);
// the device's own thread renders one period at the start of each period of clock time.

#include "audio/outputdevice.h"

#include <thread>

namespace kavro {

// Writes 8- or 16-bit PCM into a WAV file whose header always describes the data written.
class TWavRecorder {
public:
    TWavRecorder() = default;
    ~TWavRecorder();
    // Opens path; appends when it already holds a WAV of the same format. False on failure
    // (the reason is in Error()).
    bool Open(const QString& path, int rate, int channels, int bits);
    // Appends interleaved samples converted from floats; false on a write failure.
    bool Write(const float* samples, int frames);
    void Close();
    QString Error() const { return m_error; }

private:
    bool writeHeader();
    int m_fd = -1;
    int m_rate = 0, m_channels = 0, m_bits = 16;
    std::uint64_t m_dataBytes = 0;
    std::vector<std::uint8_t> m_scratch;
    QString m_error;
};

class TVirtualDevice final : public TOutputDevice {
public:
    // wavPath empty: the null device.
    TVirtualDevice(TMixBus& bus, Clock& clock, const TDeviceFormat& format, const QString& wavPath);
    ~TVirtualDevice() override;

    void Start() override;
    void Stop() override;
    bool CaughtUp() const override;
    void InjectFailure() override { m_injectFailure.store(true, std::memory_order_release); }

    // Clock milliseconds of one period.
    static constexpr int kPeriodMs = 10;

private:
    void run();

    Clock& m_clock;
    QString m_path;
    TWavRecorder m_recorder;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_injectFailure{false};
    std::atomic<qint64> m_nextDueMs{0};
    std::atomic<bool> m_running{false};
};

}  // namespace kavro
