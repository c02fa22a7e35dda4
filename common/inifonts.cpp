/*
 * Stores fonts and colours in INI keys through the free INI functions, so each key read or written
 * is its own file read or locked file update. A colour is three decimal keys, prefix plus R, G and
 * B; a font is prefix plus Name and Size, followed by its colour keys. Readers fall back to
 * defaults on missing or invalid values.
 */
#include "common/inifonts.h"

#include "common/inifile.h"

namespace kavro {

namespace {

int readComponent(const QString& iniPath, const QString& section, const QString& key, int def) {
    bool ok = false;
    const int v = ReadIniString(iniPath, section, key).trimmed().toInt(&ok);
    // A missing key, non-number or value outside 0..255 gives def: " 12 " reads as 12, "300" as
    // def.
    return ok && v >= 0 && v <= 255 ? v : def;
}

}  // namespace

void WriteFontToIni(const QString& iniPath, const QString& section, const QString& key,
                    const FontSpec& font) {
    WriteIniString(iniPath, section, key, FontToText(font));
}

FontSpec ReadFontFromIni(const QString& iniPath, const QString& section, const QString& key,
                         const std::optional<FontSpec>& whenMissing) {
    const QString text = ReadIniString(iniPath, section, key);
    // Only an empty text with whenMissing given uses the fallback; otherwise the text goes to
    // TextToFont.
    if (text.isEmpty() && whenMissing)
        return *whenMissing;
    return TextToFont(text);
}

void WriteColorKeys(const QString& iniPath, const QString& section, const QString& prefix,
                    const QColor& color) {
    // Each component is written in a separate file update.
    WriteIniString(iniPath, section, prefix + u'R', QString::number(color.red()));
    WriteIniString(iniPath, section, prefix + u'G', QString::number(color.green()));
    WriteIniString(iniPath, section, prefix + u'B', QString::number(color.blue()));
}

QColor ReadColorKeys(const QString& iniPath, const QString& section, const QString& prefix,
                     const QColor& def) {
    return QColor(readComponent(iniPath, section, prefix + u'R', def.red()),
                  readComponent(iniPath, section, prefix + u'G', def.green()),
                  readComponent(iniPath, section, prefix + u'B', def.blue()));
}

void WriteFontKeys(const QString& iniPath, const QString& section, const QString& prefix,
                   const FontSpec& font) {
    WriteIniString(iniPath, section, prefix + QStringLiteral("Name"), font.face);
    WriteIniString(iniPath, section, prefix + QStringLiteral("Size"),
                   QString::number(font.pointSize));
    WriteColorKeys(iniPath, section, prefix, font.color);
}

FontSpec ReadFontKeys(const QString& iniPath, const QString& section, const QString& prefix,
                      const QColor& defaultColor) {
    FontSpec font;
    font.face = ReadIniString(iniPath, section, prefix + QStringLiteral("Name"));
    // An empty or missing name falls back to a fixed default face.
    if (font.face.isEmpty())
        font.face = QStringLiteral("宋体");
    bool ok = false;
    font.pointSize =
        ReadIniString(iniPath, section, prefix + QStringLiteral("Size")).trimmed().toInt(&ok);
    // A size that is not a positive integer, such as "abc" or "-2", becomes 16.
    if (!ok || font.pointSize <= 0)
        font.pointSize = 16;
    font.color = ReadColorKeys(iniPath, section, prefix, defaultColor);
    return font;
}

}  // namespace kavro
