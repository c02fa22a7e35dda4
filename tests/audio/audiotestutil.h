#pragma once
// Fixtures and measurements for the audio tests: tone and ramp files made in code (FFmpeg's own
// encoders through the ffmpeg command), a WAV reader for what virtual devices recorded, and the
// level, frequency and timing measures the tests compare.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace kavro::test {

// Runs ffmpeg with args and the output path; returns its error output ("" on success).
inline QString runFfmpeg(const QStringList& args, const QString& out) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-y", "-hide_banner", "-loglevel", "error", "-nostdin"} + args +
                QStringList{out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + QStringLiteral(" (ffmpeg failed)");
    return QString();
}

// A sine tone of `freq` Hz and peak `amplitude` (1.0 = full scale) on every channel, encoded by
// ffmpeg with `codecArgs` (container chosen by the file name).
inline QString makeTone(const QString& path, double freq, double seconds, double amplitude = 0.5,
                        int rate = 44100, int channels = 2, const QStringList& codecArgs = {}) {
    // One expression per channel: an up-mix by ffmpeg would change the level.
    const QString one = QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitude).arg(freq);
    QStringList exprs;
    for (int c = 0; c < channels; ++c)
        exprs << one;
    const QString layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "5.1";
    const QStringList args{"-f", "lavfi", "-i",
                           QStringLiteral("aevalsrc=%1:c=%2:s=%3:d=%4")
                               .arg(exprs.join('|'), layout)
                               .arg(rate)
                               .arg(seconds)};
    return runFfmpeg(args + codecArgs, path);
}

inline void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xff)).append(char(v >> 8));
}
inline void put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// 16-bit WAV header; dataBytes is what the header claims, which a test may make lie.
inline QByteArray wavHeader(int rate, int channels, std::uint32_t dataBytes) {
    QByteArray h;
    h.append("RIFF");
    put32(h, 36 + dataBytes);
    h.append("WAVEfmt ");
    put32(h, 16);
    put16(h, 1);
    put16(h, std::uint16_t(channels));
    put32(h, std::uint32_t(rate));
    put32(h, std::uint32_t(rate * channels * 2));
    put16(h, std::uint16_t(channels * 2));
    put16(h, 16);
    h.append("data");
    put32(h, dataBytes);
    return h;
}

// A stereo 16-bit WAV whose samples tell their own frame number: left = 1000 + frame % 31000,
// right = 1000 + frame / 31000. Never 0, so silence around it is told apart.
inline bool makeRamp(const QString& path, double seconds, int rate = 44100) {
    const int frames = int(seconds * rate);
    QByteArray data;
    data.reserve(frames * 4);
    for (int f = 0; f < frames; ++f) {
        put16(data, std::uint16_t(1000 + f % 31000));
        put16(data, std::uint16_t(1000 + f / 31000));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(wavHeader(rate, 2, std::uint32_t(data.size())));
    file.write(data);
    return true;
}

inline std::int64_t rampFrame(int left, int right) {
    return std::int64_t(right - 1000) * 31000 + (left - 1000);
}

struct Wav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;  // interleaved, 8-bit widened to 16
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
    std::int16_t at(std::int64_t frame, int ch) const {
        return samples[std::size_t(frame * channels + ch)];
    }
};

inline std::uint32_t get32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}

// Reads the 44-byte-header WAV files the virtual devices write; the data size comes from the
// header, so a header that does not describe the data shows up as a mismatch.
inline Wav readWav(const QString& path) {
    Wav w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return w;
    const QByteArray all = f.readAll();
    if (all.size() < 44 || !all.startsWith("RIFF"))
        return w;
    const char* h = all.constData();
    w.channels = std::uint8_t(h[22]) | std::uint8_t(h[23]) << 8;
    w.rate = int(get32(h + 24));
    w.bits = std::uint8_t(h[34]);
    const std::uint32_t dataBytes = std::min<std::uint32_t>(get32(h + 40), all.size() - 44);
    if (w.bits == 8) {
        for (std::uint32_t i = 0; i < dataBytes; ++i)
            w.samples.push_back(std::int16_t((int(std::uint8_t(h[44 + i])) - 128) * 256));
    } else {
        for (std::uint32_t i = 0; i + 1 < dataBytes; i += 2)
            w.samples.push_back(std::int16_t(std::uint8_t(h[44 + i]) | (h[45 + i] << 8)));
    }
    return w;
}

// Peak amplitude (1.0 = full scale) of a sine estimated from its RMS over [from, to).
inline double sineAmplitude(const Wav& w, int ch, std::int64_t from, std::int64_t to) {
    double sum = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const double v = w.at(i, ch) / 32768.0;
        sum += v * v;
    }
    return std::sqrt(2.0 * sum / double(std::max<std::int64_t>(to - from, 1)));
}

inline double dbOf(double ratio) {
    return 20.0 * std::log10(std::max(ratio, 1e-9));
}

// Frequency from the count of rising zero crossings over [from, to).
inline double zeroCrossingHz(const Wav& w, int ch, std::int64_t from, std::int64_t to) {
    std::int64_t first = -1, last = -1, count = 0;
    for (std::int64_t i = from + 1; i < to; ++i) {
        if (w.at(i - 1, ch) < 0 && w.at(i, ch) >= 0) {
            if (first < 0)
                first = i;
            else
                ++count;
            last = i;
        }
    }
    if (count == 0)
        return 0;
    return double(count) * w.rate / double(last - first);
}

// First and last frame whose sample on ch has a magnitude above threshold; -1 when none.
inline std::int64_t firstLoud(const Wav& w, int ch, int threshold = 100, std::int64_t from = 0) {
    for (std::int64_t i = from; i < w.frames(); ++i)
        if (std::abs(int(w.at(i, ch))) > threshold)
            return i;
    return -1;
}
inline std::int64_t lastLoud(const Wav& w, int ch, int threshold = 100) {
    for (std::int64_t i = w.frames() - 1; i >= 0; --i)
        if (std::abs(int(w.at(i, ch))) > threshold)
            return i;
    return -1;
}

// Keeps every core busy with spinning threads while it lives, so that a test can show that a
// result does not depend on how the machine schedules its threads.
class BusyCores {
public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~BusyCores() {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

}  // namespace kavro::test
