#pragma once
// Analyses an MPEG audio (layer 3) file: where its first frame is, whether its bit rate varies,
// and how long it plays. A file without a layer 3 frame near its start, or with a free-format bit
// rate, has duration 0. Not thread-safe: one object per thread; reuse it for file after file,
// every read starts from scratch.

#include "audio/meta/bytesource.h"
#include "audio/meta/mpegframe.h"

#include <QString>

namespace kavro {

class TMpegInfo {
public:
    // How far past the end of the tags the first layer 3 frame is looked for.
    static constexpr qint64 kSearchLimit = 1024000;

    enum class DurationSource {
        None,        // no duration: no layer 3 frame, free format or no audio bytes
        FrameCount,  // the frame count of a "Xing", "Info" or "VBRI" header in the first frame
        FrameWalk,   // variable bit rate: every frame counted
        BitRate,     // constant bit rate: audio bytes divided by the bit rate
    };

    void readFile(const QString& fileName);
    void readBytes(QByteArrayView file);
    void read(ByteSource& source);

    const TMpegFrameHdr& firstFrame() const { return m_firstFrame; }
    qint64 firstFrameOffset() const { return m_firstFrameOffset; }  // -1 when none found
    bool isVariableBitRate() const { return m_variableBitRate; }
    qint64 duration() const { return m_durationMs; }  // milliseconds
    DurationSource durationSource() const { return m_durationSource; }
    // Frames behind the duration (FrameCount and FrameWalk); 0 otherwise.
    qint64 frameCount() const { return m_frameCount; }

    qint64 fileSize() const { return m_fileSize; }           // -1 when unknown
    qint64 fileDate() const { return m_fileDate; }           // ms since the epoch, -1 when unknown
    int fileAttributes() const { return m_fileAttributes; }  // QFile permissions, 0 when unknown

private:
    void reset();
    qint64 findFirstFrame(ByteSource& source, qint64 from, qint64 to);

    TMpegFrameHdr m_firstFrame;
    qint64 m_firstFrameOffset = -1;
    bool m_variableBitRate = false;
    qint64 m_durationMs = 0;
    DurationSource m_durationSource = DurationSource::None;
    qint64 m_frameCount = 0;
    qint64 m_fileSize = -1;
    qint64 m_fileDate = -1;
    int m_fileAttributes = 0;
};

}  // namespace kavro
