/*
 * Builds GBK lookup tables once, by asking iconv to decode every one- and two-byte code from 0x80
 * up, then decodes, validates, encodes and collates text from those tables alone. tables() builds
 * them on first use through a function-local static, so decode, countInvalid, encodeInto and
 * compare can each be the first to trigger the build; input that is all ASCII returns before the
 * tables are touched. Decoding tries a two-byte pair before a single byte and writes U+FFFD for
 * bytes neither explains; encoding writes '?' for units that have no GBK code.
 */
#include "common/gbktable.h"

#include <iconv.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace kavro::gbk {

namespace {

// Decodes bytes with iconv; true when all of them make exactly one UTF-16 unit.
bool decodeOne(iconv_t cd, const unsigned char* bytes, size_t n, uint16_t* unit) {
    // Resets iconv's conversion state so that an earlier failed or partial conversion cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, n);
    char out[8];
    char* ip = in;
    char* op = out;
    size_t inLeft = n;
    size_t outLeft = sizeof out;
    if (iconv(cd, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    // Output other than exactly one UTF-16 unit, such as a surrogate pair, is rejected, so every
    // table entry is a single char16_t.
    if (op - out != 2)
        return false;
    *unit = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) |
                                  (static_cast<unsigned char>(out[1]) << 8));
    // A unit of 0 is rejected as well, because 0 marks an empty table slot.
    return *unit != 0;
}

std::unique_ptr<Tables> buildTables() {
    auto t = std::make_unique<Tables>();
    // Zero means no mapping in single, pair and encode, and a clear bit in validPair.
    std::memset(t.get(), 0, sizeof(Tables));
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert GBK");
    // Only bytes 0x80..0xFF are probed; callers handle ASCII directly.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        unsigned char b[2] = {static_cast<unsigned char>(lead), 0};
        uint16_t u = 0;
        if (decodeOne(cd, b, 1, &u))
            t->single[lead - 0x80] = u;
        // A byte that stands alone is never a lead byte.
        if (t->single[lead - 0x80])
            continue;
        // Trail bytes below 0x40 are never probed, so pairs with them stay unmapped.
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
            b[1] = static_cast<unsigned char>(trail);
            if (decodeOne(cd, b, 2, &u))
                t->pair[(lead - 0x80) * 256 + trail] = u;
        }
    }
    iconv_close(cd);
    // The reverse: the first code (lowest) that decodes to a unit is the one it encodes to.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        if (const uint16_t u = t->single[lead - 0x80]; u && !t->encode[u])
            t->encode[u] = static_cast<uint16_t>(lead);
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail)
            if (const uint16_t u = t->pair[(lead - 0x80) * 256 + trail]; u && !t->encode[u])
                t->encode[u] = static_cast<uint16_t>(lead << 8 | trail);
    }
    // ASCII encodes to itself. Entry 0 stays 0, but it is never consulted, because encodeInto and
    // nextCode copy units below 0x80 directly.
    for (unsigned c = 1; c < 0x80; ++c)
        t->encode[c] = static_cast<uint16_t>(c);
    // One bit per pair index, 64 to a word, so countInvalid can test a pair without reading the
    // larger table: index 0x4141 is word 0x105, bit 1.
    for (unsigned i = 0; i < 128 * 256; ++i)
        if (t->pair[i])
            t->validPair[i / 64] |= uint64_t{1} << (i % 64);
    return t;
}

// Index of the first byte >= 0x80 from `from`, or size.
qsizetype skipAscii(const char* data, qsizetype from, qsizetype size) {
    qsizetype i = from;
    // The mask holds the top bit of each of eight bytes, so any non-zero result means that word
    // contains a byte >= 0x80; the byte loop below then finds it.
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        if (w & 0x8080808080808080ull)
            break;
    }
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80)
        ++i;
    return i;
}

}  // namespace

const Tables& tables() {
    static const std::unique_ptr<Tables> t = buildTables();
    return *t;
}

