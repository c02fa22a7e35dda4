#pragma once
// Restoring a window's saved size and place: a place saved on a larger or second screen must not
// put the window out of reach, so both are kept within the primary screen's work area.

class QString;
class QWidget;

namespace kavro {

// placed: left and top were saved too; otherwise only the size is restored.
void PlaceWindowOnScreen(QWidget& window, int left, int top, int width, int height, bool placed);

// A window's place kept in a settings file as [START] WindowsL, WindowsT, WindowsW and WindowsH,
// each followed by `suffix` ("", "3", ...), as the programs of the suite store it.
// Restores the size when a positive width and height were saved, the place too when left and top
// were; returns whether anything was restored.
bool RestoreWindowPlace(QWidget& window, const QString& iniPath, const QString& suffix);
// Writes the four keys in one rewrite of the file. Throws FileError.
void SaveWindowPlace(const QWidget& window, const QString& iniPath, const QString& suffix);

}  // namespace kavro
