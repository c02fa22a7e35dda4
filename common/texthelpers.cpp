/*
 * Splits and joins fields, pads text, parses numbers and yes/no values, and scrambles text as XOR
 * plus hex, all on QString and the GBK codec. Every field function goes through fields(), so they
 * agree on what a field is: the text between non-overlapping separators, with empty fields kept.
 * The scrambling pair applies toGbk, a byte-wise XOR and BytesToHex, and undoes them in reverse
 * order with HexToBytes and fromGbk.
 */
#include "common/texthelpers.h"

#include "common/textcodec.h"

#include <cmath>

namespace kavro {

namespace {

// Fields between separators, the last running to the end. An empty separator never matches.
QStringList fields(const QString& text, const QString& separator) {
    // QString::split with an empty separator would cut between every character, so the whole text
    // becomes one field instead.
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

}  // namespace

int CountFields(const QString& text, const QString& separator) {
    // Not QString::count, which also counts overlapping matches ("^^^" holds one "^^").
    return static_cast<int>(fields(text, separator).size());
}

QString GetField(const QString& text, const QString& separator, int n) {
    if (n <= 0)
        return QString();
    const QStringList all = fields(text, separator);
    // n counts from 1: n = 2 on "a;b;c" reads index 1, which is "b".
    return n <= all.size() ? all.at(n - 1) : QString();
}

QStringList SplitText(const QString& text, const QString& separator) {
    if (text.isEmpty())
        return {};
    QStringList all = fields(text, separator);
    // Only a trailing empty field is dropped, and never the sole one. "a;;b;" gives a, "", b,
    // while ";" gives one empty field.
    if (all.size() > 1 && all.last().isEmpty())
        all.removeLast();
    return all;
}

QStringList SplitTextSkipEmpty(const QString& text, const QString& separator) {
    QStringList all = fields(text, separator);
    // An empty text yields one empty field, which is removed here, so the result is an empty list.
    all.removeAll(QString());
    return all;
}

QString JoinTexts(const QString& separator, const QStringList& items) {
    QString out;
    for (const QString& item : items)
        out += item + separator;
    return out;
}

QString LeftChars(const QString& text, int n) {
    return n < 0 ? QString() : text.left(n);
}

QString PadLeft(const QString& text, QChar pad, int width) {
    if (width < 0)
        return QString();
    return text.rightJustified(width, pad);
}

QString PadRight(const QString& text, QChar pad, int width) {
    if (width < 0)
        return QString();
    return text.leftJustified(width, pad);
}

QString ReplaceFirst(const QString& text, const QString& before, const QString& after) {
    // indexOf of an empty string matches at 0, which would insert `after` at the start of the
    // text.
    if (before.isEmpty())
        return text;
    const qsizetype at = text.indexOf(before);
    if (at < 0)
        return text;
    QString out = text;
    return out.replace(at, before.size(), after);
}

QString ZeroPadMonthDay(const QString& text) {
    const QString dash = QStringLiteral("-");
    // A missing field reads as empty and pads to "00", so "7" gives "07-00". A field longer than
    // two characters is kept whole.
    return PadLeft(GetField(text, dash, 1).trimmed(), u'0', 2) + dash +
           PadLeft(GetField(text, dash, 2).trimmed(), u'0', 2);
}

double StrToFloatDef(const QString& text, double def) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : def;
}

bool IsYes(const QString& text) {
    const QString upper = text.toUpper();
    return upper == QLatin1String("YES") || upper == QLatin1String("TRUE");
}

QString YesNo(bool value) {
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

QByteArray HexToBytes(const QString& hex, bool* ok) {
    if (ok)
        *ok = true;
    // Integer division drops a trailing odd character. "4G41" gives the bytes 0x00 and 0x41, with
    // *ok set to false.
    const qsizetype count = hex.size() / 2;
    QByteArray out(count, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        const int hi = hexDigit(hex.at(2 * i));
        const int lo = hexDigit(hex.at(2 * i + 1));
        if (hi < 0 || lo < 0) {
            if (ok)
                *ok = false;
            continue;  // the byte stays 0
        }
        out[i] = static_cast<char>(hi * 16 + lo);
    }
    return out;
}

QString BytesToHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString XorHexEncode(const QString& text, quint8 key) {
    QByteArray bytes = toGbk(text);
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ key);
    return BytesToHex(bytes);
}

QString XorHexDecode(const QString& hex, quint8 key) {
    QByteArray bytes = HexToBytes(hex);
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ key);
    return fromGbk(bytes);
}

}  // namespace kavro
