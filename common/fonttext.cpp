/*
 * Converts FontSpec to and from the semicolon-separated font text, taking fields by position
 * through GetField with the face as field 1. It also offers colour shading and a check for an
 * installed font family. TextToFont falls back to the header's defaults field by field, so a
 * damaged text still gives a usable font.
 */
#include "common/fonttext.h"

#include "common/texthelpers.h"

#include <QFontDatabase>

#include <algorithm>

namespace kavro {

namespace {

const QString kSemicolon = QStringLiteral(";");
const QString kBold = QStringLiteral("fsBold");
const QString kItalic = QStringLiteral("fsItalic");

// Parses one colour component; anything that is not an integer in 0..255 ("300", "-1", "x") gives
// def.
int component(const QString& text, int def) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255 ? v : def;
}

}  // namespace

QFont FontSpec::toQFont() const {
    QFont font(face);
    // A size of zero or less keeps QFont's default size.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QString FontToText(const FontSpec& font) {
    QString styles;
    // The comma follows bold only, so bold and italic writes "fsBold,fsItalic" and bold alone
    // writes "fsBold,".
    if (font.bold)
        styles += kBold + u',';
    if (font.italic)
        styles += kItalic;
    return font.face + u';' + QString::number(font.pointSize) + u';' +
           QString::number(font.color.red()) + u';' + QString::number(font.color.green()) + u';' +
           QString::number(font.color.blue()) + u';' + styles + u';';
}

FontSpec TextToFont(const QString& text) {
    FontSpec font;
    font.face = GetField(text, kSemicolon, 1);
    if (font.face.isEmpty())
        font.face = kDefaultFontFace;
    bool ok = false;
    font.pointSize = GetField(text, kSemicolon, 2).trimmed().toInt(&ok);
    if (!ok || font.pointSize <= 0)
        font.pointSize = kDefaultFontSize;
    font.color = QColor(component(GetField(text, kSemicolon, 3), kDefaultFontColor.red()),
                        component(GetField(text, kSemicolon, 4), kDefaultFontColor.green()),
                        component(GetField(text, kSemicolon, 5), kDefaultFontColor.blue()));
    const QString styles = GetField(text, kSemicolon, 6);
    // Styles are found as substrings, so their order and separators do not matter.
    font.bold = styles.contains(kBold);
    font.italic = styles.contains(kItalic);
    return font;
}

QColor ShadeColor(const QColor& color, double divisor) {
    if (divisor <= 0)
        return color;
    // A divisor of 2 halves each channel (200 becomes 100); a divisor below 1 brightens, and the
    // clamp caps the result, so 200 / 0.5 = 400 becomes 255.
    auto shade = [divisor](int c) { return std::clamp(static_cast<int>(c / divisor), 0, 255); };
    return QColor(shade(color.red()), shade(color.green()), shade(color.blue()));
}

bool FontInstalled(const QString& face) {
    // The family name must match with its case.
    return QFontDatabase::families().contains(face, Qt::CaseSensitive);
}

}  // namespace kavro
