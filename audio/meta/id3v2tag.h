#pragma once
// Reads an ID3v2 tag at the start of a file: its size (where the audio starts) and its frames,
// texts decoded to QString and pictures kept as raw bytes. Frames are read as laid out in
// version 2.3 (version 2.4 frame sizes are synchsafe and read so); unsynchronisation,
// compression and encryption are not undone. Not thread-safe: one object per thread; reuse it
// for file after file.

#include "audio/meta/bytesource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro {

// The parts of an "APIC" frame.
struct TID3v2Picture {
    QString mimeType;
    int pictureType = 0;  // 3 = front cover
    QString description;
    QByteArray imageData;

    // Splits raw frame data; nullopt when it is too damaged to hold an image.
    static std::optional<TID3v2Picture> parse(QByteArrayView frameData);
};

class TID3v2Tag {
public:
    static constexpr qint64 kHeaderSize = 10;

    // Bytes the tag takes at the start of the source (header, frames, padding, footer); 0 when
    // the source does not start with "ID3". May exceed the source when the tag is damaged.
    static qint64 totalSize(ByteSource& source);

    // Resets the lists to the fifteen default identifiers with empty values, then reads the tag
    // of fileName. A missing file leaves the defaults: nothing of an earlier file remains.
    void readFile(const QString& fileName);
    void readBytes(QByteArrayView file);
    void read(ByteSource& source);

    bool isPresent() const { return m_present; }
    bool isReadDone() const { return m_readDone; }
    // The 28-bit size of the header: the tag without its 10-byte header.
    qint64 tagSize() const { return m_tagSize; }
    // The tag size without any "TEMP" frames (header included).
    qint64 reducedSize() const { return m_reducedSize; }
    const QString& fileName() const { return m_fileName; }

    // The value of identifier; empty when it is not in the list. Text frames only; for pictures
    // walk the lists.
    QString getFrame(const QString& identifier) const;
    // Parallel lists. rawValues() holds the bytes of "APIC" and "TPIC" frames (empty for text
    // frames); values() holds the texts (empty for pictures).
    const QStringList& frameIds() const { return m_ids; }
    const QStringList& values() const { return m_values; }
    const QList<QByteArray>& rawValues() const { return m_raw; }
    // Every "APIC" frame that parses, in the order of the tag.
    QList<TID3v2Picture> pictures() const;

    static const QStringList& defaultFrameIds();

private:
    void reset();
    void store(const QString& id, const QString& text, const QByteArray& raw);

    bool m_present = false;
    bool m_readDone = false;
    qint64 m_tagSize = 0;
    qint64 m_reducedSize = 0;
    QString m_fileName;
    QStringList m_ids;
    QStringList m_values;
    QList<QByteArray> m_raw;
};

}  // namespace kavro
