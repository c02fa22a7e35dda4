#pragma once
// Small readers of integers in byte views for the tag and frame parsers. Each takes the offset
// of the value and returns 0 when the view is too short, so a parser never reads past a buffer.
// Pure functions: safe on any thread.

#include <QByteArrayView>

#include <cstdint>

namespace kavro::metabytes {

inline std::uint8_t byteAt(QByteArrayView b, qsizetype i) {
    return (i >= 0 && i < b.size()) ? static_cast<std::uint8_t>(b[i]) : 0;
}

inline std::uint32_t u32be(QByteArrayView b, qsizetype i) {
    if (i < 0 || i + 4 > b.size())
        return 0;
    return (std::uint32_t{byteAt(b, i)} << 24) | (std::uint32_t{byteAt(b, i + 1)} << 16) |
           (std::uint32_t{byteAt(b, i + 2)} << 8) | std::uint32_t{byteAt(b, i + 3)};
}

inline std::uint32_t u32le(QByteArrayView b, qsizetype i) {
    if (i < 0 || i + 4 > b.size())
        return 0;
    return std::uint32_t{byteAt(b, i)} | (std::uint32_t{byteAt(b, i + 1)} << 8) |
           (std::uint32_t{byteAt(b, i + 2)} << 16) | (std::uint32_t{byteAt(b, i + 3)} << 24);
}

// The 28-bit "synchsafe" integer of ID3v2: seven bits in each of four bytes.
inline std::uint32_t synchsafe(QByteArrayView b, qsizetype i) {
    if (i < 0 || i + 4 > b.size())
        return 0;
    return (std::uint32_t{byteAt(b, i) & 0x7Fu} << 21) |
           (std::uint32_t{byteAt(b, i + 1) & 0x7Fu} << 14) |
           (std::uint32_t{byteAt(b, i + 2) & 0x7Fu} << 7) | std::uint32_t{byteAt(b, i + 3) & 0x7Fu};
}

}  // namespace kavro::metabytes
