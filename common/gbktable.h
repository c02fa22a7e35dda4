#pragma once
// Table-driven GBK for the bulk paths (grid files, INI files): decoding, validity counting,
// encoding and GBK byte-order comparison without an iconv call per cell. The tables are built
// once from iconv, so every result equals fromGbk()/toGbk() of common/textcodec.h.
// Thread-safe: the tables are built on first use (function-local static) and read-only after.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace kavro::gbk {

struct Tables {
    // pair[(lead - 0x80) * 256 + trail]: the UTF-16 unit of a valid two-byte character, else 0.
    uint16_t pair[128 * 256];
    // single[b - 0x80]: the UTF-16 unit of a valid one-byte character >= 0x80, else 0.
    uint16_t single[128];
    // encode[u]: the GBK code of UTF-16 unit u: < 0x100 one byte, else lead << 8 | trail; 0 when
    // GBK cannot hold it (surrogates included).
    uint16_t encode[65536];
    // Bit (lead - 0x80) * 256 + trail set when pair[] holds a character: a 4 KB copy of the
    // validity that stays in the first-level cache while a whole file is checked.
    uint64_t validPair[128 * 256 / 64];
};
const Tables& tables();

// Bytes that are not valid GBK become U+FFFD, one per byte, exactly as fromGbk() does.
QString decode(const char* data, qsizetype size, int* invalidCount = nullptr);
// How many invalid byte sequences decode() would meet.
int countInvalid(const char* data, qsizetype size);
// Appends the GBK form of text to out; characters GBK cannot hold become '?' (as toGbk()).
void encodeAppend(QStringView text, QByteArray& out, int* unmappableCount = nullptr);
// Writes the GBK form of text at out, which has room for 2 * text.size() bytes; returns the end.
char* encodeInto(QStringView text, char* out, int* unmappableCount = nullptr);
// Compares two texts by the byte order of their GBK forms (the order the stored files sort in),
// without building them. Returns <0, 0 or >0.
int compare(QStringView a, QStringView b);

// Length in bytes of the character starting at p (end is one past the buffer): 2 for a valid
// two-byte pair, else 1. Lets byte scanners step over characters the way decode() does, so that a
// trail byte such as '^' or ']' is never mistaken for an ASCII character.
inline int charLength(const Tables& t, const char* p, const char* end) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80 || p + 1 >= end)
        return 1;
    return t.pair[(b - 0x80) * 256 + static_cast<unsigned char>(p[1])] ? 2 : 1;
}

}  // namespace kavro::gbk
