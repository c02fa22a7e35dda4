/*
 * Runs one presenter player, which owns a mixer made lazily on the chosen device with one channel.
 * For the live list, that channel's end and fade signals drive continuous play. The constructor
 * hooks the list's rowRemoved and cleared callbacks so that m_row follows edits, and the
 * destructor unhooks them because they capture this. Play checks the row, creates the mixer when
 * needed and hands over to start, which records the row and hint only after the engine has
 * accepted the file. create bumps m_generation so that queued events from a replaced mixer are
 * dropped.
 */
#include "playout/liveplayer.h"

#include "audio/dsmixer.h"

#include <QFileInfo>

#include <exception>

namespace kavro {

LivePlayer::LivePlayer(const TAudioDeviceList& devices, Clock& clock, LiveList& list,
                       QObject* parent)
    : QObject(parent), m_devices(devices), m_clock(clock), m_list(list) {
    m_list.rowRemoved = [this](int row) { followRemoved(row); };
    m_list.cleared = [this] { m_row = -1; };
}

LivePlayer::~LivePlayer() {
    m_list.rowRemoved = nullptr;
    m_list.cleared = nullptr;
}

void LivePlayer::setDeviceIndex(int index) {
    // Out-of-range values become -1; for example, index 5 with three devices.
    m_deviceIndex = index >= 0 && index < m_devices.Count() ? index : -1;
}

void LivePlayer::create() {
    ++m_generation;
    // Cleared first because the channel belongs to the old mixer that reset destroys.
    m_channel = nullptr;
    m_mixer.reset();
    m_mixer = std::make_unique<TcbDSMixer>(m_devices, m_clock);
    m_mixer->SetDeviceIndex(m_deviceIndex);
    m_channel = new TcbDSMixerChannel(*m_mixer);
    // A new player plays nothing yet, so no row is followed.
    m_row = -1;
    // The effects player gets no end or fade handlers, so it never moves on by itself.
    if (!isLive())
        return;
    // Queued, so that going on never runs inside the player's own signal; an event that was on
    // its way when the player was replaced carries an old generation and is dropped.
    const quint64 generation = m_generation;
    connect(
        m_channel, &TcbDSMixerChannel::OnPlayEnd, this,
        [this, generation](TcbDSMixerChannel*) { onPlayEnd(generation); }, Qt::QueuedConnection);
    connect(
        m_channel, &TcbDSMixerChannel::OnFadeEnd, this,
        [this, generation](TcbDSMixerChannel*) { onFadeEnd(generation); }, Qt::QueuedConnection);
}

bool LivePlayer::ensureCreated() {
    // A mixer is made only once a device is chosen; an existing one is reused even if another
    // device has been chosen since.
    if (m_deviceIndex < 0)
        return false;
    if (!m_mixer)
        create();
    return true;
}

bool LivePlayer::ChangeSoundCard() {
    if (m_deviceIndex < 0)
        return false;
    create();
    return true;
}

void LivePlayer::setVolume(int volume) {
    // 200 becomes 0 and -9000 becomes -5000; the engine is called only when the value differs from
    // the channel's.
    m_volume = qBound(kMinVolume, volume, kMaxVolume);
    if (m_channel && m_channel->Volume() != m_volume) {
        try {
            m_channel->SetVolume(m_volume);
        } catch (const std::exception& e) {
            emit error(QString::fromUtf8(e.what()));
        }
    }
}

// Needs a created channel: Play ensures one, and goOn runs only after an earlier start.
bool LivePlayer::start(int row) {
    const QString path = m_list.filePath(row);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    try {
        m_channel->OpenFile(path);
        // The row is kept as the channel's tag, which followRemoved keeps in step with m_row.
        m_channel->SetTag(row);
        m_channel->SetVolume(m_volume);
        m_channel->Play();
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
        return false;
    }
    // m_row and the hint change only after the engine accepted the file, so a refused file leaves
    // the previous row followed.
    m_row = row;
    m_hint = (isLive() ? QStringLiteral("进度:") : QStringLiteral("倒计时:")) + m_list.title(row);
    emit rowStarted(row);
    return true;
}

bool LivePlayer::Play(int row) {
    if (!m_list.rowHasFile(row) || !QFileInfo::exists(m_list.filePath(row)))
        return false;
    if (!ensureCreated())
        return false;
    return start(row);
}

void LivePlayer::PauseOrContinue() {
    if (!m_channel)
        return;
    try {
        if (m_channel->State() == csPlaying)
            m_channel->Pause();
        else if (m_channel->State() == csPaused)
            m_channel->Play();
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
    }
}

void LivePlayer::Stop() {
    if (!m_channel)
        return;
    try {
        m_channel->Stop();
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
    }
}

void LivePlayer::FadeOut() {
    // Fades to -5000 over 5 s; onFadeEnd then treats any end volume below -4799 as this fade-out
    // and moves on.
    if (!isLive() || !m_channel || m_channel->State() != csPlaying)
        return;
    try {
        m_channel->FadeTo(kFadeMs, kFadeTarget);
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
    }
}

std::optional<int> LivePlayer::BarValueAt(int x, int width, int min, int max) {
    if (width <= 0)
        return std::nullopt;
    // Clicks outside the bar clamp to its ends, and 64-bit arithmetic keeps clamped * (max - min)
    // from overflowing. For example, x = 150 on a 600-pixel bar from 0 to 240000 gives 60000.
    const qint64 clamped = qBound(0, x, width);
    return int(clamped * (qint64(max) - min) / width + min);
}

bool LivePlayer::SeekClick(int x, int width) {
    if (!m_channel || m_channel->State() == csStopped)
        return false;
    const auto position = BarValueAt(x, width, 0, m_channel->Length());
    if (!position)
        return false;
    try {
        // The player is paused around the seek and then played, so a paused player resumes when
        // the bar is clicked.
        m_channel->Pause();
        m_channel->SetPosition(*position);
        m_channel->Play();
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool LivePlayer::isPlaying() const {
    return m_channel && m_channel->State() == csPlaying;
}

bool LivePlayer::isStopped() const {
    return !m_channel || m_channel->State() == csStopped;
}

void LivePlayer::onPlayEnd(quint64 generation) {
    if (generation != m_generation)
        return;
    goOn();
}

void LivePlayer::onFadeEnd(quint64 generation) {
    // Only a fade that ended below kFadedOut counts as the fade-out; a fade ending higher changes
    // nothing.
    if (generation != m_generation || !m_channel || m_channel->Volume() >= kFadedOut)
        return;
    Stop();
    goOn();
}

void LivePlayer::goOn() {
    // m_row is -1 when the row played was removed or the list replaced: the next row would be
    // another song than the one that followed it.
    if (!m_continuous || m_row < 1 || m_row >= m_list.lastRow())
        return;
    // If the next row cannot start, for example because its file is missing, following ends there
    // instead of skipping on through the list.
    if (!start(m_row + 1))
        m_row = -1;
}

void LivePlayer::followRemoved(int row) {
    if (m_row < 0)
        return;
    // With row 5 playing, removing row 2 makes it 4, removing row 5 sets it to -1, and removing
    // row 7 leaves it unchanged.
    if (row < m_row)
        --m_row;
    else if (row == m_row)
        m_row = -1;
    if (m_channel)
        m_channel->SetTag(m_row);
}

LiveCountdown LivePlayer::countdown() const {
    LiveCountdown c;
    if (!isPlaying())
        return c;
    c.playing = true;
    c.positionMs = m_channel->Position();
    c.lengthMs = m_channel->Length();
    // A position past the length shows as zero remaining.
    const int remaining = qMax(c.lengthMs - c.positionMs, 0);
    if (isLive()) {
        // 83450 ms remaining shows as "01:23.4".
        c.text = QString::asprintf("%2.2d:%2.2d.%1.1d", remaining / 60000, remaining / 1000 % 60,
                                   remaining % 1000 / 100);
        c.barMax = kCountdownMs;
        // Above 30 s remaining, the bar stays full in orange; within the last 30 s it shrinks with
        // the remainder in red.
        if (remaining > kCountdownMs) {
            c.colour = kOrange;
            c.barPosition = kCountdownMs;
        } else {
            c.colour = kRed;
            c.barPosition = remaining;
        }
    } else {
        // The effects bar shows progress from the start rather than the time remaining.
        c.text = QString::asprintf("%2.2d:%2.2d", remaining / 60000, remaining / 1000 % 60);
        c.barMax = c.lengthMs;
        c.barPosition = c.positionMs;
    }
    return c;
}

}  // namespace kavro
