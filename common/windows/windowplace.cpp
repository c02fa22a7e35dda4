/*
 * Reads and writes a window's size and place as four integers in the [START] section of a settings
 * file, with the key names set apart by a suffix for each window. Restoring reads the saved
 * numbers, and PlaceWindowOnScreen keeps them inside the primary screen's work area before it
 * resizes and moves the window. Saving writes all four keys in one rewrite of the file.
 */
#include "common/windows/windowplace.h"

#include "common/inifile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kavro {

namespace {

const QString kPlaceSection = QStringLiteral("START");

// When the key is missing or does not read as an integer, *value is left as it was, so the caller
// keeps its default. Spaces around the number are ignored.
bool ReadInt(const IniFile& ini, const QString& key, int* value) {
    bool ok = false;
    const int v = ini.value(kPlaceSection, key).trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

}  // namespace

void PlaceWindowOnScreen(QWidget& window, int left, int top, int width, int height, bool placed) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        width = qMin(width, area.width());
        height = qMin(height, area.height());
        // QRect::right() is left() + width() - 1, so adding 1 gives the first column past the work
        // area. Example: a work area 1920 wide at x 0, a width of 800 and a saved left of 1500
        // give qBound(0, 1500, 1120) = 1120, so the window ends at the screen's edge.
        left = qBound(area.left(), left, area.right() + 1 - width);
        top = qBound(area.top(), top, area.bottom() + 1 - height);
    }
    window.resize(width, height);
    if (placed)
        window.move(left, top);
}

bool RestoreWindowPlace(QWidget& window, const QString& iniPath, const QString& suffix) {
    const IniFile ini = IniFile::load(iniPath);
    int left = 0, top = 0, width = 0, height = 0;
    if (!ReadInt(ini, QStringLiteral("WindowsW") + suffix, &width) ||
        !ReadInt(ini, QStringLiteral("WindowsH") + suffix, &height) || width <= 0 || height <= 0)
        return false;  // never saved: the designed size
    const bool placed = ReadInt(ini, QStringLiteral("WindowsL") + suffix, &left) &&
                        ReadInt(ini, QStringLiteral("WindowsT") + suffix, &top);
    PlaceWindowOnScreen(window, left, top, width, height, placed);
    return true;
}

void SaveWindowPlace(const QWidget& window, const QString& iniPath, const QString& suffix) {
    UpdateIniFile(iniPath, [&](IniFile& ini) {
        // The frame's place, as move() takes it back.
        ini.setValue(kPlaceSection, QStringLiteral("WindowsL") + suffix,
                     QString::number(window.x()));
        ini.setValue(kPlaceSection, QStringLiteral("WindowsT") + suffix,
                     QString::number(window.y()));
        ini.setValue(kPlaceSection, QStringLiteral("WindowsW") + suffix,
                     QString::number(window.width()));
        ini.setValue(kPlaceSection, QStringLiteral("WindowsH") + suffix,
                     QString::number(window.height()));
        return true;
    });
}

}  // namespace kavro
