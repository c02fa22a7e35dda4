#include "audio/audiofilereader.h"

#include "audio/riffcheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kavro {

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;
// Decoding restarts this far before a seek target so that decoders with inter-frame state (the
// MP3 bit reservoir, AAC overlap) deliver clean samples at the target.
constexpr std::int64_t kSeekPrerollUnits = 2000000;  // 200 ms
// A run of this many rejected packets means the rest of the file is not audio we can decode.
constexpr int kMaxDamagedInARow = 200;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString errorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

constexpr int kWavePcmTag = 1;

bool isNetworkAddress(const QString& name) {
    const QString lower = name.left(8).toLower();
    return lower.startsWith(QLatin1String("http://")) ||
           lower.startsWith(QLatin1String("https://"));
}

}  // namespace

int TcbAudioFileReader::interruptCallback(void* opaque) {
    auto* self = static_cast<TcbAudioFileReader*>(opaque);
    if (self->m_abort.load(std::memory_order_acquire))
        return 1;
    const std::int64_t deadline = self->m_deadlineNs.load(std::memory_order_relaxed);
    return deadline != 0 && steadyNs() > deadline ? 1 : 0;
}

TcbAudioFileReader::TcbAudioFileReader(const QString& fileName, const TAudioReaderOptions& options)
    : m_fileName(fileName), m_options(options) {
    m_network = isNetworkAddress(fileName);
    int waveFormatTag = 0;
    if (!m_network) {
        const QString damaged = CheckRiffWaveHeader(fileName, &waveFormatTag);
        if (!damaged.isEmpty())
            throw EAudioReadError(damaged, AVERROR_INVALIDDATA);
    }
    try {
        m_fmt = avformat_alloc_context();
        if (!m_fmt)
            fail(AVERROR(ENOMEM));
        m_fmt->interrupt_callback.callback = &TcbAudioFileReader::interruptCallback;
        m_fmt->interrupt_callback.opaque = this;
        AVDictionary* opts = nullptr;
        // FFmpeg checks whether 16-bit PCM in a WAV is really MP3 or S/PDIF by running every
        // format's probe over each packet it reads, for up to 2,500 packets, which costs
        // milliseconds on every open (a filler list of short files opens one every few
        // seconds, a rehearsal thousands in a row). Such data shows in its first packets.
        if (waveFormatTag == kWavePcmTag)
            av_dict_set(&opts, "max_probe_packets", "4", 0);
        if (m_network) {
            const QByteArray us = QByteArray::number(qint64(m_options.networkTimeoutMs) * 1000);
            av_dict_set(&opts, "rw_timeout", us.constData(), 0);
            av_dict_set(&opts, "timeout", us.constData(), 0);
            armDeadline();
        }
        const QByteArray url = fileName.toUtf8();
        int err = avformat_open_input(&m_fmt, url.constData(), nullptr, &opts);
        av_dict_free(&opts);
        if (err < 0) {
            m_fmt = nullptr;  // freed by avformat_open_input on failure
            fail(err);
        }
        armDeadline();
        err = avformat_find_stream_info(m_fmt, nullptr);
        if (err < 0)
            fail(err);
        openDecoder();
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_pkt || !m_frame)
            fail(AVERROR(ENOMEM));

        AVStream* st = m_fmt->streams[m_streamIndex];
        m_ptsOrigin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        std::int64_t duration = -1;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            duration = av_rescale_q(st->duration, st->time_base, AVRational{1, 10000000});
        else if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration >= 0)
            duration = m_fmt->duration * 10;
        const bool seekable = m_fmt->pb && (m_fmt->pb->seekable & AVIO_SEEKABLE_NORMAL);
        if (m_network && (duration <= 0 || !seekable)) {
            m_live = true;
            duration = 0;
        } else if (duration < 0) {
            duration = probeDuration();
        }
        m_duration = duration;
        m_deadlineNs.store(0, std::memory_order_relaxed);
    } catch (...) {
        close();
        throw;
    }
}

TcbAudioFileReader::~TcbAudioFileReader() {
    close();
}

