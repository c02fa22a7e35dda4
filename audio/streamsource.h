#pragma once
// A web radio stream as a capture source: a worker opens the http(s) address with the decoder's
// stream reader, decodes it and hands the audio on to the relay player, holding back while the
// player is well stocked. A stream that stalls, closes or cannot be opened is opened again with
// a growing back-off (0.5 s doubling to 8 s) until the source is stopped; each loss and each
// recovery is reported once.
//
// Thread rules: Start/Stop on the owner's thread; the report callback runs on the worker (the
// owner queues it to its own thread). Stop interrupts a read that blocks and joins the worker.

#include "audio/audioinput.h"

#include <functional>
#include <mutex>

namespace kavro {

class TcbAudioFileReader;

class TStreamSource final : public TCaptureSource {
public:
    enum class Event { FirstAudio, Lost, Recovered };
    using Report = std::function<void(Event, const QString& detail)>;

    TStreamSource(const QString& address, int networkTimeoutMs, Report report);
    ~TStreamSource() override;

    void Start() override;
    void Stop() override;
    int PeriodMs() const override { return 100; }

    // Holds back reading while the player has this much in its ring.
    static constexpr int kHighWaterMs = 1500;
    // Connections tried so far.
    int Attempts() const { return m_attempts.load(std::memory_order_relaxed); }

private:
    void run();
    bool waitReal(int ms);

    QString m_address;
    int m_timeoutMs;
    Report m_report;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_attempts{0};
    std::mutex m_readerMutex;  // guards m_reader for Stop's interrupt (worker and owner only)
    TcbAudioFileReader* m_reader = nullptr;
};

}  // namespace kavro
