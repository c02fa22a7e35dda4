// MPEG analysis (tags located, first frame found, duration) over an arbitrary file in memory.
#include "audio/meta/mpeginfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kavro::TMpegInfo info;
    info.readBytes(bytes);
    if (info.duration() < 0 || info.firstFrameOffset() >= static_cast<qint64>(size) ||
        (info.firstFrameOffset() >= 0 && !info.firstFrame().valid))
        std::abort();
    return 0;
}
