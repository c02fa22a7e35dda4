/*
 * Parses lyrics files into timed lines, builds a timed loop of advertising lines when a file has
 * none, and picks the line to show at a playback position. TLyrics holds three parallel lists with
 * one entry per line. Clear empties them, and SetLines or SetAdvertising rebuild all three
 * together. TLyricsFollower reloads them only when the playing file changes and then asks
 * CurrentLine.
 */
#include "playout/lyrics.h"

#include "playout/speechtext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kavro {

void TLyrics::Clear() {
    m_lines.clear();
    m_timeTexts.clear();
    m_times.clear();
}

void TLyrics::SetLines(const QStringList& fileLines) {
    Clear();
    for (const QString& raw : fileLines) {
        const QString line = raw.trimmed();
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        // For "[01:02.50]Hello" the tag is "01:02.50", the time 62500 and the text "Hello";
        // "[ar:x]" has nothing after "]" and is dropped. Only the first "]" counts, so
        // "[00:01][00:05]Hi" keeps "[00:05]Hi" as its text.
        if (line.isEmpty() || (close >= 0 && line.mid(close + 1).trimmed().isEmpty()))
            continue;
        const qsizetype open = line.indexOf(QLatin1Char('['));
        // A line with no "[" before its "]", or with no "]" at all, gets an empty tag and so the
        // time -1.
        const QString tag =
            open >= 0 && open < close ? line.mid(open + 1, close - open - 1) : QString();
        m_timeTexts << tag;
        m_times << TimeOfTag(tag);
        m_lines << (close >= 0 ? line.mid(close + 1).trimmed() : line);
    }
}

void TLyrics::SetAdvertising(const QStringList& lines) {
    Clear();
    if (lines.isEmpty())
        return;  // nothing to repeat (and nothing to divide by)
    // Seven lines give 120 / 7 + 1 = 18 rounds, which is 126 lines; 200 lines give one round.
    const int repeat = 120 / int(lines.size()) + 1;
    qint64 k = 0;
    for (int r = 0; r < repeat; ++r)
        for (const QString& l : lines) {
            const qint64 ms = k * 5000;
            m_timeTexts << QString::asprintf("%2.2d:%2.2d.%2.2d", int(ms / 60000),
                                             int(ms / 1000 % 60), int(ms % 1000 / 10));
            m_times << ms;
            m_lines << l;
            ++k;
        }
}

int TLyrics::CurrentLine(qint64 positionMs) const {
    const int n = Count();
    if (n == 0)
        return -1;
    for (int k = 0; k + 1 < n; ++k)
        if (m_times[k] < positionMs && positionMs <= m_times[k + 1])
            return k;
    return positionMs > m_times[n - 1] ? n - 1 : 0;
}

qint64 TLyrics::TimeOfTag(const QString& tag) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d+):(\\d{1,2})(?:[.:](\\d{1,3}))?\\s*$"));
    const auto m = re.match(tag);
    if (!m.hasMatch())
        return -1;
    qint64 ms = m.captured(1).toLongLong() * 60000 + m.captured(2).toLongLong() * 1000;
    const QString frac = m.captured(3);
    if (!frac.isEmpty())
        ms += frac.leftJustified(3, QLatin1Char('0')).toLongLong();
    return ms;
}

QString TLyrics::LyricsFileFor(const QString& audioPath) {
    const QFileInfo info(audioPath);
    if (audioPath.isEmpty() || info.completeBaseName().isEmpty())
        return {};
    const QDir dir = info.dir();
    const QString want = info.completeBaseName() + QStringLiteral(".lrc");
    // Names are compared case-insensitively against the folder's files, and the first match in
    // listing order is taken.
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(want, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

int TLyricsFollower::Step(const QString& playingFile, qint64 positionMs) {
    // Advertising lines set later take effect only when the playing file changes.
    if (!m_loaded || playingFile != m_file) {
        m_file = playingFile;
        m_loaded = true;
        m_fromFile = false;
        const QString lrc = TLyrics::LyricsFileFor(playingFile);
        QString text, error;
        if (!lrc.isEmpty() && ReadSpeechText(lrc, &text, &error)) {
            // Any of CR LF, LF or CR ends a line.
            m_lyrics.SetLines(text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
            m_fromFile = true;
        } else {
            m_lyrics.SetAdvertising(m_advertising);
        }
    }
    return m_lyrics.CurrentLine(positionMs);
}

}  // namespace kavro
