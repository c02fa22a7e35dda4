#pragma once
// Restoring a window's saved size and place: a place saved on a larger or second screen must not
// put the window out of reach, so both are kept within the primary screen's work area.

class QWidget;

namespace kavro {

// placed: left and top were saved too; otherwise only the size is restored.
void PlaceWindowOnScreen(QWidget& window, int left, int top, int width, int height, bool placed);

}  // namespace kavro
