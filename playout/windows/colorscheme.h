#pragma once
// Colour scheme files (".CCF" in the station folder, INI section "STARTSET"): the row colours of
// the program types, the grid and window colours and the schedule font. Each colour key K is
// stored as K+"R", K+"G", K+"B" (0..255); a missing component keeps the current one.
//
// Main thread only. Disk errors throw FileError.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QString>

namespace kavro {

struct ColorKey {
    const char* key;
    const char* caption;  // UTF-8
};

// In the order of the colour page.
const QList<ColorKey>& ColorSchemeKeys();

struct ColorScheme {
    QMap<QString, QColor> colors;  // by key
    QFont font;
    QColor fontColor;

    // The scheme used before any file is read: black window, light text.
    static ColorScheme Defaults();
};

// Loads path over current: what the file lacks stays as in current.
ColorScheme LoadColorScheme(const QString& path, const ColorScheme& current);
// Writes every colour and the font (one locked rewrite of the file).
void SaveColorScheme(const QString& path, const ColorScheme& scheme);
// Writes one colour's three keys at once.
void StoreSchemeColor(const QString& path, const QString& key, const QColor& color);
void StoreSchemeFont(const QString& path, const QFont& font, const QColor& color);

// "楷体_GB2312;32;255;0;0;fsBold,fsItalic;" and back.
QString FontText(const QFont& font, const QColor& color);
void ParseFontText(const QString& text, QFont* font, QColor* color);

// A caption's colour on its swatch: each component replaced by 255 minus its value.
QColor InverseColor(const QColor& c);

}  // namespace kavro
