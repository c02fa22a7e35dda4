#pragma once
// How every window names its controls: the object name its design gives it (tests and the
// settings find it by that), the accessible name a screen reader says, and a tool tip when
// there is a hint.

#include <QString>

namespace kavro {

template <class W>
W* Named(W* w, const QString& name, const QString& accessible, const QString& hint = {}) {
    w->setObjectName(name);
    w->setAccessibleName(accessible);
    if (!hint.isEmpty())
        w->setToolTip(hint);
    return w;
}

}  // namespace kavro
