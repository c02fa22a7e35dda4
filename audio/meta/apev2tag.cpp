/*
 * Locates an APEv2 tag by its 32-byte APETAGEX header or footer and parses its items into parallel
 * key, text and raw-byte lists. locate first looks for a footer, either just before a trailing
 * ID3v1 tag or at the very end of the file. If that fails, it looks for a header at offset 0 or
 * right after an ID3v2 tag, whose size TID3v2Tag::totalSize gives. Each candidate is checked
 * against the file before a Place is returned, and read then fetches only the item bytes that
 * Place names; a start of -1 means no tag.
 */
#include "audio/meta/apev2tag.h"

#include "audio/meta/id3v2tag.h"
#include "audio/meta/metabytes.h"

namespace kavro {

namespace {

using metabytes::u32le;

// Bits of the flags word at offset 20: bit 31 announces a header, bit 30 says no footer follows.
constexpr quint32 kHasHeader = 1u << 31;
constexpr quint32 kHasNoFooter = 1u << 30;
constexpr qint64 kId3v1Size = 128;

// What readBlock found in one 32-byte block: the little-endian size at offset 12, the item count
// at 16 and the flags at 20.
struct Block {
    bool found = false;
    quint32 size = 0;  // items and footer, never the header
    quint32 itemCount = 0;
    quint32 flags = 0;
};

Block readBlock(ByteSource& source, qint64 offset) {
    Block block;
    const QByteArray bytes = source.read(offset, TAPEv2Tag::kBlockSize);
    // A block cut short by the file end, or one without the APETAGEX preamble, is no block, and
    // found stays false.
    if (bytes.size() != TAPEv2Tag::kBlockSize || !bytes.startsWith("APETAGEX"))
        return block;
    block.found = true;
    block.size = u32le(bytes, 12);
    block.itemCount = u32le(bytes, 16);
    block.flags = u32le(bytes, 20);
    return block;
}

// A footer that ends at footerEnd: the tag runs back from there by its size, plus the header
// when the flags announce one and it is there (version 1 tags and some writers have none).
TAPEv2Tag::Place placeFromFooter(ByteSource& source, const Block& footer, qint64 footerEnd,
                                 TAPEv2Tag::Location where) {
    TAPEv2Tag::Place place;
    // Example: a footer with size 100 ending at 1000 puts the items at 900 (the size covers the 68
    // item bytes and the 32-byte footer); a header, if present, would be at 868.
    const qint64 itemsStart = footerEnd - footer.size;
    // A size below one block cannot even hold the footer, and one reaching back past the file
    // start is damaged; both give a Place with start -1.
    if (footer.size < TAPEv2Tag::kBlockSize || itemsStart < 0)
        return place;
    // A header is counted only when the flag says so and a block is really found 32 bytes before
    // the items.
    const bool header = (footer.flags & kHasHeader) && itemsStart >= TAPEv2Tag::kBlockSize &&
                        readBlock(source, itemsStart - TAPEv2Tag::kBlockSize).found;
    place.location = where;
    place.start = header ? itemsStart - TAPEv2Tag::kBlockSize : itemsStart;
    place.size = footerEnd - place.start;
    place.itemsStart = itemsStart;
    place.itemsSize = footer.size - TAPEv2Tag::kBlockSize;
    place.itemCount = footer.itemCount;
    return place;
}

TAPEv2Tag::Place placeFromHeader(const Block& header, qint64 start, qint64 fileSize,
                                 TAPEv2Tag::Location where) {
    TAPEv2Tag::Place place;
    // When the flags say no footer follows, the size covers the items alone, so nothing is
    // subtracted for a footer.
    const qint64 footer = (header.flags & kHasNoFooter) ? 0 : TAPEv2Tag::kBlockSize;
    // Rejected when the size is too small for its own footer or the tag would run past the end of
    // the file.
    if (header.size < footer || start + TAPEv2Tag::kBlockSize + header.size > fileSize)
        return place;
    place.location = where;
    place.start = start;
    place.size = TAPEv2Tag::kBlockSize + header.size;
    place.itemsStart = start + TAPEv2Tag::kBlockSize;
    place.itemsSize = header.size - footer;
    place.itemCount = header.itemCount;
    return place;
}

}  // namespace

TAPEv2Tag::Place TAPEv2Tag::locate(ByteSource& source) {
    const qint64 fileSize = source.size();
    // The three-byte TAG marker 128 bytes from the end means an ID3v1 tag, so an APEv2 footer
    // would end where that tag begins.
    if (fileSize >= kId3v1Size && source.read(fileSize - kId3v1Size, 3) == "TAG") {
        const Block footer = readBlock(source, fileSize - kId3v1Size - kBlockSize);
        if (footer.found) {
            const Place place =
                placeFromFooter(source, footer, fileSize - kId3v1Size, Location::BeforeId3v1);
            // A footer that is found but inconsistent falls through to the header search below
            // instead of ending the search.
            if (place.start >= 0)
                return place;
        }
    } else if (fileSize > 0) {
        const Block footer = readBlock(source, fileSize - kBlockSize);
        if (footer.found) {
            const Place place = placeFromFooter(source, footer, fileSize, Location::AtEnd);
            if (place.start >= 0)
                return place;
        }
    }

    // Without a usable footer, a header is looked for at the start, after skipping an ID3v2 tag
    // whose total size (header, body and any footer) puts the APEv2 header right behind it.
    const qint64 id3v2Size = TID3v2Tag::totalSize(source);
    const qint64 start = id3v2Size > 0 ? id3v2Size : 0;
    const Block header = readBlock(source, start);
    if (header.found) {
        return placeFromHeader(header, start, fileSize,
                               id3v2Size > 0 ? Location::AfterId3v2 : Location::AtStart);
    }
    return Place{};
}

QString TAPEv2Tag::locationText(Location location) {
    switch (location) {
        case Location::BeforeId3v1:
            return QStringLiteral("APEv2 before ID3v1");
        case Location::AtEnd:
            return QStringLiteral("APEv2 at File end(no ID3v1 tag)");
        case Location::AtStart:
            return QStringLiteral("APEv2 at File Start( no ID3v2 tag)");
        case Location::AfterId3v2:
            return QStringLiteral("APEv2 after ID3v2");
        case Location::None:
            break;
    }
    return QStringLiteral("No APEv2 Tag");
}

void TAPEv2Tag::clear() {
    m_place = Place{};
    m_keys.clear();
    m_values.clear();
    m_raw.clear();
}

bool TAPEv2Tag::readFile(const QString& fileName) {
    FileByteSource source(fileName);
    const bool ok = read(source);
    // The name is set after reading, so it names the last file read even when no tag was found.
    m_fileName = fileName;
    return ok;
}

bool TAPEv2Tag::readBytes(QByteArrayView file) {
    MemoryByteSource source(file);
    const bool ok = read(source);
    // Memory has no name, so a name left from an earlier readFile is dropped.
    m_fileName.clear();
    return ok;
}

bool TAPEv2Tag::read(ByteSource& source) {
    // Clearing first means a failed read leaves no items from the previous file.
    clear();
    m_place = locate(source);
    if (m_place.start < 0)
        return false;

    // ByteSource clamps this read to the source, so a truncated file yields fewer bytes, and the
    // per-item checks below stop at them.
    const QByteArray items = source.read(m_place.itemsStart, m_place.itemsSize);
    const QByteArrayView view(items);
    qsizetype pos = 0;
    // itemCount is only an upper bound: each item is checked against the bytes actually read.
    for (quint32 n = 0; n < m_place.itemCount; ++n) {
        // value length, flags, key and its zero byte: a damaged item ends the reading
        if (pos + 9 > view.size())
            break;
        const quint32 valueLength = u32le(view, pos);
        const quint32 flags = u32le(view, pos + 4);
        const qsizetype keyStart = pos + 8;
        const qsizetype keyEnd = view.indexOf('\0', keyStart);
        // Comparing in 64 bits against the bytes after the key's zero makes any value length
        // larger than what remains end the loop.
        if (keyEnd < 0 || valueLength > static_cast<quint64>(view.size() - keyEnd - 1))
            break;
        const QByteArrayView keyBytes = view.sliced(keyStart, keyEnd - keyStart);
        const QByteArrayView valueBytes = view.sliced(keyEnd + 1, valueLength);
        m_keys << QString::fromUtf8(keyBytes).trimmed();
        m_raw << valueBytes.toByteArray();
        // Item type 1 is binary (cover art and the like): it has raw bytes, no text.
        const bool binary = ((flags >> 1) & 3) == 1;
        m_values
            << (binary ? QString()
                       : QString::fromUtf8(valueBytes).split(QChar(0)).join(QStringLiteral("; ")));
        pos = keyEnd + 1 + valueLength;
    }
    // A tag that is located but yields no items returns false, although isPresent stays true.
    return !m_keys.isEmpty();
}

QString TAPEv2Tag::value(const QString& key) const {
    // Linear search in tag order, so among duplicate keys the first one wins.
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].compare(key, Qt::CaseInsensitive) == 0)
            return m_values[i];
    return QString();
}

}  // namespace kavro
