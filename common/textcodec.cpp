/*
 * Converts between GBK bytes and QString through iconv. When every byte or character is below
 * 0x80, it skips iconv, since those values mean the same in GBK and Latin-1. Each direction keeps
 * one iconv descriptor per thread and resets it before each use, so threads never share conversion
 * state. Both converters run iconv in a loop that grows the output buffer when it fills. On a
 * sequence iconv cannot convert, they write a substitute, count it and step past it, so the output
 * is never cut short.
 */
#include "common/textcodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace kavro {

namespace {

// Owns one iconv descriptor. If opening it throws, a thread_local instance is constructed again on
// that thread's next call.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~IconvHandle() { iconv_close(m_cd); }
    // Resets the shift state before handing out the descriptor, so state left by an earlier
    // interrupted conversion cannot carry over.
    iconv_t get() {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        return m_cd;
    }

private:
    iconv_t m_cd;
};

bool isAscii(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

}  // namespace

QString fromGbk(const QByteArray& bytes, int* invalidCount) {
    return fromGbk(bytes.constData(), bytes.size(), invalidCount);
}

QString fromGbk(const char* data, qsizetype size, int* invalidCount) {
    if (invalidCount)
        *invalidCount = 0;
    if (size <= 0)
        return QString();
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);

    thread_local IconvHandle decoder("UTF-8", "GBK");
    iconv_t cd = decoder.get();
    QByteArray utf8;
    utf8.resize(size * 3 / 2 + 16);  // a GBK character of 2 bytes is 3 bytes of UTF-8
    char* in = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    char* out = utf8.data();
    size_t outLeft = static_cast<size_t>(utf8.size());
    int bad = 0;
    static const char kReplacement[] = "\xEF\xBF\xBD";
    while (inLeft > 0) {
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outLeft < 4) {
            // The write position is saved as an offset because resize may move the buffer. Growth
            // also happens when outLeft < 4, so the three-byte replacement below always fits.
            const qsizetype used = out - utf8.data();
            utf8.resize(utf8.size() * 2 + 16);
            out = utf8.data() + used;
            outLeft = static_cast<size_t>(utf8.size() - used);
            continue;
        }
        // EILSEQ: an invalid byte; EINVAL: a lead byte cut off at the end. Either way one byte
        // becomes one replacement character and decoding goes on after it.
        ++bad;
        for (char c : std::string_view(kReplacement, 3))
            *out++ = c;
        outLeft -= 3;
        ++in;
        --inLeft;
        // The skipped byte may have left iconv in the middle of a character, so it starts over
        // from the next byte. A lone lead byte at the end therefore gives one U+FFFD and ends the
        // loop.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    utf8.resize(out - utf8.data());
    if (invalidCount)
        *invalidCount = bad;
    return QString::fromUtf8(utf8);
}

QByteArray toGbk(const QString& text, int* unmappableCount) {
    if (unmappableCount)
        *unmappableCount = 0;
    if (text.isEmpty())
        return QByteArray();
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();

    thread_local IconvHandle encoder("GBK", "UTF-8");
    iconv_t cd = encoder.get();
    QByteArray utf8 = text.toUtf8();
    QByteArray gbk;
    gbk.resize(utf8.size() + 16);
    char* in = utf8.data();
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* out = gbk.data();
    size_t outLeft = static_cast<size_t>(gbk.size());
    int bad = 0;
    while (inLeft > 0) {
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outLeft < 2) {
            const qsizetype used = out - gbk.data();
            gbk.resize(gbk.size() * 2 + 16);
            out = gbk.data() + used;
            outLeft = static_cast<size_t>(gbk.size() - used);
            continue;
        }
        // A character with no GBK form: skip its whole UTF-8 sequence and write '?'.
        ++bad;
        *out++ = '?';
        --outLeft;
        unsigned char lead = static_cast<unsigned char>(*in);
        // The length comes from the UTF-8 lead byte, and a stray continuation byte counts as 1. An
        // emoji, which lies outside GBK, costs four input bytes and one '?'. The min stops a
        // sequence cut off at the end from stepping past the input.
        size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        len = std::min(len, inLeft);
        in += len;
        inLeft -= len;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    gbk.resize(out - gbk.data());
    if (unmappableCount)
        *unmappableCount = bad;
    return gbk;
}

}  // namespace kavro
