/*
 * Reads and writes colour schemes and the schedule font in the INI section STARTSET. Each colour
 * is stored as three integer keys, written by putColor and read back one component at a time, so a
 * bad or missing component falls back to the current scheme's value. The font and its colour share
 * one key, held as semicolon-separated text made by FontText and read by ParseFontText. Loading
 * walks the fixed list from ColorSchemeKeys, while saving writes whatever names the scheme's map
 * holds.
 */
#include "playout/windows/colorscheme.h"

#include "common/inifile.h"

#include <algorithm>

namespace kavro {

namespace {
const QString kSection = QStringLiteral("STARTSET");
const QString kFontKey = QStringLiteral("plTitleFont");

// A colour with key plRow and value (0, 0, 128) becomes plRowR=0, plRowG=0 and plRowB=128.
void putColor(IniFile& ini, const QString& key, const QColor& c) {
    ini.setValue(kSection, key + QLatin1Char('R'), QString::number(c.red()));
    ini.setValue(kSection, key + QLatin1Char('G'), QString::number(c.green()));
    ini.setValue(kSection, key + QLatin1Char('B'), QString::number(c.blue()));
}

// Text that is not a number, or a number outside 0..255 such as 300, keeps current.
int component(const IniFile& ini, const QString& key, int current) {
    bool ok = false;
    const int v = ini.value(kSection, key).trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255 ? v : current;
}
}  // namespace

const QList<ColorKey>& ColorSchemeKeys() {
    // The list is built once, on the first call. It holds fourteen keys, each paired with its
    // UTF-8 caption.
    static const QList<ColorKey> keys = {
        {"plDSWJBC", "定时文件播出"},    {"plSXWJBC", "顺序文件播出"},
        {"plDSWJCB", "定时文件插播"},    {"plSXWJCB", "顺序文件插播"},
        {"plDSZBCB", "定时转播插播"},    {"plDSZBBC", "定时转播播出"},
        {"plSXZBBC", "顺序转播播出"},    {"plDSQDSB", "定时启动设备"},
        {"plHead", "表格头背景色"},      {"plSelectRow", "当前行背景色"},
        {"plRow", "表格行背景色"},       {"plBackColor", "窗口背景颜色"},
        {"plFontColor", "文字字体颜色"}, {"plFrameColor", "分页边框颜色"},
    };
    return keys;
}

ColorScheme ColorScheme::Defaults() {
    ColorScheme s;
    for (const ColorKey& k : ColorSchemeKeys())
        s.colors.insert(QString::fromLatin1(k.key), QColor(Qt::black));
    s.colors[QStringLiteral("plFontColor")] = QColor(Qt::white);
    s.colors[QStringLiteral("plSelectRow")] = QColor(0, 0, 128);
    s.font = QFont(QStringLiteral("楷体_GB2312"), 32);
    s.fontColor = QColor(255, 0, 0);
    return s;
}

ColorScheme LoadColorScheme(const QString& path, const ColorScheme& current) {
    const IniFile ini = IniFile::load(path);
    // Starting from a copy of current keeps everything the file lacks, including colour names that
    // are not in the key list.
    ColorScheme s = current;
    for (const ColorKey& k : ColorSchemeKeys()) {
        const QString key = QString::fromLatin1(k.key);
        // A key missing from current starts from black before the file's components are applied.
        const QColor c = current.colors.value(key, QColor(Qt::black));
        s.colors[key] = QColor(component(ini, key + QLatin1Char('R'), c.red()),
                               component(ini, key + QLatin1Char('G'), c.green()),
                               component(ini, key + QLatin1Char('B'), c.blue()));
    }
    // Without the font key, current's font and font colour stay. With it, any field the text lacks
    // takes ParseFontText's default, not current's value.
    if (ini.hasKey(kSection, kFontKey))
        ParseFontText(ini.value(kSection, kFontKey), &s.font, &s.fontColor);
    return s;
}

void SaveColorScheme(const QString& path, const ColorScheme& scheme) {
    UpdateIniFile(path, [&](IniFile& ini) {
        // Writes the map's entries in key order, which may include names outside ColorSchemeKeys,
        // and then the font, all inside one UpdateIniFile call.
        for (auto it = scheme.colors.cbegin(); it != scheme.colors.cend(); ++it)
            putColor(ini, it.key(), it.value());
        ini.setValue(kSection, kFontKey, FontText(scheme.font, scheme.fontColor));
        return true;
    });
}

void StoreSchemeColor(const QString& path, const QString& key, const QColor& color) {
    UpdateIniFile(path, [&](IniFile& ini) {
        putColor(ini, key, color);
        return true;
    });
}

void StoreSchemeFont(const QString& path, const QFont& font, const QColor& color) {
    // Only the font key is written; the colours already in the file stay as they are.
    WriteIniString(path, kSection, kFontKey, FontText(font, color));
}

QString FontText(const QFont& font, const QColor& color) {
    QStringList styles;
    if (font.bold())
        styles << QStringLiteral("fsBold");
    if (font.italic())
        styles << QStringLiteral("fsItalic");
    // A bold 32-point font coloured (255, 0, 0) gives its family followed by
    // ";32;255;0;0;fsBold;". With no style, the sixth field is empty and the text still ends in
    // ';'.
    return QStringLiteral("%1;%2;%3;%4;%5;%6;")
        .arg(font.family())
        .arg(font.pointSize())
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(styles.join(QLatin1Char(',')));
}

void ParseFontText(const QString& text, QFont* font, QColor* color) {
    const QStringList f = text.split(QLatin1Char(';'));
    // f.value returns an empty string past the end of the list, so a short text gives each missing
    // number its default.
    auto num = [&](int i, int def) {
        bool ok = false;
        const int v = f.value(i).trimmed().toInt(&ok);
        return ok ? v : def;
    };
    const QString name = f.value(0).trimmed();
    font->setFamily(name.isEmpty() ? QStringLiteral("楷体_GB2312") : name);
    const int size = num(1, 32);
    // A size of zero, a negative size or an unreadable size becomes 32. The colour components set
    // next are clamped to 0..255, so 300 reads as 255; a missing red defaults to 255, and a
    // missing green or blue defaults to 0.
    font->setPointSize(size > 0 ? size : 32);
    *color = QColor(std::clamp(num(2, 255), 0, 255), std::clamp(num(3, 0), 0, 255),
                    std::clamp(num(4, 0), 0, 255));
    const QString styles = f.value(5);
    // Styles are found as substrings anywhere in the sixth field, so their order and separators do
    // not matter.
    font->setBold(styles.contains(QLatin1String("fsBold")));
    font->setItalic(styles.contains(QLatin1String("fsItalic")));
}

QColor InverseColor(const QColor& c) {
    // (0, 0, 128) becomes (255, 255, 127). The result takes QColor's default alpha, not c's.
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

}  // namespace kavro
