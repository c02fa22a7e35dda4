#pragma once
// Lyrics that follow the playing file: the lines of a ".lrc" file beside it, each with the time
// of its first tag, and which line is current at a playback position; without lyrics, the
// station's advertising text takes their place, a line every five seconds.
//
// Main thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

class TLyrics {
public:
    // Parses the lines of a lyrics file: lines empty after trimming or with no text after the
    // first "]" go; a line keeps the time of its first tag and the text after it.
    void SetLines(const QStringList& fileLines);
    // The advertising lines, repeated to fill about 120 lines, line k at k × 5 s.
    void SetAdvertising(const QStringList& lines);
    void Clear();

    int Count() const { return int(m_lines.size()); }
    const QStringList& Lines() const { return m_lines; }
    const QStringList& TimeTexts() const { return m_timeTexts; }
    // The line current at positionMs: the k with time[k] < position <= time[k + 1]; past the last
    // time the last line; before the first, 0. -1 without lines.
    int CurrentLine(qint64 positionMs) const;

    // "mm:ss.xx" (also "m:ss", "mm:ss.xxx") in ms; -1 when the tag is no time.
    static qint64 TimeOfTag(const QString& tag);
    // The lyrics file of an audio file: the same name with ".lrc" (any case); empty when none.
    static QString LyricsFileFor(const QString& audioPath);

private:
    QStringList m_lines;
    QStringList m_timeTexts;
    QList<qint64> m_times;
};

// Keeps the lyrics of whatever file a channel plays.
class TLyricsFollower {
public:
    void SetAdvertising(const QStringList& lines) { m_advertising = lines; }
    // Loads the lyrics when the file changed; returns the current line at positionMs.
    int Step(const QString& playingFile, qint64 positionMs);
    const TLyrics& Lyrics() const { return m_lyrics; }
    bool HasLyricsFile() const { return m_fromFile; }

private:
    QString m_file;
    bool m_loaded = false;
    bool m_fromFile = false;
    QStringList m_advertising;
    TLyrics m_lyrics;
};

}  // namespace kavro
