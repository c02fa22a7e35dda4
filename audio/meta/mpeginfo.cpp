#include "audio/meta/mpeginfo.h"

#include "audio/meta/apev2tag.h"
#include "audio/meta/id3v1tag.h"
#include "audio/meta/id3v2tag.h"
#include "audio/meta/metabytes.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavro {

namespace {

using metabytes::u32be;

// The frame count an encoder left in the first frame: LAME's "Xing" (variable) or "Info"
// (constant) header behind the side information, or Fraunhofer's "VBRI" header at byte 36.
struct InfoHeader {
    bool found = false;
    bool variable = false;
    qint64 frames = 0;  // 0 when the header carries none
    qint64 bytes = 0;   // stream bytes the encoder wrote, first frame included; 0 when unknown
};

InfoHeader readInfoHeader(QByteArrayView frame, const TMpegFrameHdr& hdr) {
    InfoHeader info;
    int sideInfo;
    if (hdr.version == 1)
        sideInfo = hdr.singleChannel() ? 17 : 32;
    else
        sideInfo = hdr.singleChannel() ? 9 : 17;
    const int crc = hdr.crcProtected() ? 2 : 0;
    for (const int at : {4 + sideInfo, 4 + sideInfo + crc}) {
        const QByteArrayView tag = frame.size() >= at + 4 ? frame.sliced(at, 4) : QByteArrayView();
        if (tag == "Xing" || tag == "Info") {
            const quint32 flags = u32be(frame, at + 4);
            qsizetype field = at + 8;
            info.found = true;
            info.variable = tag == "Xing";
            if (flags & 1) {
                info.frames = u32be(frame, field);
                field += 4;
            }
            if (flags & 2)
                info.bytes = u32be(frame, field);
            return info;
        }
    }
    const int vbri = 36 + crc;
    if (frame.size() >= vbri + 18 && frame.sliced(vbri, 4) == "VBRI") {
        info.found = true;
        info.variable = true;
        info.bytes = u32be(frame, vbri + 10);
        info.frames = u32be(frame, vbri + 14);
    }
    return info;
}

bool isLayer3(const TMpegFrameHdr& hdr) {
    return hdr.valid && hdr.layer == 3;
}

}  // namespace

void TMpegInfo::reset() {
    *this = TMpegInfo{};
}

void TMpegInfo::readFile(const QString& fileName) {
    reset();
    if (fileName.trimmed().isEmpty())
        return;
    FileByteSource source(fileName);
    if (!source.isOpen())
        return;
    read(source);
    const QFileInfo fileInfo(fileName);
    m_fileSize = source.size();
    const QDateTime modified = fileInfo.lastModified();
    m_fileDate = modified.isValid() ? modified.toMSecsSinceEpoch() : -1;
    m_fileAttributes = static_cast<int>(fileInfo.permissions());
}

void TMpegInfo::readBytes(QByteArrayView file) {
    MemoryByteSource source(file);
    read(source);
}

qint64 TMpegInfo::findFirstFrame(ByteSource& source, qint64 from, qint64 to) {
    // The first layer 3 header that the next frame confirms (a header of the same version and
    // sample rate where this frame ends) wins; failing any, the first layer 3 header at all. A
    // lone 0xFF 0xFB in a picture or in junk before the audio does not pass for the start.
    qint64 firstSeen = -1;
    ByteWindow scan(source, 0);
    ByteWindow peek(source, 4);
    // The audio nearly always starts right where the tags end: a small first read, larger ones
    // after it.
    qint64 chunkSize = 4 * 1024;
    for (qint64 chunkStart = from; chunkStart < to;
         chunkStart += chunkSize, chunkSize = std::min<qint64>(chunkSize * 4, 256 * 1024)) {
        // Three bytes of overlap so that a header across two chunks is found.
        const QByteArrayView chunk = scan.at(chunkStart, chunkSize + 3);
        const auto* p = reinterpret_cast<const std::uint8_t*>(chunk.data());
        const qint64 last = std::min<qint64>(chunk.size() - 4, to - chunkStart - 1);
        for (qint64 i = 0; i <= last && i < chunkSize; ++i) {
            if (p[i] != 0xFF || p[i + 1] < 0xE0)
                continue;
            TMpegFrameHdr hdr;
            if (!hdr.decode(p[i], p[i + 1], p[i + 2], p[i + 3]) || hdr.layer != 3)
                continue;
            const qint64 at = chunkStart + i;
            if (firstSeen < 0)
                firstSeen = at;
            if (hdr.frameLength <= 4)
                continue;
            const qint64 nextInChunk = i + hdr.frameLength;
            const QByteArrayView nextBytes = nextInChunk + 4 <= chunk.size()
                                                 ? chunk.sliced(nextInChunk, 4)
                                                 : peek.at(at + hdr.frameLength, 4);
            TMpegFrameHdr next;
            if (next.decode(nextBytes) && next.layer == 3 && next.version == hdr.version &&
                next.sampleRate == hdr.sampleRate)
                return at;
        }
    }
    return firstSeen;
}

