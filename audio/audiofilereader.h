#pragma once
// Decodes one audio file or http(s) stream with FFmpeg into interleaved PCM at the file's own
// sample rate: mono or stereo (more channels are mixed down to stereo), 16-bit, or 8-bit unsigned
// for 8-bit PCM sources. Knows a playable range (start time and length) and seeks to the sample.
// All times are 100-ns units.
//
// Thread rules: no lock of its own; the owner makes sure that no two calls run at once (the
// player's channel lock). Interrupt() is the exception: any thread may call it at any time to make
// a blocked network read give up.

#include "audio/audioerrors.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace kavro {

// PCM format of the decoded audio, field for field the wave format a player's buffer is made of.
struct TWaveFormat {
    std::uint16_t wFormatTag = 1;  // PCM
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// The format of interleaved PCM: its block alignment and byte rate follow from the three.
inline TWaveFormat PcmFormat(std::uint32_t rate, int channels, int bits) {
    TWaveFormat f;
    f.nChannels = std::uint16_t(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = std::uint16_t(bits);
    f.nBlockAlign = std::uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

struct TAudioReaderOptions {
    // Network sources only: how long connecting, and each later read, may take before the
    // reader gives up with an error instead of blocking its thread.
    int networkTimeoutMs = 10000;
};

class TcbAudioFileReader {
public:
    static constexpr std::int32_t kInvalidBufferSize = 0x08000001;
    static constexpr std::int64_t kMinPlayLength = 100000;              // 10 ms
    static constexpr std::int64_t kMaxPlayLength = 1000000000000000LL;  // about 3.2 years

    // Opens the file or address and prepares decoding; throws EAudioReadError.
    explicit TcbAudioFileReader(const QString& fileName, const TAudioReaderOptions& options = {});
    ~TcbAudioFileReader();
    TcbAudioFileReader(const TcbAudioFileReader&) = delete;
    TcbAudioFileReader& operator=(const TcbAudioFileReader&) = delete;

    // Decodes up to `size` bytes (whole sample frames) into buffer; returns the bytes written,
    // 0 at the end of the playable range or of the stream. Throws EAudioReadError on a size of 0
    // and on read failures other than the end of the stream.
    std::uint32_t Read(void* buffer, std::uint32_t size);
    // Moves the decoding position to `time`, clamped to the playable range and the duration.
    void Seek(std::int64_t time);

    std::int64_t StartTime() const { return m_startTime; }
    void SetStartTime(std::int64_t time);
    std::int64_t PlayLength() const { return m_playLength; }
    void SetPlayLength(std::int64_t length);

    std::int64_t Duration() const { return m_duration; }
    std::int64_t CurrentTime() const { return m_currentTime; }
    const TWaveFormat& Format() const { return m_format; }
    QString FileName() const { return m_fileName; }
    // Stream times of the block returned by the last Read.
    std::int64_t SampleStart() const { return m_sampleStart; }
    std::int64_t SampleEnd() const { return m_sampleEnd; }

    // Channel count in the source before the mix-down to stereo.
    int SourceChannels() const { return m_sourceChannels; }
    // A network stream without a known length (web radio): Duration() is 0 and it cannot seek.
    bool IsLive() const { return m_live; }
    // Packets the decoder rejected and skipped (damaged frames); each cost a moment of silence.
    int DamagedPackets() const { return m_damagedPackets; }

    // Any thread: makes a blocked or later network read fail at once.
    void Interrupt() { m_abort.store(true, std::memory_order_release); }

private:
    static int interruptCallback(void* opaque);
    void close();
    [[noreturn]] void fail(int err, const char* what = nullptr) const;
    void openDecoder();
    std::int64_t probeDuration();
    void armDeadline();
    bool decodeMore();
    void appendFrame(AVFrame* frame);
    void appendSilence(std::int64_t frames);
    std::int64_t frameOfTime(std::int64_t time) const;
    std::int64_t timeOfFrame(std::int64_t frame) const;

    QString m_fileName;
    TAudioReaderOptions m_options;
    TWaveFormat m_format;
    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_dec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_pkt = nullptr;
    AVFrame* m_frame = nullptr;
    int m_streamIndex = -1;
    int m_swrFormat = -1;  // what the converter was built for
    int m_swrRate = 0;
    int m_swrChannels = 0;
    int m_sourceChannels = 0;
    bool m_network = false;
    bool m_live = false;
    int m_damagedPackets = 0;
    int m_damagedInARow = 0;

    // Converted samples not yet handed out; m_pendingFrame is the stream frame of their first one.
    std::vector<std::uint8_t> m_pending;
    std::size_t m_pendingOffset = 0;
    std::int64_t m_nextFrame = 0;      // stream frame that the next decoded sample belongs to
    std::int64_t m_discardBefore = 0;  // after a seek: samples before this frame are dropped
    bool m_needSync = true;            // take the next frame's timestamp as the position
    bool m_flushed = false;            // the decoder got its end-of-stream packet
    bool m_ended = false;              // nothing more will come
    std::int64_t m_ptsOrigin = 0;      // stream timestamp of the file's time 0
    std::int64_t m_posFrame = 0;       // stream frame of the next byte Read returns

    std::int64_t m_duration = 0;
    std::int64_t m_currentTime = 0;
    std::int64_t m_startTime = 0;
    std::int64_t m_playLength = 0;
    std::int64_t m_sampleStart = 0;
    std::int64_t m_sampleEnd = 0;

    std::atomic<bool> m_abort{false};
    std::atomic<std::int64_t> m_deadlineNs{0};
};

}  // namespace kavro
