/*
 * Decodes a four-byte MPEG audio frame header into version, layer, bit rate, sample rate, samples
 * per frame and frame length through two lookup tables, and finds the first valid header in a
 * buffer. Both decode overloads clear the whole header first, so nothing of an earlier decode
 * survives; the view overload hands its bytes to the byte overload, which find calls at each
 * offset.
 */
#include "audio/meta/mpegframe.h"

namespace kavro {

namespace {

// kbit/s by bit-rate index 0..14; index 15 is invalid. MPEG-2.5 uses the MPEG-2 rows.
constexpr int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer 1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer 2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer 3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers 2, 3
};

constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
};

}  // namespace

bool TMpegFrameHdr::decode(QByteArrayView b) {
    if (b.size() < 4) {
        *this = TMpegFrameHdr{};
        return false;
    }
    return decode(static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]),
                  static_cast<std::uint8_t>(b[2]), static_cast<std::uint8_t>(b[3]));
}

bool TMpegFrameHdr::decode(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    *this = TMpegFrameHdr{};
    bytes = {b0, b1, b2, b3};

    // The two version bits 00, 01, 10, 11 map to MPEG-2.5, reserved, MPEG-2, MPEG-1; the layer
    // bits 00 to 11 map to reserved, layer 3, layer 2, layer 1.
    static constexpr int kVersionByBits[4] = {3, 0, 2, 1};
    static constexpr int kLayerByBits[4] = {0, 3, 2, 1};
    version = kVersionByBits[(b1 >> 3) & 3];
    layer = kLayerByBits[(b1 >> 1) & 3];

    const int bitRateIndex = b2 >> 4;
    if (version == 0 || layer == 0 || bitRateIndex == 15) {
        bitRate = -1;
    } else {
        // MPEG-2 and MPEG-2.5 share the last two rows: version 2 layer 3 takes row 4, version 3
        // layer 1 takes row 3.
        const int row = version == 1 ? layer - 1 : (layer == 1 ? 3 : 4);
        bitRate = kBitRates[row][bitRateIndex];
    }

    const int sampleRateIndex = (b2 >> 2) & 3;
    sampleRate =
        (version == 0 || sampleRateIndex == 3) ? -1 : kSampleRates[version - 1][sampleRateIndex];

    switch (layer) {
        case 1:
            samplesPerFrame = 384;
            break;
        case 2:
            samplesPerFrame = 1152;
            break;
        case 3:
            samplesPerFrame = version == 1 ? 1152 : 576;
            break;
        default:
            samplesPerFrame = 0;
            break;
    }

    // MPEG-1 layer 3 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes
    // (truncated), 418 with padding.
    if (sampleRate > 0 && bitRate > 0) {
        // Samples per frame are multiples of 8, so the division is exact before the rate.
        const qint64 bytesPerFrame =
            static_cast<qint64>(samplesPerFrame / 8) * bitRate * 1000 / sampleRate;
        frameLength = static_cast<int>(bytesPerFrame);
    }
    if (sampleRate > 0 && padding())
        frameLength += layer == 1 ? 4 : 1;

    // The fields are filled even when the header is invalid, so callers must check valid, not only
    // the field values.
    valid =
        b0 == 0xFF && b1 >= 0xE0 && version != 0 && layer != 0 && bitRate != -1 && sampleRate != -1;
    return valid;
}

qsizetype TMpegFrameHdr::find(QByteArrayView buffer) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer.data());
    TMpegFrameHdr hdr;
    for (qsizetype i = 0; i + 4 <= buffer.size(); ++i) {
        // The sync test is repeated here so that most offsets are skipped without a full decode.
        if (p[i] == 0xFF && p[i + 1] >= 0xE0 && hdr.decode(p[i], p[i + 1], p[i + 2], p[i + 3]))
            return i;
    }
    return -1;
}

}  // namespace kavro
