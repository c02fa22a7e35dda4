#include "playout/schedulersettings.h"

#include "common/fileerror.h"

#include <cstdio>

namespace kavro {

void SchedulerSettings::setLastMusicPos(int row) {
    try {
        m_s.writeInt(QStringLiteral("Start"), QStringLiteral("LastMusicPos"), row);
    } catch (const FileError& e) {
        // The position only decides which filler title comes next; playing goes on.
        std::fprintf(stderr, "Kavro: %s\n", e.message().toLocal8Bit().constData());
    }
}

bool SchedulerSettings::rdAllChl() const {
    return m_s.readString(QStringLiteral("SelObject"), QStringLiteral("Channel")) !=
           QStringLiteral("当前频道");
}

}  // namespace kavro
