#pragma once
// Fixtures for the metadata tests and the benchmark: MP3 files encoded by FFmpeg, tags built
// byte by byte, synthetic MPEG frames, and ffprobe's frame count as the reference duration.
// Header-only; used from the test's thread only.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro::fixtures {

struct Mp3Encoding {
    int sampleRate = 44100;
    int channels = 2;
    bool vbr = false;
    QString quality = QStringLiteral("128k");  // bit rate for CBR, -q:a value for VBR
    bool infoHeader = true;                    // "Xing"/"Info" frame at the start
};

inline bool toolsPresent() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// Encodes seconds of a 440 Hz tone with LAME through FFmpeg into path, without any tag.
// Returns an empty string on success, else FFmpeg's complaint.
inline QString encodeMp3(const Mp3Encoding& enc, double seconds, const QString& path) {
    QStringList args = {QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-y"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                            .arg(enc.sampleRate)
                            .arg(seconds),
                        QStringLiteral("-ac"),
                        QString::number(enc.channels),
                        QStringLiteral("-c:a"),
                        QStringLiteral("libmp3lame")};
    args << (enc.vbr ? QStringLiteral("-q:a") : QStringLiteral("-b:a")) << enc.quality;
    args << QStringLiteral("-write_xing")
         << (enc.infoHeader ? QStringLiteral("1") : QStringLiteral("0"));
    args << QStringLiteral("-id3v2_version") << QStringLiteral("0")
         << QStringLiteral("-write_id3v1") << QStringLiteral("0") << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") +
               QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    return QString();
}

// The duration ffprobe finds by counting the frames its demuxer reads, in milliseconds.
// (Its plain "duration" field only estimates from the first bit rate when a variable-rate file
// has no info header, so the frame count is the reference.)
inline std::optional<double> ffprobeFrameDurationMs(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
         QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=sample_rate,nb_read_packets"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    const QStringList parts =
        QString::fromLatin1(ffprobe.readAllStandardOutput()).trimmed().split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    const double sampleRate = parts[0].toDouble();
    const double packets = parts[1].toDouble();
    if (sampleRate <= 0)
        return std::nullopt;
    const double samplesPerFrame = sampleRate >= 32000 ? 1152 : 576;
    return packets * samplesPerFrame * 1000.0 / sampleRate;
}

// ffprobe's own "duration" of the file, in milliseconds (what a person would run).
inline std::optional<double> ffprobeDurationMs(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double seconds =
        QString::fromLatin1(ffprobe.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(seconds * 1000.0) : std::nullopt;
}

inline QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    b[0] = char(v);
    b[1] = char(v >> 8);
    b[2] = char(v >> 16);
    b[3] = char(v >> 24);
    return b;
}

inline QByteArray synchsafe(quint32 v) {
    QByteArray b(4, '\0');
    b[0] = char((v >> 21) & 0x7F);
    b[1] = char((v >> 14) & 0x7F);
    b[2] = char((v >> 7) & 0x7F);
    b[3] = char(v & 0x7F);
    return b;
}

// One ID3v2.3 frame (flags zero).
inline QByteArray id3v2Frame(const char* id, const QByteArray& data) {
    return QByteArray(id, 4) + be32(quint32(data.size())) + QByteArray(2, '\0') + data;
}

// A tag with the given frames; padded with zero bytes up to tagSize (the size in the header,
// without the 10-byte header) when that is larger than the frames.
inline QByteArray id3v2Tag(const QList<QByteArray>& frames, int tagSize = 0, int major = 3) {
    QByteArray body;
    for (const QByteArray& f : frames)
        body += f;
    if (body.size() < tagSize)
        body += QByteArray(tagSize - body.size(), '\0');
    return QByteArray("ID3") + char(major) + '\0' + '\0' + synchsafe(quint32(body.size())) + body;
}

inline QByteArray utf16le(const QString& text) {
    QByteArray b;
    for (QChar c : text) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

inline QByteArray id3v1Tag(const QByteArray& title, const QByteArray& artist,
                           const QByteArray& album, const QByteArray& year,
                           const QByteArray& comment, int track, int genre) {
    auto field = [](const QByteArray& v, int n) {
        return v.left(n) + QByteArray(n - qMin<qsizetype>(n, v.size()), '\0');
    };
    QByteArray tag =
        "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
    if (track >= 0)
        tag += field(comment, 28) + '\0' + char(track);
    else
        tag += field(comment, 30);
    tag += char(genre);
    return tag;
}

// An APEv2 tag: header (when withHeader), items, footer.
inline QByteArray apeTag(const QList<QPair<QByteArray, QByteArray>>& items, bool withHeader = true,
                         quint32 version = 2000) {
    QByteArray body;
    for (const auto& [key, value] : items)
        body += le32(quint32(value.size())) + le32(0) + key + '\0' + value;
    const quint32 size = quint32(body.size() + 32);
    const quint32 flags = withHeader ? (1u << 31) : 0;
    auto block = [&](bool isHeader) {
        return QByteArray("APETAGEX") + le32(version) + le32(size) + le32(quint32(items.size())) +
               le32(flags | (isHeader ? (1u << 29) : 0)) + QByteArray(8, '\0');
    };
    return (withHeader ? block(true) : QByteArray()) + body + block(false);
}

// count frames of the header b0..b3 (frame length given), zero-filled after the header.
inline QByteArray mpegFrames(quint8 b1, quint8 b2, quint8 b3, int frameLength, int count) {
    QByteArray frame(frameLength, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(b1);
    frame[2] = char(b2);
    frame[3] = char(b3);
    return frame.repeated(count);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kavro::fixtures
