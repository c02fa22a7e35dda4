/*
 * Pulls a network stream on its own thread and delivers it as stereo floats. run() opens a reader,
 * converts 8-bit or 16-bit PCM to stereo, and on an error or end of stream retries with a backoff
 * doubling from 500 to 8000 ms. Stop() sets the flag and interrupts the current reader under
 * m_readerMutex, so a blocking Read returns, then joins. The report callback gets FirstAudio once,
 * Lost once per outage and Recovered when audio returns.
 */
#include "audio/streamsource.h"

#include "audio/audiofilereader.h"

#include <chrono>
#include <cstring>

namespace kavro {

TStreamSource::TStreamSource(const QString& address, int networkTimeoutMs, Report report)
    : TCaptureSource(address, TCaptureFormat{}),
      m_address(address),
      m_timeoutMs(networkTimeoutMs),
      m_report(std::move(report)) {}

TStreamSource::~TStreamSource() {
    Stop();
}

void TStreamSource::Start() {
    if (m_thread.joinable())
        return;
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
}

void TStreamSource::Stop() {
    if (!m_thread.joinable())
        return;
    m_stop.store(true, std::memory_order_release);
    {
        // The lock keeps run() from clearing and destroying the reader while it is being
        // interrupted.
        std::lock_guard g(m_readerMutex);
        if (m_reader)
            m_reader->Interrupt();
    }
    m_thread.join();
}

// Polls every 10 ms so a Stop is noticed quickly; false means stopping was requested.
bool TStreamSource::waitReal(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (m_stop.load(std::memory_order_acquire))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !m_stop.load(std::memory_order_acquire);
}

void TStreamSource::run() {
    int backoffMs = 500;
    bool lost = false;
    bool heard = false;
    // pcm holds 4096 frames of 16-bit stereo (4 bytes each), stereo the same frames as floats.
    std::vector<std::uint8_t> pcm(4 * 4096);
    std::vector<float> stereo(2 * 4096);
    while (!m_stop.load(std::memory_order_acquire)) {
        std::unique_ptr<TcbAudioFileReader> reader;
        try {
            TAudioReaderOptions options;
            options.networkTimeoutMs = m_timeoutMs;
            m_attempts.fetch_add(1, std::memory_order_relaxed);
            reader = std::make_unique<TcbAudioFileReader>(m_address, options);
            {
                std::lock_guard g(m_readerMutex);
                m_reader = reader.get();
            }
            // Stop() may have run before m_reader was published; this catches that case.
            if (m_stop.load(std::memory_order_acquire))
                reader->Interrupt();
            const TWaveFormat f = reader->Format();
            const int rate = int(f.nSamplesPerSec);
            const int align = f.nBlockAlign;
            bool gotAudio = false;
            while (!m_stop.load(std::memory_order_acquire)) {
                // Holds off reading while the buffer is above kHighWaterMs, leaving at once on
                // stop.
                while (mostBufferedMs() > kHighWaterMs) {
                    if (!waitReal(20))
                        break;
                }
                const std::uint32_t got = reader->Read(pcm.data(), std::uint32_t(pcm.size()));
                // Zero bytes counts as a closed stream; the throw takes the same loss and retry
                // path as any error.
                if (got == 0)
                    throw EAudioReadError(QStringLiteral("the server closed the stream"), 0);
                const int frames = int(got) / align;
                for (int i = 0; i < frames; ++i) {
                    const std::uint8_t* p = pcm.data() + std::size_t(i) * align;
                    float s[2] = {0, 0};
                    for (int c = 0; c < f.nChannels && c < 2; ++c) {
                        if (f.wBitsPerSample == 8) {
                            // 8-bit samples are unsigned around 128: 0 gives -1.0, 255 gives
                            // 0.992.
                            s[c] = (float(p[c]) - 128.0f) / 128.0f;
                        } else {
                            std::int16_t v;
                            std::memcpy(&v, p + 2 * c, 2);
                            s[c] = float(v) / 32768.0f;
                        }
                    }
                    if (f.nChannels == 1)
                        s[1] = s[0];
                    stereo[2 * i] = s[0];
                    stereo[2 * i + 1] = s[1];
                }
                deliver(stereo.data(), frames, rate);
                // The first audio of a connection resets the backoff and decides between Recovered
                // and FirstAudio.
                if (!gotAudio) {
                    gotAudio = true;
                    backoffMs = 500;
                    if (lost) {
                        lost = false;
                        m_report(Event::Recovered, m_address);
                    } else if (!heard) {
                        m_report(Event::FirstAudio, m_address);
                    }
                    heard = true;
                }
            }
        } catch (const std::exception& e) {
            // Reported once per outage and never for failures caused by stopping.
            if (!m_stop.load(std::memory_order_acquire) && !lost) {
                lost = true;
                m_report(Event::Lost, QString::fromUtf8(e.what()));
            }
        }
        {
            // Cleared before the reader is destroyed, so Stop() never interrupts a freed reader.
            std::lock_guard g(m_readerMutex);
            m_reader = nullptr;
        }
        reader.reset();
        if (m_stop.load(std::memory_order_acquire) || !waitReal(backoffMs))
            break;
        // Backoff runs 500, 1000, 2000, 4000, then stays at 8000 ms.
        backoffMs = std::min(backoffMs * 2, 8000);
    }
}

}  // namespace kavro
