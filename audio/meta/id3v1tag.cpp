/*
 * Parses the fixed 128-byte ID3v1 block at the end of a source into seven text values, kept in the
 * order of valueNames. Text fields are cut at their first zero byte and decoded with fromGbk. Byte
 * 125 decides between a 30-byte version 1.0 comment and a 28-byte comment followed by a track
 * number, and the final byte indexes the genre table. clear resets the list to seven empty strings
 * before every read, so each name always has an entry.
 */
#include "audio/meta/id3v1tag.h"

#include "common/textcodec.h"

namespace kavro {

namespace {

// Indexes into m_values, in the same order as the names in valueNames; kFieldCount sizes the list.
enum Field { kTitle, kArtist, kAlbum, kYear, kComment, kTrack, kGenre, kFieldCount };

// Genre names indexed by the tag's last byte; numbers from the table's size up to 255 give no
// name.
const char* const kGenres[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};
// Keeps the table's length in step with the 0..147 range that genreName promises.
static_assert(std::size(kGenres) == 148);

// A fixed-length field shows up to its first zero byte, as a text control shows it; padding
// spaces stay.
QString fieldText(const QByteArray& raw, int offset, int length) {
    // sliced needs the field to lie inside raw; read calls this only after checking that raw holds
    // the full 128 bytes.
    const QByteArrayView field = QByteArrayView(raw).sliced(offset, length);
    const qsizetype zero = field.indexOf('\0');
    const QByteArrayView text = zero < 0 ? field : field.first(zero);
    // The field's bytes are decoded through fromGbk rather than as Latin-1.
    return fromGbk(text.data(), text.size());
}

}  // namespace

const QStringList& TID3v1Tag::valueNames() {
    static const QStringList names = {QStringLiteral("Title"),   QStringLiteral("Artist"),
                                      QStringLiteral("Album"),   QStringLiteral("Year"),
                                      QStringLiteral("Comment"), QStringLiteral("Track"),
                                      QStringLiteral("Genre")};
    return names;
}

QString TID3v1Tag::genreName(int number) {
    if (number < 0 || number >= static_cast<int>(std::size(kGenres)))
        return QString();
    // Spaces are removed, e.g. number 1 gives "ClassicRock".
    return QString::fromLatin1(kGenres[number]).remove(QLatin1Char(' '));
}

QString TID3v1Tag::value(const QString& name) const {
    // Names are matched case-sensitively; an unknown name gives an empty string.
    const qsizetype i = valueNames().indexOf(name);
    return i < 0 ? QString() : m_values.value(i);
}

void TID3v1Tag::clear() {
    m_present = false;
    m_raw.clear();
    // Seven empty entries, so every field index is valid after any read, even when no tag is
    // found.
    m_values = QStringList(kFieldCount, QString());
}

void TID3v1Tag::readFile(const QString& fileName) {
    FileByteSource source(fileName);
    read(source);
    // The name is set after reading, so it names the last file read even when it had no tag.
    m_fileName = fileName;
}

void TID3v1Tag::readBytes(QByteArrayView file) {
    MemoryByteSource source(file);
    read(source);
    // Memory has no name, so a name left from an earlier readFile is dropped.
    m_fileName.clear();
}

void TID3v1Tag::read(ByteSource& source) {
    clear();
    const qint64 size = source.size();
    // A source shorter than the tag cannot hold one, and the values stay empty.
    if (size < kTagSize)
        return;
    const QByteArray raw = source.read(size - kTagSize, kTagSize);
    // Only the three-byte TAG marker identifies the tag; nothing else in it is checked.
    if (raw.size() != kTagSize || !raw.startsWith("TAG"))
        return;
    m_present = true;
    m_raw = raw;
    m_values[kTitle] = fieldText(raw, 3, 30);
    m_values[kArtist] = fieldText(raw, 33, 30);
    m_values[kAlbum] = fieldText(raw, 63, 30);
    // The year takes four characters at offset 93; the comment starts at 97.
    m_values[kYear] = fieldText(raw, 93, 4);
    const auto trackByte = static_cast<quint8>(raw[126]);
    // Version 1.1 keeps a track number in the last byte of the comment behind a zero byte;
    // a version 1.0 comment runs the whole 30 bytes and has no track.
    if (raw[125] == '\0') {
        // Example: byte 125 zero and byte 126 equal to 7 give a 28-byte comment and track "7".
        m_values[kComment] = fieldText(raw, 97, 28);
        // A zero track byte means no track, so Track stays empty.
        if (trackByte != 0)
            m_values[kTrack] = QString::number(trackByte);
    } else {
        m_values[kComment] = fieldText(raw, 97, 30);
    }
    // The genre byte is read unsigned, so values from 148 to 255 give an empty name instead of a
    // negative index.
    m_values[kGenre] = genreName(static_cast<quint8>(raw[127]));
}

}  // namespace kavro
