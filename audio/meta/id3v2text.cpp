#include "audio/meta/id3v2text.h"

#include "audio/meta/metabytes.h"
#include "common/textcodec.h"

namespace kavro::id3v2text {

namespace {

using metabytes::byteAt;

constexpr std::uint8_t kEncodingLatin = 0;
constexpr std::uint8_t kEncodingUtf16 = 1;
constexpr std::uint8_t kEncodingUtf16Be = 2;
constexpr std::uint8_t kEncodingUtf8 = 3;

QByteArrayView from(QByteArrayView d, qsizetype offset) {
    return offset >= d.size() ? QByteArrayView() : d.sliced(offset);
}

// UTF-16 after an optional byte-order mark; without a mark, little-endian (what the taggers
// that leave it out write).
QString utf16WithMark(QByteArrayView d) {
    if (byteAt(d, 0) == 0xFE && byteAt(d, 1) == 0xFF)
        return utf16Text(from(d, 2), true);
    if (byteAt(d, 0) == 0xFF && byteAt(d, 1) == 0xFE)
        return utf16Text(from(d, 2), false);
    return utf16Text(d, false);
}

QString textInEncoding(std::uint8_t encoding, QByteArrayView d) {
    switch (encoding) {
        case kEncodingUtf16:
            return utf16WithMark(d);
        case kEncodingUtf16Be:
            return utf16Text(d, true);
        case kEncodingUtf8:
            return utf8Text(d);
        default:
            return singleByteText(d);
    }
}

// Where the description of a language frame ends: after its zero byte, or its zero pair on a
// two-byte boundary for UTF-16. -1 when it has no end.
qsizetype afterDescription(std::uint8_t encoding, QByteArrayView d) {
    if (encoding == kEncodingUtf16 || encoding == kEncodingUtf16Be) {
        for (qsizetype i = 0; i + 1 < d.size(); i += 2)
            if (d[i] == '\0' && d[i + 1] == '\0')
                return i + 2;
        return -1;
    }
    const qsizetype zero = d.indexOf('\0');
    return zero < 0 ? -1 : zero + 1;
}

}  // namespace

QString utf16Text(QByteArrayView d, bool bigEndian) {
    QString text;
    text.reserve(d.size() / 2);
    for (qsizetype i = 0; i + 1 < d.size(); i += 2) {
        const auto hi = byteAt(d, bigEndian ? i : i + 1);
        const auto lo = byteAt(d, bigEndian ? i + 1 : i);
        const char16_t unit = static_cast<char16_t>((hi << 8) | lo);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString utf8Text(QByteArrayView d) {
    const qsizetype zero = d.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? d : d.first(zero));
}

QString singleByteText(QByteArrayView d) {
    const qsizetype zero = d.indexOf('\0');
    const QByteArrayView text = zero < 0 ? d : d.first(zero);
    return fromGbk(text.data(), text.size());
}

QString genericText(QByteArrayView d) {
    // A byte-order mark where the encoding byte should be: taggers that left the encoding out.
    // When two zero bytes follow the mark, the real text starts after them; the loop (not
    // recursion) keeps a frame of repeated marks from exhausting the stack.
    while (byteAt(d, 0) == 0xFF && byteAt(d, 1) == 0xFE && d.size() >= 2) {
        if (d.size() < 4 || d[2] != '\0' || d[3] != '\0')
            return utf16Text(from(d, 2), false);
        d = from(d, 4);
    }
    if (d.isEmpty())
        return QString();

    const std::uint8_t first = byteAt(d, 0);
    if (first == kEncodingUtf16)
        return utf16WithMark(from(d, 1));
    if (first == kEncodingUtf16Be)
        return utf16Text(from(d, 1), true);
    if (first == kEncodingUtf8)
        return utf8Text(from(d, 1));
    if (first != kEncodingLatin)
        return singleByteText(d);  // no encoding byte at all: GBK from the first byte
    const std::uint8_t second = byteAt(d, 1);
    if (d.size() < 2 || (second != 0 && second != 1))
        return singleByteText(from(d, 1));
    // Encoding 0 followed by a zero or one: what remains of an empty description and a
    // byte-order mark or a language code; the text proper starts at the fifth byte.
    if (d.size() < 5)
        return QString();
    const std::uint8_t fifth = byteAt(d, 4);
    if (fifth >= 0x80 || fifth <= 32)
        return utf16Text(from(d, 4), false);
    return singleByteText(from(d, 4));
}

QString languageHeuristicText(QByteArrayView d) {
    // Each round drops at least the three letters of a language code, so the loop ends.
    for (;;) {
        int control = 0;
        QByteArray letters;
        bool found = false;
        for (qsizetype i = 0; i < 5 && i < d.size(); ++i) {
            const std::uint8_t c = byteAt(d, i);
            if (c < 6) {
                ++control;
                continue;
            }
            letters.append(static_cast<char>(c));
            const QByteArray code = letters.toLower();
            if (code == "chi" || code == "eng") {
                found = true;
                break;
            }
        }
        if (!found)
            return genericText(d);
        if (byteAt(d, 0) == kEncodingUtf8)
            return utf8Text(from(d, 5));
        d = from(d, control + 3);
    }
}

QString languageText(QByteArrayView d) {
    // Encoding byte, three-letter language, description ended by a zero, then the text.
    const std::uint8_t encoding = byteAt(d, 0);
    if (d.size() >= 4 && encoding <= kEncodingUtf8) {
        const QByteArrayView rest = from(d, 4);
        const qsizetype textStart = afterDescription(encoding, rest);
        if (textStart >= 0) {
            const QString text = textInEncoding(encoding, from(rest, textStart));
            // An empty text after a description is more likely a tagger that wrote the text
            // where the description belongs; the tolerant reading finds it there.
            if (!text.isEmpty())
                return text;
        }
    }
    return languageHeuristicText(d);
}

}  // namespace kavro::id3v2text