void TcbAudioFileReader::close() {
    av_frame_free(&m_frame);
    av_packet_free(&m_pkt);
    swr_free(&m_swr);
    avcodec_free_context(&m_dec);
    if (m_fmt)
        avformat_close_input(&m_fmt);
}

void TcbAudioFileReader::fail(int err, const char* what) const {
    QString text = errorText(err);
    if (what)
        text = QString::fromUtf8(what) + QLatin1String(": ") + text;
    throw EAudioReadError(text, err);
}

void TcbAudioFileReader::armDeadline() {
    if (m_network)
        m_deadlineNs.store(steadyNs() + std::int64_t(m_options.networkTimeoutMs) * 1000000,
                           std::memory_order_relaxed);
}

void TcbAudioFileReader::openDecoder() {
    const int idx = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (idx < 0)
        fail(idx);
    m_streamIndex = idx;
    AVStream* st = m_fmt->streams[idx];
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        if (int(i) != idx)
            m_fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        fail(AVERROR_DECODER_NOT_FOUND);
    m_dec = avcodec_alloc_context3(codec);
    if (!m_dec)
        fail(AVERROR(ENOMEM));
    int err = avcodec_parameters_to_context(m_dec, st->codecpar);
    if (err < 0)
        fail(err);
    m_dec->pkt_timebase = st->time_base;
    // One thread per decoder: a station runs many players and decoding ahead is not urgent.
    m_dec->thread_count = 1;
    err = avcodec_open2(m_dec, codec, nullptr);
    if (err < 0)
        fail(err);
    m_sourceChannels = m_dec->ch_layout.nb_channels;
    if (m_sourceChannels <= 0 || m_dec->sample_rate <= 0)
        fail(AVERROR_INVALIDDATA, "no audio format");

    const bool eightBit = st->codecpar->codec_id == AV_CODEC_ID_PCM_U8;
    m_format = PcmFormat(std::uint32_t(m_dec->sample_rate), m_sourceChannels == 1 ? 1 : 2,
                         eightBit ? 8 : 16);
    m_pending.reserve(std::size_t(m_format.nAvgBytesPerSec));  // a second: no regrowth later
}

// Sums packet durations when the container states no length (raw streams without a header).
std::int64_t TcbAudioFileReader::probeDuration() {
    AVStream* st = m_fmt->streams[m_streamIndex];
    std::int64_t end = 0;
    while (av_read_frame(m_fmt, m_pkt) >= 0) {
        if (m_pkt->stream_index == m_streamIndex) {
            const std::int64_t pts = m_pkt->pts != AV_NOPTS_VALUE ? m_pkt->pts - m_ptsOrigin : end;
            end = std::max(end, pts + m_pkt->duration);
        }
        av_packet_unref(m_pkt);
    }
    av_seek_frame(m_fmt, m_streamIndex, m_ptsOrigin, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m_dec);
    return av_rescale_q(end, st->time_base, AVRational{1, 10000000});
}

std::int64_t TcbAudioFileReader::frameOfTime(std::int64_t time) const {
    // Down for frames and up for times, so that the frame of a frame's own time is that frame.
    return av_rescale_rnd(time, m_format.nSamplesPerSec, kUnitsPerSecond, AV_ROUND_DOWN);
}

std::int64_t TcbAudioFileReader::timeOfFrame(std::int64_t frame) const {
    return av_rescale_rnd(frame, kUnitsPerSecond, m_format.nSamplesPerSec, AV_ROUND_UP);
}

void TcbAudioFileReader::appendSilence(std::int64_t frames) {
    const std::size_t bytes = std::size_t(frames) * m_format.nBlockAlign;
    m_pending.resize(m_pending.size() + bytes, m_format.wBitsPerSample == 8 ? 0x80 : 0);
    m_nextFrame += frames;
}

