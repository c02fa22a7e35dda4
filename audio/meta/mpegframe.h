#pragma once
// One decoded MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5; layers 1 to 3), and the
// search for the first valid header in a buffer. A plain value: safe to copy between threads.

#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace kavro {

struct TMpegFrameHdr {
    std::array<std::uint8_t, 4> bytes{};
    bool valid = false;
    int version = 0;          // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5, 0 reserved
    int layer = 0;            // 1, 2, 3; 0 reserved
    int bitRate = 0;          // kbit/s; 0 free format, -1 bad index or reserved version/layer
    int sampleRate = 0;       // Hz; -1 reserved index or version
    int frameLength = 0;      // bytes, padding included; 0 when the sample rate is not positive
    int samplesPerFrame = 0;  // 0 for a reserved layer

    // Decodes the four bytes at the start of b (fewer than four give an invalid header).
    bool decode(QByteArrayView b);
    bool decode(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

    bool crcProtected() const { return (bytes[1] & 0x01) == 0; }
    bool padding() const { return (bytes[2] & 0x02) != 0; }
    int channelMode() const { return bytes[3] >> 6; }  // 3 = single channel
    bool singleChannel() const { return channelMode() == 3; }
    bool freeFormat() const { return bitRate == 0; }

    // Offset of the first valid header in buffer, -1 if none.
    static qsizetype find(QByteArrayView buffer);
};

}  // namespace kavro
