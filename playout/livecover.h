#pragma once
// The cover picture of a song: the JPEG data inside the first "APIC" frame of its ID3v2 tag.
// The frame's header (encoding, MIME type, picture type, description) is skipped by looking for
// the JPEG start marker among its first 80 bytes, as covers written by common taggers have it
// there; without a marker the picture is taken from byte 15. Only JPEG data is given; anything
// else (a short frame, a PNG, damaged bytes) gives no cover.
//
// Pure functions, any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kavro {

// The JPEG bytes of a raw "APIC" frame value; empty when it holds none. Never reads past the
// value.
QByteArray CoverJpegFromApic(QByteArrayView apic);

// The JPEG bytes of the first "APIC" frame of the file's ID3v2 tag (empty when none), and its
// "COMM" text.
struct SongCover {
    QByteArray jpeg;
    QString comment;
};
SongCover ReadSongCover(const QString& path);

}  // namespace kavro