void TcbAudioFileReader::appendFrame(AVFrame* frame) {
    AVStream* st = m_fmt->streams[m_streamIndex];
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) {
        const std::int64_t at = av_rescale_q(pts - m_ptsOrigin, st->time_base,
                                             AVRational{1, int(m_format.nSamplesPerSec)});
        if (m_needSync) {
            m_nextFrame = at;
        } else {
            // A frame later than the samples counted so far means the decoder skipped damaged
            // data: fill the hole with silence so that everything after it keeps its time.
            const std::int64_t gap = at - m_nextFrame;
            const std::int64_t tolerance = m_format.nSamplesPerSec / 200;  // 5 ms of jitter
            if (gap > tolerance && gap < std::int64_t(m_format.nSamplesPerSec) * 2)
                appendSilence(gap);
        }
    } else if (m_needSync) {
        m_nextFrame = m_discardBefore;
    }
    m_needSync = false;

    if (!m_swr || frame->format != m_swrFormat || frame->sample_rate != m_swrRate ||
        frame->ch_layout.nb_channels != m_swrChannels) {
        // (Re)build the converter from what the decoder really delivers; a web radio may change
        // its format in mid-stream.
        swr_free(&m_swr);
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&in, std::max(frame->ch_layout.nb_channels, 1));
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, m_format.nChannels);
        const AVSampleFormat outFmt =
            m_format.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        int err =
            swr_alloc_set_opts2(&m_swr, &out, outFmt, int(m_format.nSamplesPerSec), &in,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (err >= 0)
            err = swr_init(m_swr);
        if (err < 0)
            fail(err);
        m_swrFormat = frame->format;
        m_swrRate = frame->sample_rate;
        m_swrChannels = frame->ch_layout.nb_channels;
    }
    const int maxOut = swr_get_out_samples(m_swr, frame->nb_samples);
    if (maxOut <= 0)
        return;
    const std::size_t old = m_pending.size();
    m_pending.resize(old + std::size_t(maxOut) * m_format.nBlockAlign);
    std::uint8_t* outPtr = m_pending.data() + old;
    const int got = swr_convert(m_swr, &outPtr, maxOut, const_cast<const uint8_t**>(frame->data),
                                frame->nb_samples);
    if (got < 0) {
        m_pending.resize(old);
        fail(got);
    }
    m_pending.resize(old + std::size_t(got) * m_format.nBlockAlign);
    std::int64_t first = m_nextFrame;
    m_nextFrame += got;
    // After a seek, drop what lies before the target so the first sample read is the target's.
    if (first < m_discardBefore) {
        const std::int64_t drop = std::min<std::int64_t>(m_discardBefore - first, got);
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(old),
                        m_pending.begin() + std::ptrdiff_t(old + drop * m_format.nBlockAlign));
    }
}

// Decodes until at least one more frame was converted; false at the end of the stream.
bool TcbAudioFileReader::decodeMore() {
    while (!m_ended) {
        int err = avcodec_receive_frame(m_dec, m_frame);
        if (err >= 0) {
            m_damagedInARow = 0;
            appendFrame(m_frame);
            av_frame_unref(m_frame);
            return true;
        }
        if (err == AVERROR_EOF) {
            m_ended = true;
            break;
        }
        if (err != AVERROR(EAGAIN)) {
            if (err == AVERROR_INVALIDDATA) {
                ++m_damagedPackets;
                continue;
            }
            fail(err);
        }
        if (m_flushed) {
            m_ended = true;
            break;
        }
        armDeadline();
        err = av_read_frame(m_fmt, m_pkt);
        if (err == AVERROR_EOF || (err < 0 && !m_network && avio_feof(m_fmt->pb))) {
            // End of the file, or a file cut short in the middle of a packet: drain the decoder.
            m_flushed = true;
            avcodec_send_packet(m_dec, nullptr);
            continue;
        }
        if (err == AVERROR_INVALIDDATA) {
            if (++m_damagedInARow > kMaxDamagedInARow) {
                m_flushed = true;
                avcodec_send_packet(m_dec, nullptr);
            }
            ++m_damagedPackets;
            continue;
        }
        if (err < 0)
            fail(err);
        if (m_pkt->stream_index != m_streamIndex) {
            av_packet_unref(m_pkt);
            continue;
        }
        err = avcodec_send_packet(m_dec, m_pkt);
        av_packet_unref(m_pkt);
        if (err == AVERROR_INVALIDDATA) {
            // A damaged frame: skip it; the next good frame's timestamp restores the timing.
            ++m_damagedPackets;
            if (++m_damagedInARow > kMaxDamagedInARow) {
                m_flushed = true;
                avcodec_send_packet(m_dec, nullptr);
            }
            continue;
        }
        if (err < 0 && err != AVERROR(EAGAIN))
            fail(err);
    }
    return false;
}

