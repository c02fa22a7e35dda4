#include "playout/backupwatch.h"

namespace kavro {

void BackupWatch::link() {
    if (m_state == State::Unlinked)
        m_state = State::Standby;
    m_misses = 0;
}

void BackupWatch::unlink() {
    if (m_state == State::Standby)
        m_state = State::Unlinked;
    m_misses = 0;
}

BackupWatch::StatusResult BackupWatch::onStatus(const QString& payload, qint64 nowMs) {
    m_misses = 0;
    m_lastStatusAt = nowMs;
    if (m_state == State::OnAir) {
        if (m_mainBackReported)
            return StatusResult::Ignored;
        m_mainBackReported = true;
        return StatusResult::MainBack;
    }
    m_kept = payload;
    m_keptAt = nowMs;
    return StatusResult::Kept;
}

BackupWatch::Action BackupWatch::tick(qint64 nowMs) {
    if (m_state == State::Unlinked)
        return Action::None;
    // A main that falls silent again and comes back is reported again.
    if (m_state == State::OnAir && m_mainBackReported && nowMs - m_lastStatusAt >= kSilenceMs)
        m_mainBackReported = false;
    // Nothing kept yet: the main has never answered, and there is nothing to take over with.
    if (m_state == State::Standby && !m_kept.isEmpty() && nowMs - m_keptAt >= kSilenceMs) {
        m_state = State::OnAir;
        return Action::TakeOver;
    }
    ++m_misses;
    return Action::Poll;
}

}  // namespace kavro
