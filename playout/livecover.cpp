/*
 * Extracts a JPEG cover from an ID3v2 tag. ReadSongCover reads the tag, takes its COMM text and
 * hands the raw value of the first APIC frame to CoverJpegFromApic, which finds where the JPEG
 * begins and checks for its start marker.
 */
#include "playout/livecover.h"

#include "audio/meta/id3v2tag.h"

namespace kavro {

namespace {
constexpr qsizetype kFirstMarkerIndex = 13;  // the 14th byte
constexpr qsizetype kLastMarkerIndex = 79;   // the 80th byte
constexpr qsizetype kDefaultStart = 14;      // the 15th byte
}  // namespace

QByteArray CoverJpegFromApic(QByteArrayView apic) {
    qsizetype start = -1;
    // The i + 1 < size bound keeps apic[i + 1] inside the value, so a value of 14 bytes or fewer
    // is never scanned.
    for (qsizetype i = kFirstMarkerIndex; i <= kLastMarkerIndex && i + 1 < apic.size(); ++i)
        if (quint8(apic[i]) == 0xFF && quint8(apic[i + 1]) == 0xD8) {
            start = i;
            break;
        }
    if (start < 0)
        start = kDefaultStart;
    // A frame shorter than its header holds no picture at all.
    if (start + 2 > apic.size())
        return QByteArray();
    const QByteArrayView data = apic.sliced(start);
    if (quint8(data[0]) != 0xFF || quint8(data[1]) != 0xD8)
        return QByteArray();
    return data.toByteArray();
}

SongCover ReadSongCover(const QString& path) {
    TID3v2Tag tag;
    tag.readFile(path);
    SongCover cover;
    cover.comment = tag.getFrame(QStringLiteral("COMM"));
    const QStringList& ids = tag.frameIds();
    for (int i = 0; i < ids.size(); ++i)
        if (ids[i] == QLatin1String("APIC")) {
            // rawValues is indexed in step with frameIds; QList::value gives an empty array for a
            // missing index, which yields no cover.
            cover.jpeg = CoverJpegFromApic(tag.rawValues().value(i));
            break;
        }
    return cover;
}

}  // namespace kavro
