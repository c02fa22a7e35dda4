#pragma once
// The font text stored in settings and colour schemes: face;size;red;green;blue;styles; where
// styles is "fsBold," when bold followed by "fsItalic" when italic (宋体;12;255;0;0;fsBold,;).
// The text carries a colour, so a font here is a FontSpec, not a bare QFont.
// Pure functions except FontInstalled (needs a QGuiApplication); main thread for that one.

#include <QColor>
#include <QFont>
#include <QString>

namespace kavro {

struct FontSpec {
    QString face;
    int pointSize = 10;
    QColor color = QColor(0, 0, 0);
    bool bold = false;
    bool italic = false;

    QFont toQFont() const;
    bool operator==(const FontSpec&) const = default;
};

// Read defaults of a font text whose fields are empty or not numbers: the schedule font of a
// fresh colour scheme.
inline const QString kDefaultFontFace = QStringLiteral("楷体_GB2312");
constexpr int kDefaultFontSize = 32;
inline const QColor kDefaultFontColor = QColor(255, 0, 0);

QString FontToText(const FontSpec& font);
// Field by field: an empty face gives 楷体_GB2312, a size that is not a positive number 32, a
// colour component that is not a number in 0..255 that of red (255, 0, 0). So ";;;;;;" reads as
// a plain 32-point red 楷体_GB2312.
FontSpec TextToFont(const QString& text);

// Each of red, green and blue divided by the divisor and truncated to 0..255; a divisor <= 0
// leaves the colour unchanged.
QColor ShadeColor(const QColor& color, double divisor);

// True when the system lists a font family of exactly that name.
bool FontInstalled(const QString& face);

}  // namespace kavro
