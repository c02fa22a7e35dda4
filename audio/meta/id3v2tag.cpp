/*
 * Reads an ID3v2.3 or 2.4 tag from the start of a source into a list of frame identifiers with
 * their decoded text and raw bytes. reset seeds the list with defaultFrameIds, so these frames
 * always have an entry. read then walks the frames after the header and any extended header,
 * stopping at padding, a bad size or the tag size, and passes each frame's data to an id3v2text
 * decoder and then to store. Repeated frames are appended to one entry, except APIC, which gets a
 * new entry each time so that pictures can parse each one separately. totalSize gives how far the
 * tag reaches without reading any frames.
 */
#include "audio/meta/id3v2tag.h"

#include "audio/meta/id3v2text.h"
#include "audio/meta/metabytes.h"

namespace kavro {

namespace {

using metabytes::byteAt;
using metabytes::synchsafe;
using metabytes::u32be;

// Bits of the header's flags byte at offset 5.
constexpr std::uint8_t kFlagExtendedHeader = 0x40;
constexpr std::uint8_t kFlagFooter = 0x10;

// Picture frames are kept as raw bytes only, and their text stays empty.
bool isPictureFrame(const QString& id) {
    return id == QLatin1String("APIC") || id == QLatin1String("TPIC");
}

// Frames whose text is preceded by a language code are decoded by languageText.
bool isLanguageFrame(const QString& id) {
    return id == QLatin1String("COMM") || id == QLatin1String("USLT");
}

}  // namespace

std::optional<TID3v2Picture> TID3v2Picture::parse(QByteArrayView d) {
    // encoding, MIME type ended by zero, picture type, description ended by zero, image
    if (d.size() < 4)
        return std::nullopt;
    const std::uint8_t encoding = byteAt(d, 0);
    const qsizetype mimeEnd = d.indexOf('\0', 1);
    // The picture type byte must exist after the MIME type's zero.
    if (mimeEnd < 0 || mimeEnd + 1 >= d.size())
        return std::nullopt;
    TID3v2Picture picture;
    picture.mimeType = QString::fromLatin1(d.sliced(1, mimeEnd - 1));
    picture.pictureType = byteAt(d, mimeEnd + 1);
    const QByteArrayView rest = d.sliced(mimeEnd + 2);
    qsizetype imageStart = -1;
    // Encodings 1 and 2 are UTF-16: the description ends at the first pair of zero bytes at an
    // even position, and that pair is included in the text passed to utf16Text.
    if (encoding == 1 || encoding == 2) {
        for (qsizetype i = 0; i + 1 < rest.size(); i += 2)
            if (rest[i] == '\0' && rest[i + 1] == '\0') {
                imageStart = i + 2;
                break;
            }
        if (imageStart >= 0)
            picture.description = id3v2text::utf16Text(rest.first(imageStart), encoding == 2);
    } else {
        // Any other encoding ends the description at one zero byte; 3 is decoded as UTF-8, the
        // rest as single-byte text.
        const qsizetype zero = rest.indexOf('\0');
        if (zero >= 0) {
            imageStart = zero + 1;
            picture.description = encoding == 3 ? id3v2text::utf8Text(rest.first(zero))
                                                : id3v2text::singleByteText(rest.first(zero));
        }
    }
    // Without a description terminator there is no image start, so the frame is not a picture.
    if (imageStart < 0)
        return std::nullopt;
    picture.imageData = rest.sliced(imageStart).toByteArray();
    return picture;
}

const QStringList& TID3v2Tag::defaultFrameIds() {
    static const QStringList ids = {
        QStringLiteral("TIT2"), QStringLiteral("TPE1"), QStringLiteral("TLAN"),
        QStringLiteral("TCON"), QStringLiteral("TIT1"), QStringLiteral("TCOM"),
        QStringLiteral("TEXT"), QStringLiteral("TALB"), QStringLiteral("POSS"),
        QStringLiteral("TDLY"), QStringLiteral("TYER"), QStringLiteral("TPUB"),
        QStringLiteral("TRCK"), QStringLiteral("COMM"), QStringLiteral("USLT")};
    return ids;
}

// Only the 10-byte header is read; the frames are not touched.
qint64 TID3v2Tag::totalSize(ByteSource& source) {
    const QByteArray header = source.read(0, kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith("ID3"))
        return 0;
    // The footer flag counts only from version 4; e.g. a 2.4 tag with a footer and a synchsafe
    // size of 1000 totals 1020 bytes.
    const bool footer = byteAt(header, 3) >= 4 && (byteAt(header, 5) & kFlagFooter) != 0;
    return kHeaderSize + synchsafe(header, 6) + (footer ? kHeaderSize : 0);
}

void TID3v2Tag::reset() {
    m_present = false;
    m_readDone = false;
    m_tagSize = 0;
    m_reducedSize = 0;
    m_ids = defaultFrameIds();
    m_values = QStringList(m_ids.size(), QString());
    m_raw = QList<QByteArray>(m_ids.size());
}

void TID3v2Tag::readFile(const QString& fileName) {
    FileByteSource source(fileName);
    read(source);
    m_fileName = fileName;
}

void TID3v2Tag::readBytes(QByteArrayView file) {
    MemoryByteSource source(file);
    read(source);
    m_fileName.clear();
}

void TID3v2Tag::read(ByteSource& source) {
    reset();
    const qint64 fileSize = source.size();
    const QByteArray header = source.read(0, kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith("ID3"))
        return;
    m_present = true;
    m_tagSize = synchsafe(header, 6);
    m_reducedSize = m_tagSize;

    const int major = byteAt(header, 3);
    // Version 2.2 has three-letter identifiers and six-byte frame headers: read as 2.3 it gives
    // nothing but garbage, so only its size is used.
    if (major != 3 && major != 4)
        return;

    qint64 pos = kHeaderSize;
    if (byteAt(header, 5) & kFlagExtendedHeader) {
        // Its size counts itself in 2.4 (synchsafe) and does not in 2.3.
        const QByteArray ext = source.read(pos, 4);
        // Example: a 2.3 size word of 6 skips 10 bytes, while a 2.4 synchsafe size of 6 skips 6.
        const qint64 extSize = major == 4 ? synchsafe(ext, 0) : qint64{u32be(ext, 0)} + 4;
        if (ext.size() < 4 || extSize > fileSize)
            return;
        pos += extSize;
    }

    qint64 tempBytes = 0;
    // The walk stops at a zero byte (padding), a size that cannot fit in the file, a short read,
    // or once pos reaches m_tagSize.
    while (pos < m_tagSize) {
        const QByteArray frame = source.read(pos, kHeaderSize);
        if (frame.size() < kHeaderSize || frame[0] == '\0')  // padding
            break;
        const QString id = QString::fromLatin1(frame.first(4));
        // Version 2.3 frame sizes are plain big-endian.
        qint64 size = u32be(frame, 4);
        // Version 2.4 sizes are synchsafe, except from taggers that wrote 2.3 sizes into a 2.4
        // tag; a size with a high bit set in any byte can only be one of those.
        if (major == 4 && (u32be(frame, 4) & 0x80808080u) == 0)
            size = synchsafe(frame, 4);
        // A size of zero, or one larger than the file holds after this frame header, ends the walk
        // before any data is read.
        if (size <= 0 || size > fileSize - pos - kHeaderSize)
            break;
        const QByteArray data = source.read(pos + kHeaderSize, size);
        if (data.size() != size)
            break;  // the file shrank under us
        if (isPictureFrame(id))
            store(id, QString(), data);
        else if (isLanguageFrame(id))
            store(id, id3v2text::languageText(data), QByteArray());
        else if (id == QLatin1String("SYLT"))
            store(id, id3v2text::languageHeuristicText(data), QByteArray());
        else
            store(id, id3v2text::genericText(data), QByteArray());
        // TEMP frames are counted with their headers, so m_reducedSize is the tag size without
        // them.
        if (id == QLatin1String("TEMP"))
            tempBytes += size + kHeaderSize;
        pos += kHeaderSize + size;
    }
    m_readDone = true;
    // Clamped at zero in case the counted TEMP bytes exceed the declared tag size.
    m_reducedSize = std::max<qint64>(0, m_tagSize - tempBytes);
}

void TID3v2Tag::store(const QString& id, const QString& text, const QByteArray& raw) {
    // APIC always gets a new entry so each picture keeps its own bytes; any other repeated id,
    // default or not, is concatenated onto its first entry.
    const qsizetype i = id == QLatin1String("APIC") ? -1 : m_ids.indexOf(id);
    if (i < 0) {
        m_ids << id;
        m_values << text;
        m_raw << raw;
        return;
    }
    // Text and raw bytes are concatenated without a separator.
    m_values[i] += text;
    m_raw[i] += raw;
}

QString TID3v2Tag::getFrame(const QString& identifier) const {
    // Gives the text of the first entry with this id; for picture frames that text is empty.
    const qsizetype i = m_ids.indexOf(identifier);
    return i < 0 ? QString() : m_values[i];
}

QList<TID3v2Picture> TID3v2Tag::pictures() const {
    QList<TID3v2Picture> list;
    for (qsizetype i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] != QLatin1String("APIC"))
            continue;
        // APIC entries whose bytes do not parse are left out of the list.
        if (auto picture = TID3v2Picture::parse(m_raw[i]))
            list << *picture;
    }
    return list;
}

}  // namespace kavro