QString decode(const char* data, qsizetype size, int* invalidCount) {
    if (invalidCount)
        *invalidCount = 0;
    if (size <= 0)
        return QString();
    qsizetype i = skipAscii(data, 0, size);
    // Input that is all ASCII is returned through fromLatin1 without building the tables.
    if (i == size)
        return QString::fromLatin1(data, size);
    const Tables& t = tables();
    // Each byte gives at most one UTF-16 unit, so size units are always enough; the string is cut
    // to the written length at the end.
    QString out(size, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin;
    for (qsizetype k = 0; k < i; ++k)
        *o++ = static_cast<unsigned char>(data[k]);
    int bad = 0;
    while (i < size) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        // A pair is tried only when a second byte exists; a lead byte at the very end goes to the
        // single-byte lookup.
        if (i + 1 < size) {
            if (const uint16_t u =
                    t.pair[(b - 0x80) * 256 + static_cast<unsigned char>(data[i + 1])]) {
                *o++ = u;
                i += 2;
                continue;
            }
        }
        // An unexplained byte counts once and advances by one byte, so the byte after it is read
        // afresh as a possible lead.
        if (const uint16_t u = t.single[b - 0x80]) {
            *o++ = u;
        } else {
            *o++ = 0xFFFD;
            ++bad;
        }
        ++i;
    }
    out.resize(o - begin);
    if (invalidCount)
        *invalidCount = bad;
    return out;
}

// Counts the same bytes that decode would replace with U+FFFD, but builds no string. It tests
// pairs through the validPair bits, which are set exactly where pair is non-zero, and fetches the
// tables only once a non-ASCII byte appears.
int countInvalid(const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    const Tables* t = nullptr;
    int bad = 0;
    while (p < end) {
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        if (!t)
            t = &tables();
        if (p + 1 < end) {
            const unsigned i = (b - 0x80) * 256 + p[1];
            if ((t->validPair[i / 64] >> (i % 64)) & 1) {
                p += 2;
                continue;
            }
        }
        if (!t->single[b - 0x80])
            ++bad;
        ++p;
    }
    return bad;
}

// The caller must leave room for two bytes per UTF-16 unit, the most any unit produces. The count
// is added to, not reset, so it accumulates over several calls, unlike decode's invalidCount.
char* encodeInto(QStringView text, char* o, int* unmappableCount) {
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    qsizetype i = 0;
    for (; i < n && s[i] < 0x80; ++i)
        *o++ = static_cast<char>(s[i]);
    if (i == n)
        return o;
    const Tables& t = tables();
    int bad = 0;
    for (; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            continue;
        }
        // A code below 0x100 is a single byte; otherwise the high byte is the lead and the low
        // byte the trail.
        const uint16_t code = t.encode[u];
        if (!code) {
            // A surrogate pair is one character: one '?' for both halves.
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
                ++i;
            *o++ = '?';
            ++bad;
        } else if (code < 0x100) {
            *o++ = static_cast<char>(code);
        } else {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        }
    }
    if (unmappableCount)
        *unmappableCount += bad;
    return o;
}

void encodeAppend(QStringView text, QByteArray& out, int* unmappableCount) {
    const qsizetype at = out.size();
    // Grows by the worst case, then trims to the bytes encodeInto actually wrote.
    out.resize(at + 2 * text.size());
    char* const begin = out.data() + at;
    out.resize(at + (encodeInto(text, begin, unmappableCount) - begin));
}

namespace {

// The GBK code of the character at s[i] (as in Tables::encode, '?' when unmappable); advances i.
inline unsigned nextCode(const Tables* t, const char16_t* s, qsizetype n, qsizetype& i) {
    const char16_t u = s[i++];
    if (u < 0x80)
        return u;
    const uint16_t code = t->encode[u];
    if (code)
        return code;
    if (QChar::isHighSurrogate(u) && i < n && QChar::isLowSurrogate(s[i]))
        ++i;
    return '?';
}

}  // namespace

// Orders strings as their GBK bytes would compare, without encoding them, and treats an unmappable
// character as '?'. When one string is a prefix of the other, the shorter sorts first.
int compare(QStringView a, QStringView b) {
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    const Tables* t = nullptr;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        // Identical ASCII units have equal codes, so they are skipped without touching the tables.
        if (pa[i] == pb[j] && pa[i] < 0x80) {
            ++i;
            ++j;
            continue;
        }
        if (!t)
            t = &tables();
        const unsigned ca = nextCode(t, pa, na, i);
        const unsigned cb = nextCode(t, pb, nb, j);
        if (ca == cb)
            continue;
        // A one-byte code is never a lead byte, so the first bytes differ unless both are pairs.
        const unsigned fa = ca < 0x100 ? ca : ca >> 8;
        const unsigned fb = cb < 0x100 ? cb : cb >> 8;
        if (fa != fb)
            return fa < fb ? -1 : 1;
        // With equal first bytes both codes are pairs, and since ca != cb their trail bytes differ
        // and decide the order.
        return (ca & 0xFF) < (cb & 0xFF) ? -1 : 1;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

}  // namespace kavro::gbk
