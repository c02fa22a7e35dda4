// Frame-header decoding and search over arbitrary bytes.
#include "audio/meta/mpegframe.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kavro::TMpegFrameHdr hdr;
    // A decoded header must have a positive sample rate and frame sample count, and a positive
    // length whenever its bit rate is not zero.
    if (hdr.decode(bytes)) {
        if (hdr.sampleRate <= 0 || hdr.bitRate < 0 || hdr.samplesPerFrame <= 0 ||
            (hdr.bitRate > 0 && hdr.frameLength <= 0))
            std::abort();
    }
    const qsizetype at = kavro::TMpegFrameHdr::find(bytes);
    // A found offset must leave four bytes in the input that decode again.
    if (at >= 0 && (at + 4 > bytes.size() || !hdr.decode(bytes.sliced(at))))
        std::abort();
    return 0;
}
