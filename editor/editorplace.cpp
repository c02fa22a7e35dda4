/*
 * Keeps the editor window's rectangle and its column widths in an INI settings file, and fits a
 * saved window into a work area. ReadEditorPlace does not fail: a load error is only reported
 * through *error, and each value that is missing or not a number falls back to its default.
 * WriteEditorPlace sets only the keys it has values for, inside UpdateIniFile's callback.
 */
#include "editor/editorplace.h"

#include "common/fileerror.h"
#include "common/inifile.h"

#include <algorithm>

namespace kavro {

namespace {
const QString kStart = QStringLiteral("START");
const QString kWidths = QStringLiteral("每列宽度");

// Trims and parses the value; def when the key is absent or not a whole number, and *found says
// whether parsing succeeded, e.g. " 120 " gives 120 and true.
int intValue(const IniFile& ini, const QString& section, const QString& key, int def,
             bool* found = nullptr) {
    bool ok = false;
    const int v = ini.value(section, key).trimmed().toInt(&ok);
    if (found)
        *found = ok;
    return ok ? v : def;
}
}  // namespace

EditorPlace ReadEditorPlace(const QString& settingsPath, int columns, QString* error) {
    EditorPlace p;
    IniFile ini;
    // On a load error the reads below run on the IniFile as constructed, so each value takes its
    // default instead of the read failing.
    try {
        ini = IniFile::load(settingsPath);
    } catch (const FileError& e) {
        if (error)
            *error = e.message();
    }
    bool l = false, t = false, w = false, h = false;
    const int left = intValue(ini, kStart, QStringLiteral("WindowsL2"), 0, &l);
    const int top = intValue(ini, kStart, QStringLiteral("WindowsT2"), 0, &t);
    const int width = intValue(ini, kStart, QStringLiteral("WindowsW2"), 0, &w);
    const int height = intValue(ini, kStart, QStringLiteral("WindowsH2"), 0, &h);
    // All four keys must parse and the size must be positive, else window stays null; a stored
    // width of 0 gives a null window.
    if (l && t && w && h && width > 0 && height > 0)
        p.window = QRect(left, top, width, height);
    // A missing or non-numeric width becomes 40, and a stored 0 or negative width becomes 1.
    for (int c = 0; c < columns; ++c)
        p.columns << std::max(1, intValue(ini, kWidths, QStringLiteral("ColWidth-%1").arg(c),
                                          kDefaultEditorColumnWidth));
    return p;
}

void WriteEditorPlace(const QString& settingsPath, const EditorPlace& place) {
    UpdateIniFile(settingsPath, [&](IniFile& ini) {
        // A null window writes no keys, so the place already saved in the file is kept.
        if (!place.window.isNull()) {
            ini.setValue(kStart, QStringLiteral("WindowsL2"), QString::number(place.window.left()));
            ini.setValue(kStart, QStringLiteral("WindowsT2"), QString::number(place.window.top()));
            ini.setValue(kStart, QStringLiteral("WindowsW2"),
                         QString::number(place.window.width()));
            ini.setValue(kStart, QStringLiteral("WindowsH2"),
                         QString::number(place.window.height()));
        }
        for (int c = 0; c < place.columns.size(); ++c)
            ini.setValue(kWidths, QStringLiteral("ColWidth-%1").arg(c),
                         QString::number(place.columns[c]));
        return true;
    });
}

// Shrinks first, then moves only left and top, so the right and bottom edges are not pulled in:
// window (-10,5,2000,800) in area (0,0,1920,1080) gives (0,5,1920,800).
QRect ClampIntoWorkArea(const QRect& window, const QRect& area) {
    QRect r = window;
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    r.moveLeft(std::max(r.left(), area.left()));
    r.moveTop(std::max(r.top(), area.top()));
    return r;
}

}  // namespace kavro
