/*
 * Turns a text entry's settings and text into what speaking needs: the remarks cell is split into
 * rate, volume and voice and written back in that order, rate and volume are mapped to synthesiser
 * speed and mixer gain, a text file is decoded, and text is cut into pieces at clause marks. The
 * reading-rate helpers turn a measured sentence into bytes per second, and a text's GBK byte count
 * back into milliseconds.
 */
#include "playout/speechtext.h"

#include "common/textcodec.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace kavro {

SpeechRemarks ParseSpeechRemarks(const QString& cell) {
    SpeechRemarks r;
    // A field that does not parse keeps its default. Everything from the third field on is the
    // voice, joined back, so "2,80,a, b" gives rate 2, volume 80 and voice "a, b".
    const QStringList f = cell.split(QLatin1Char(','));
    bool ok = false;
    if (f.size() > 0) {
        const int v = f[0].trimmed().toInt(&ok);
        if (ok)
            r.rate = std::clamp(v, -10, 10);
    }
    if (f.size() > 1) {
        const int v = f[1].trimmed().toInt(&ok);
        if (ok)
            r.volume = std::clamp(v, 0, 100);
    }
    if (f.size() > 2)
        r.voice = f.mid(2).join(QLatin1Char(',')).trimmed();
    return r;
}

QString SpeechRemarksText(const SpeechRemarks& r) {
    return QString::number(r.rate) + QLatin1Char(',') + QString::number(r.volume) +
           QLatin1Char(',') + r.voice;
}

int WordsPerMinute(int rate) {
    // Rate 10 gives 175 × 2 = 350, rate −10 gives 87.5, rounded to 88, and rate 0 gives 175.
    const double wpm = 175.0 * std::pow(2.0, std::clamp(rate, -10, 10) / 10.0);
    return std::clamp(int(std::lround(wpm)), 80, 450);
}

int SpeechVolumeCentibels(int volume) {
    if (volume <= 0)
        return -10000;
    if (volume >= 100)
        return 0;
    // This is 20 × log10 of the fraction, in hundredths of a dB: volume 50 gives 2000 × −0.301 =
    // −602, and volume 1 gives −4000.
    return std::max(-10000, int(std::lround(2000.0 * std::log10(volume / 100.0))));
}

bool ReadSpeechText(const QString& path, QString* text, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Only a byte-order mark picks the encoding here; text without one is taken as GBK.
    const auto bom = QStringConverter::encodingForData(bytes);
    if (bom) {
        QStringDecoder d(*bom);  // drops the mark itself
        *text = d.decode(bytes);
        return true;
    }
    *text = fromGbk(bytes);
    return true;
}

namespace {
bool endsPiece(QChar c) {
    static const QString marks = QStringLiteral("。！？；，、：!?;,:\n");
    return marks.contains(c);
}
}  // namespace

qsizetype SpeechPieceEnd(const QString& text, qsizetype from, qsizetype maxChars) {
    const qsizetype n = text.size();
    if (from >= n)
        return n;
    const qsizetype limit = std::min(n, from + std::max<qsizetype>(maxChars, 1));
    qsizetype blank = -1;
    for (qsizetype i = from; i < limit; ++i) {
        const QChar c = text[i];
        // "." ends a sentence only before a blank, so "3.5" and "www.x" stay whole.
        if (endsPiece(c) || (c == QLatin1Char('.') && (i + 1 >= n || text[i + 1].isSpace())))
            return i + 1;
        if (c.isSpace())
            blank = i + 1;
    }
    if (limit == n)
        return n;
    // No surrogate pair is cut in two.
    qsizetype end = blank > from ? blank : limit;
    if (end < n && end > from && text[end - 1].isHighSurrogate())
        --end;
    return end > from ? end : limit;
}

QString ReadingSpeedSentence() {
    return QStringLiteral(
        "欢迎使用语音朗读功能，该功能可以帮助你朗读文本文件的内容。你需要选择朗读的语音和语速，以便"
        "决定朗读的实际速度。");
}

double ReadingRate(qint64 bytes, qint64 elapsedMs) {
    if (bytes <= 0 || elapsedMs <= 0)
        return 0;
    return double(bytes) * 1000.0 / double(elapsedMs);
}

qint64 SpokenLengthMs(qint64 bytes, double rate) {
    // The negated test also turns away a NaN rate. For example, 300 bytes at 15 bytes per second
    // give 20000 ms.
    if (bytes <= 0 || !(rate > 0))
        return 0;
    return qint64(std::llround(double(bytes) * 1000.0 / rate));
}

qint64 GbkBytes(const QString& text) {
    return qint64(toGbk(text).size());
}

}  // namespace kavro
