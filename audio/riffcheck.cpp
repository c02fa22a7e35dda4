#include "audio/riffcheck.h"

#include <QFile>

#include <cstdint>

namespace kavro {

namespace {

std::uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

std::uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}

// A chunk id is four printable characters. Anything else means the walk lost its way (a writer
// that left out a pad byte, say), and the decoder is left to judge the rest.
bool isChunkId(const char* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    return true;
}

// Enough for any real file's leading chunks; a longer run is left to the decoder.
constexpr int kMaxChunks = 4096;

}  // namespace

QString CheckRiffWaveHeader(const QString& path, int* formatTag) {
    if (formatTag)
        *formatTag = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};  // the decoder reports the file's own error
    const qint64 fileSize = f.size();
    char head[12];
    if (f.read(head, 12) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return {};
    qint64 pos = 12;
    for (int n = 0; n < kMaxChunks && pos + 8 <= fileSize; ++n) {
        char ch[8];
        if (!f.seek(pos) || f.read(ch, 8) != 8)
            return {};
        if (!isChunkId(ch))
            return {};
        const QString id = QString::fromLatin1(ch, 4);
        if (id == QLatin1String("data"))
            return {};  // audio follows; a cut-short data chunk still plays what it holds
        const qint64 size = le32(ch + 4);
        if (pos + 8 + size > fileSize)
            return QStringLiteral(
                       "Damaged WAV header: chunk '%1' claims %2 bytes, beyond the "
                       "end of the %3-byte file.")
                .arg(id)
                .arg(size)
                .arg(fileSize);
        if (id == QLatin1String("fmt ") && size >= 16) {
            char fmt[16];
            if (f.read(fmt, 16) != 16)
                return {};
            if (formatTag)
                *formatTag = le16(fmt);
            const int channels = le16(fmt + 2);
            const std::uint32_t rate = le32(fmt + 4);
            if (channels < 1 || channels > kMaxWaveChannels)
                return QStringLiteral("Damaged WAV header: %1 channels.").arg(channels);
            if (rate < 1 || rate > std::uint32_t(kMaxWaveSampleRate))
                return QStringLiteral("Damaged WAV header: sample rate %1.").arg(rate);
        }
        pos += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace kavro
