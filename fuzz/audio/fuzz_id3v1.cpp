// ID3v1 reading over an arbitrary file in memory.
#include "audio/meta/id3v1tag.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kavro::TID3v1Tag tag;
    tag.readBytes(bytes);
    // A tag that is present must hold exactly kTagSize raw bytes.
    if (tag.isPresent() && tag.rawTag().size() != kavro::TID3v1Tag::kTagSize)
        std::abort();
    // Each known value name is looked up only to exercise the readers on the parsed tag.
    for (const QString& name : kavro::TID3v1Tag::valueNames())
        (void)tag.value(name);
    return 0;
}
