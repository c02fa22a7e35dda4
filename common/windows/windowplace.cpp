#include "common/windows/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kavro {

void PlaceWindowOnScreen(QWidget& window, int left, int top, int width, int height, bool placed) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        width = qMin(width, area.width());
        height = qMin(height, area.height());
        left = qBound(area.left(), left, area.right() + 1 - width);
        top = qBound(area.top(), top, area.bottom() + 1 - height);
    }
    window.resize(width, height);
    if (placed)
        window.move(left, top);
}

}  // namespace kavro
