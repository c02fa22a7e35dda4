#pragma once
// The pure parts of speaking text entries: the settings an entry's remarks cell gives, the
// speech rate scale, reading a text file, cutting a text into the pieces the synthesis takes one
// at a time, and the reading speed that gives a text entry its length.

#include <QString>

namespace kavro {

// An entry's "备注说明" cell: "rate,volume,voice description".
struct SpeechRemarks {
    int rate = 0;      // -10..10
    int volume = 100;  // 0..100; a cell without one speaks at full volume, not silently
    QString voice;     // empty: the first voice
};
SpeechRemarks ParseSpeechRemarks(const QString& cell);
QString SpeechRemarksText(const SpeechRemarks& remarks);

// The rate scale of the schedule (-10..10, 0 normal) as words per minute of the synthesiser:
// each step of 10 doubles or halves the speed (88..350), inside what it speaks well.
int WordsPerMinute(int rate);
// The volume (0..100) as the gain of a mixer voice in hundredths of a dB.
int SpeechVolumeCentibels(int volume);

// Reads a text to speak: UTF-8 or UTF-16 when the file starts with its byte-order mark, else
// GBK (the code page the stations write their texts in). False with *error when the file cannot
// be read.
bool ReadSpeechText(const QString& path, QString* text, QString* error);

// The end (exclusive) of the piece of text that starts at `from`: after the first sentence or
// clause mark, a line break, or at most maxChars characters (cut after a blank when there is
// one), so that the first sound of a long text never waits for more than a clause.
qsizetype SpeechPieceEnd(const QString& text, qsizetype from, qsizetype maxChars = 60);

// The sentence whose reading time measures a voice's speed.
QString ReadingSpeedSentence();
// Bytes of text in the station's code page (GBK) read per second, from the bytes of the
// sentence and the milliseconds it took; 0 when nothing was measured.
double ReadingRate(qint64 bytes, qint64 elapsedMs);
// The length of a text of `bytes` GBK bytes at a measured rate; 0 when no rate was measured.
qint64 SpokenLengthMs(qint64 bytes, double rate);
// GBK bytes of a text (a character GBK cannot hold counts as one, as the '?' it is stored as).
qint64 GbkBytes(const QString& text);

}  // namespace kavro
