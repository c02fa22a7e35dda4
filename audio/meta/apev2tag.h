#pragma once
// Finds and reads an APEv2 tag (at the end of a file, before an ID3v1 tag, at the start, or
// right after an ID3v2 tag). Not thread-safe: one object per thread; reuse it for file after file.

#include "audio/meta/bytesource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

class TAPEv2Tag {
public:
    static constexpr qint64 kBlockSize = 32;  // the "APETAGEX" header and footer

    enum class Location { None, BeforeId3v1, AtEnd, AtStart, AfterId3v2 };

    // Where a tag is and how many bytes it takes, header and footer included.
    struct Place {
        Location location = Location::None;
        qint64 start = -1;
        qint64 size = 0;
        qint64 itemsStart = -1;  // first item
        qint64 itemsSize = 0;    // bytes of the items
        quint32 itemCount = 0;
    };

    // Locates the tag; reads only the blocks, never the items.
    static Place locate(ByteSource& source);
    static QString locationText(Location location);

    // Clears the items, locates the tag and reads its items; true when items were read.
    bool readFile(const QString& fileName);
    bool readBytes(QByteArrayView file);
    bool read(ByteSource& source);

    bool isPresent() const { return m_place.start >= 0; }
    qint64 tagStart() const { return m_place.start; }
    qint64 tagSize() const { return m_place.size; }
    Location location() const { return m_place.location; }
    QString locationText() const { return locationText(m_place.location); }
    const QString& fileName() const { return m_fileName; }

    // Parallel lists: item keys, their values as text (UTF-8; several values of one item are
    // joined with "; "), and the raw bytes of each value (for binary items such as cover art).
    const QStringList& keys() const { return m_keys; }
    const QStringList& values() const { return m_values; }
    const QList<QByteArray>& rawValues() const { return m_raw; }
    // The value of the first item whose key matches without regard to case; empty if none.
    QString value(const QString& key) const;

private:
    void clear();

    Place m_place;
    QString m_fileName;
    QStringList m_keys;
    QStringList m_values;
    QList<QByteArray> m_raw;
};

}  // namespace kavro
