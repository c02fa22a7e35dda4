#pragma once
// Controls carry their documented names as object name and accessible name, so tests and
// screen readers find them by the same name.

#include <QWidget>

namespace kavro {

template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(QLatin1String(name));
    return widget;
}

}  // namespace kavro
