/*
 * Checks that a name is a single path component and cuts stored paths down to such a name.
 */
#include "downloader/safename.h"

namespace kavro {

bool IsSafeName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'/' || u == u'\\' || u == u':')
            return false;
    }
    return true;
}

QString SafeBareName(const QString& storedPath) {
    // With no separator, both searches give -1 and the whole string is kept. "x/.." leaves "..",
    // which gives "", and "a/ b.mp3 " gives "b.mp3" after trimming.
    const qsizetype cut = std::max(storedPath.lastIndexOf(u'/'), storedPath.lastIndexOf(u'\\'));
    QString bare = storedPath.mid(cut + 1).trimmed();
    return IsSafeName(bare) ? bare : QString();
}

}  // namespace kavro
