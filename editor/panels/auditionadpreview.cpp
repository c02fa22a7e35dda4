/*
 * Adapts the editor's AuditionPlayer to the ad editor's AdPreview interface. The length comes from
 * EngineAdLengthMs rather than from the player, and the position is derived from the player's
 * whole-percent progress.
 */
#include "editor/panels/auditionadpreview.h"

#include "adedit/adeditor.h"

namespace kavro {

qint64 AuditionAdPreview::play(const QString& path, QString* error) {
    m_player.stop();
    const AuditionPlayer::Result r = m_player.audition(path);
    if (r.outcome != AuditionPlayer::Outcome::Playing) {
        if (error)
            *error = r.text;
        m_lengthMs = 0;
        return -1;
    }
    m_player.setVolume(0);  // full volume, whatever the editor's bar was left at
    m_lengthMs = qMax<qint64>(0, EngineAdLengthMs(path));
    return m_lengthMs;
}

void AuditionAdPreview::stop() {
    m_player.stop();
}

bool AuditionAdPreview::isPlaying() const {
    return m_player.isPlaying();
}

qint64 AuditionAdPreview::positionMs() {
    // Resolution is one percent of the length: a 60000 ms ad at 37 percent reads 22200 ms.
    return m_lengthMs * m_player.positionPercent() / 100;
}

void AuditionAdPreview::seekFraction(double fraction) {
    m_player.seekFraction(fraction);
}

}  // namespace kavro
