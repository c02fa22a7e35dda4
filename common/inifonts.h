#pragma once
// Fonts and colours kept in INI files: a font as one font text value, a colour as three keys
// prefix + "R", "G", "B" (decimal 0..255), a font as keys prefix + "Name", "Size" plus colour keys.
// Writes throw FileError like every INI write; reads of a missing file or key give the defaults.
// Any thread, but one writer per file.

#include "common/fonttext.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kavro {

void WriteFontToIni(const QString& iniPath, const QString& section, const QString& key,
                    const FontSpec& font);
// The stored font text read by TextToFont. A missing or empty value gives `whenMissing` when one
// is given, else the read defaults of TextToFont (32-point red 楷体_GB2312).
FontSpec ReadFontFromIni(const QString& iniPath, const QString& section, const QString& key,
                         const std::optional<FontSpec>& whenMissing = std::nullopt);

void WriteColorKeys(const QString& iniPath, const QString& section, const QString& prefix,
                    const QColor& color);
// A missing component, or one that is not a number in 0..255, takes that of `def`.
QColor ReadColorKeys(const QString& iniPath, const QString& section, const QString& prefix,
                     const QColor& def);

void WriteFontKeys(const QString& iniPath, const QString& section, const QString& prefix,
                   const FontSpec& font);
// An empty face name gives "宋体", a missing or invalid size 16, colour components as
// ReadColorKeys with `defaultColor` (255 each unless given). Styles are not stored in this form.
FontSpec ReadFontKeys(const QString& iniPath, const QString& section, const QString& prefix,
                      const QColor& defaultColor = QColor(255, 255, 255));

}  // namespace kavro