std::uint32_t TcbAudioFileReader::Read(void* buffer, std::uint32_t size) {
    if (size == 0)
        throw EAudioReadError(QStringLiteral("Invalid buffer size."), kInvalidBufferSize);
    const std::int64_t rangeEnd = m_startTime + m_playLength;
    if (m_playLength != 0 && m_currentTime >= rangeEnd)
        return 0;
    const std::uint32_t align = m_format.nBlockAlign;
    std::int64_t wantFrames = size / align;
    bool cut = false;
    if (m_playLength != 0) {
        const std::int64_t left = frameOfTime(rangeEnd) - m_posFrame;
        if (left <= wantFrames) {
            wantFrames = std::max<std::int64_t>(left, 0);
            cut = true;
        }
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t wantBytes = std::size_t(wantFrames) * align;
    std::size_t got = 0;
    while (got < wantBytes) {
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
            if (!decodeMore())
                break;
            continue;
        }
        const std::size_t n = std::min(wantBytes - got, m_pending.size() - m_pendingOffset);
        std::memcpy(out + got, m_pending.data() + m_pendingOffset, n);
        got += n;
        m_pendingOffset += n;
    }
    if (got == 0)
        return 0;
    m_sampleStart = m_currentTime;
    m_posFrame += std::int64_t(got / align);
    m_sampleEnd = cut && got == wantBytes ? rangeEnd : timeOfFrame(m_posFrame);
    if (m_sampleEnd < m_sampleStart)
        m_sampleStart = m_sampleEnd;
    m_currentTime = m_sampleEnd;
    return std::uint32_t(got);
}

void TcbAudioFileReader::Seek(std::int64_t time) {
    if (time == m_currentTime)
        return;
    if (time < m_startTime)
        time = m_startTime;
    else if (time > m_duration && !m_live)
        time = m_duration;
    else if (m_playLength != 0 && time > m_startTime + m_playLength)
        time = m_startTime + m_playLength;
    if (m_live) {
        // A live stream cannot go back; it simply carries on.
        m_currentTime = time;
        return;
    }
    AVStream* st = m_fmt->streams[m_streamIndex];
    const std::int64_t from = std::max<std::int64_t>(time - kSeekPrerollUnits, 0);
    const std::int64_t ts =
        m_ptsOrigin + av_rescale_q(from, AVRational{1, 10000000}, st->time_base);
    armDeadline();
    int err = av_seek_frame(m_fmt, m_streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (err < 0) {
        // Some containers only seek by bytes or not at all; restart from the beginning and let
        // the discard below walk up to the target.
        err = avformat_seek_file(m_fmt, m_streamIndex, INT64_MIN, m_ptsOrigin, m_ptsOrigin, 0);
        if (err < 0)
            fail(err);
    }
    avcodec_flush_buffers(m_dec);
    m_pending.clear();
    m_pendingOffset = 0;
    m_flushed = false;
    m_ended = false;
    m_needSync = true;
    m_posFrame = frameOfTime(time);
    m_discardBefore = m_posFrame;
    m_currentTime = time;
}

void TcbAudioFileReader::SetStartTime(std::int64_t time) {
    if (time == m_startTime)
        return;
    if (time < 0)
        time = 0;
    if (time > m_currentTime)
        Seek(time);
    m_startTime = time;
}

void TcbAudioFileReader::SetPlayLength(std::int64_t length) {
    if (length == m_playLength)
        return;
    if (length != 0 && length < kMinPlayLength)
        length = kMinPlayLength;
    else if (length > kMaxPlayLength)
        length = kMaxPlayLength;
    if (m_startTime + length < m_currentTime)
        Seek(m_startTime);
    m_playLength = length;
}

}  // namespace kavro
