#pragma once
// Reads the ID3v1 tag (and its 1.1 track-number variant) from the last 128 bytes of a file.
// Not thread-safe: one object per thread; reuse it for file after file.

#include "audio/meta/bytesource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavro {

class TID3v1Tag {
public:
    static constexpr qint64 kTagSize = 128;

    // Clears the values, then reads the tag of fileName; a missing file gives no tag.
    void readFile(const QString& fileName);
    // The same over bytes held in memory (the whole file).
    void readBytes(QByteArrayView file);
    void read(ByteSource& source);

    bool isPresent() const { return m_present; }
    const QByteArray& rawTag() const { return m_raw; }
    const QString& fileName() const { return m_fileName; }

    // "Title", "Artist", "Album", "Year", "Comment", "Track" or "Genre"; empty for others.
    QString value(const QString& name) const;
    static const QStringList& valueNames();

    // The genre list with the Winamp extensions (0..147), written without spaces; empty beyond.
    static QString genreName(int number);

private:
    void clear();

    bool m_present = false;
    QByteArray m_raw;
    QString m_fileName;
    QStringList m_values;
};

}  // namespace kavro
