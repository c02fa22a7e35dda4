#pragma once
// Small text helpers shared by every program: fields between separators, padding, booleans as
// "YES"/"NO", decimal fractions with a default, and the hex forms used to scramble the user table.
// Pure functions; safe from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavro {

// 1 + the number of separators in the text (non-overlapping, left to right); 1 for an empty text.
int CountFields(const QString& text, const QString& separator);
// The n-th field (from 1); empty when n <= 0 or n exceeds the field count.
QString GetField(const QString& text, const QString& separator, int n);
// Every field, empty ones included, except a final empty field after a trailing separator; an
// empty text gives an empty list.
QStringList SplitText(const QString& text, const QString& separator);
// As SplitText without the empty fields.
QStringList SplitTextSkipEmpty(const QString& text, const QString& separator);
// Each item followed by the separator ("a;b;" for a, b).
QString JoinTexts(const QString& separator, const QStringList& items);

// The first n characters; empty when n < 0.
QString LeftChars(const QString& text, int n);
// Padded with `pad` to `width` characters; unchanged when already as wide; empty when width < 0.
QString PadLeft(const QString& text, QChar pad, int width);
QString PadRight(const QString& text, QChar pad, int width);
// The first occurrence of `before` replaced by `after`.
QString ReplaceFirst(const QString& text, const QString& before, const QString& after);
// " 5- 3" -> "05-03": both fields around "-" trimmed and zero-padded to two characters.
QString ZeroPadMonthDay(const QString& text);

// The decimal fraction in the text (blanks around it allowed, "." as the decimal point); 0 for
// an empty text; `def` when the text is not a finite number.
double StrToFloatDef(const QString& text, double def);

// True when the upper-cased text is "YES" or "TRUE".
bool IsYes(const QString& text);
QString YesNo(bool value);

// Each pair of hex digits (either case) becomes one byte; a trailing odd character is ignored.
// A pair that is not hex gives 0, and *ok (when given) becomes false.
QByteArray HexToBytes(const QString& hex, bool* ok = nullptr);
// Two upper-case hex digits per byte.
QString BytesToHex(const QByteArray& bytes);

// The text's GBK bytes, each XOR the key, as upper-case hex. The stored form is byte for byte
// what the stations' existing user tables hold.
QString XorHexEncode(const QString& text, quint8 key);
// The reverse: pairs read as hex (a pair that is not hex counts as 0), XOR the key, decoded from
// GBK; a trailing odd character is ignored.
QString XorHexDecode(const QString& hex, quint8 key);

}  // namespace kavro
