// APEv2 locating and reading over an arbitrary file in memory.
#include "audio/meta/apev2tag.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kavro::TAPEv2Tag tag;
    tag.readBytes(bytes);
    // A found tag must lie wholly inside the input and have a non-negative size; a start plus size
    // past the end aborts.
    if (tag.isPresent() &&
        (tag.tagStart() + tag.tagSize() > static_cast<qint64>(size) || tag.tagSize() < 0))
        std::abort();
    // Keys, values and raw values must stay parallel lists of one length.
    if (tag.keys().size() != tag.values().size() || tag.keys().size() != tag.rawValues().size())
        std::abort();
    return 0;
}