void TMpegInfo::read(ByteSource& source) {
    reset();
    const qint64 fileSize = source.size();
    m_fileSize = fileSize;

    const TAPEv2Tag::Place ape = TAPEv2Tag::locate(source);
    const bool id3v1 =
        fileSize >= TID3v1Tag::kTagSize && source.read(fileSize - TID3v1Tag::kTagSize, 3) == "TAG";
    qint64 audioStart = TID3v2Tag::totalSize(source);
    if (ape.location == TAPEv2Tag::Location::AfterId3v2 ||
        ape.location == TAPEv2Tag::Location::AtStart)
        audioStart += ape.size;
    if (audioStart >= fileSize)
        return;

    // The limit counts from the end of the tags, so that a large cover picture does not push
    // the audio out of reach.
    const qint64 scanEnd = std::min(fileSize, audioStart + kSearchLimit);
    m_firstFrameOffset = findFirstFrame(source, audioStart, scanEnd);
    if (m_firstFrameOffset < 0)
        return;
    const QByteArray firstBytes = source.read(m_firstFrameOffset, 4);
    m_firstFrame.decode(firstBytes);

    // Free format gives no frame length to step by and no bit rate to divide by.
    if (m_firstFrame.freeFormat())
        return;

    const InfoHeader info =
        readInfoHeader(source.read(m_firstFrameOffset, m_firstFrame.frameLength), m_firstFrame);
    // Two neighbouring frames of different lengths (padding aside) mean a variable bit rate. A
    // frame with an info header holds no audio and takes whatever bit rate fits the header, so
    // the two frames after it are compared instead.
    qint64 compareAt = m_firstFrameOffset;
    TMpegFrameHdr one = m_firstFrame;
    if (info.found) {
        compareAt += m_firstFrame.frameLength;
        one.decode(source.read(compareAt, 4));
    }
    TMpegFrameHdr two;
    if (isLayer3(one) && one.frameLength > 4)
        two.decode(source.read(compareAt + one.frameLength, 4));
    m_variableBitRate =
        info.variable || (isLayer3(two) && std::abs(one.frameLength - two.frameLength) > 1);

    qint64 audioEnd = fileSize;
    if (id3v1)
        audioEnd -= TID3v1Tag::kTagSize;
    if (ape.location == TAPEv2Tag::Location::BeforeId3v1 ||
        ape.location == TAPEv2Tag::Location::AtEnd)
        audioEnd -= ape.size;
    const qint64 audioBytes = audioEnd - m_firstFrameOffset;
    if (audioBytes <= 0)
        return;

    // A count is trusted unless the file cannot hold it: a download cut short keeps the count
    // of the whole stream, and the frames still have to be counted one by one.
    constexpr qint64 kSmallestFrame = 24;  // 8 kbit/s at 24000 Hz
    const bool countFits = info.frames > 0 && info.frames * kSmallestFrame <= audioBytes &&
                           info.bytes <= audioBytes + 2 * m_firstFrame.frameLength;
    if (countFits) {
        m_frameCount = info.frames;
        m_durationMs =
            std::llround(static_cast<double>(info.frames) * m_firstFrame.samplesPerFrame * 1000.0 /
                         m_firstFrame.sampleRate);
        m_durationSource = DurationSource::FrameCount;
        return;
    }

    if (m_variableBitRate) {
        // The frame that carries an info header holds no audio; any other first frame does.
        qint64 pos = m_firstFrameOffset;
        double seconds = 0;
        qint64 frames = 0;
        if (info.found)
            pos += m_firstFrame.frameLength;
        ByteWindow walk(source);
        TMpegFrameHdr hdr;
        while (pos + 4 <= fileSize && hdr.decode(walk.at(pos, 4)) && hdr.frameLength > 4) {
            seconds += static_cast<double>(hdr.samplesPerFrame) / hdr.sampleRate;
            ++frames;
            pos += hdr.frameLength;
        }
        m_frameCount = frames;
        m_durationMs = std::llround(seconds * 1000.0);
        m_durationSource = frames > 0 ? DurationSource::FrameWalk : DurationSource::None;
        return;
    }

    // bytes * 8 bits / (kbit/s) gives milliseconds; rounded to the nearest. An info frame is
    // no audio, and its bit rate is not the stream's: the frame after it tells.
    qint64 bitRate = m_firstFrame.bitRate;
    qint64 cbrBytes = audioBytes;
    if (info.found && isLayer3(one) && one.bitRate > 0) {
        bitRate = one.bitRate;
        cbrBytes -= m_firstFrame.frameLength;
    }
    m_durationMs = (std::max<qint64>(cbrBytes, 0) * 8 + bitRate / 2) / bitRate;
    m_durationSource = DurationSource::BitRate;
}

}  // namespace kavro
