// ID3v2 reading (frames, texts, pictures) over an arbitrary file in memory, and the text
// decoders over the bytes as one frame.
#include "audio/meta/id3v2tag.h"
#include "audio/meta/id3v2text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kavro::TID3v2Tag tag;
    tag.readBytes(bytes);
    if (tag.frameIds().size() != tag.values().size() ||
        tag.frameIds().size() != tag.rawValues().size() || tag.reducedSize() > tag.tagSize())
        std::abort();
    qsizetype rawBytes = 0;
    for (const QByteArray& raw : tag.rawValues())
        rawBytes += raw.size();
    if (rawBytes > bytes.size())
        std::abort();
    (void)tag.pictures();
    (void)kavro::id3v2text::genericText(bytes);
    (void)kavro::id3v2text::languageText(bytes);
    (void)kavro::TID3v2Picture::parse(bytes);
    return 0;
}
