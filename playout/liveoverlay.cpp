/*
 * Drives the overlay player slot of each broadcast channel in the shared channel array; callers
 * number channels 1..kChannelCount and the array is indexed from 0. Every engine call goes through
 * run, which hands it to TryPlayerOperation with a message callback that forwards to onError, so a
 * failing channel yields false without breaking a loop over the others. Sending a file first
 * prepares each target, and only then startPrepared starts all the prepared ones. Volume and pan
 * are kept in each channel's volumes and pans at kOverlayPlayer, and SendToChannel reuses them.
 */
#include "playout/liveoverlay.h"

#include "common/stationpaths.h"

#include <QFileInfo>

namespace kavro {

LiveOverlay::LiveOverlay(std::array<TChannel, kChannelCount>& channels, const QString& stationDir)
    : m_channels(channels), m_stationDir(stationDir) {}

QString LiveOverlay::resolve(const QString& file) const {
    return ResolveStationPath(file.trimmed(), m_stationDir);
}

TcbDSMixerChannel* LiveOverlay::player(int channel) const {
    // The range is checked before indexing, so callers may index m_channels[channel - 1] once
    // player returned non-null.
    if (channel < 1 || channel > kChannelCount)
        return nullptr;
    const TChannel& c = m_channels[channel - 1];
    // A channel without a mixer has no overlay player to use.
    return c.mixer ? c.players[kOverlayPlayer] : nullptr;
}

bool LiveOverlay::enabled(int channel) const {
    // usable is read only after player() has confirmed the range, through && short-circuiting.
    return player(channel) && m_channels[channel - 1].usable;
}

bool LiveOverlay::run(int channel, const QString& what, const std::function<void()>& operation) {
    return TryPlayerOperation(
        channel, what,
        [this](const QString& message) {
            if (onError)
                onError(message);
        },
        operation);
}

// p is used without a null test, so callers check enabled before calling.
bool LiveOverlay::prepare(int channel, const QString& path, bool loop, int volume, int pan) {
    TcbDSMixerChannel* p = player(channel);
    return run(channel, QStringLiteral("叠加播出失败: "), [&] {
        p->Stop();
        p->OpenFile(path);
        // The ring is filled while muted: nothing of the file is heard before the start, and the
        // start itself only lets the device mix what is already there.
        p->SetVolume(-10000);
        p->Play();
        p->Pause();
        // Volumes above 0 are capped at 0 before they reach the engine.
        p->SetVolume(qMin(volume, 0));
        p->SetPan(pan);
        p->SetLoop(loop);
    });
}

int LiveOverlay::startPrepared(const QList<int>& prepared) {
    int started = 0;
    for (int channel : prepared) {
        // Each pass only calls Play, keeping the gap between channels small. onStarted fires right
        // after each start so the spread can be measured.
        if (run(channel, QStringLiteral("叠加播出失败: "), [&] { player(channel)->Play(); })) {
            ++started;
            if (onStarted)
                onStarted(channel);
        }
    }
    return started;
}

bool LiveOverlay::SendToChannel(int channel, const QString& file, bool loop) {
    const QString path = resolve(file);
    if (!enabled(channel) || path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const TChannel& c = m_channels[channel - 1];
    if (!prepare(channel, path, loop, c.volumes[kOverlayPlayer], c.pans[kOverlayPlayer]))
        return false;
    // Uses the channel's own remembered volume and pan, not the bar's.
    return startPrepared({channel}) == 1;
}

int LiveOverlay::SendToChannels(const QList<int>& channels, const QString& file, bool loop,
                                int volume, int pan) {
    const QString path = resolve(file);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    QList<int> prepared;
    for (int channel : channels) {
        if (!enabled(channel))
            continue;
        // A positive volume is not stored, so the channel prepares with the volume it already had:
        // volume 50 on a channel holding -800 plays at -800. The pan is always stored.
        if (volume <= 0)
            m_channels[channel - 1].volumes[kOverlayPlayer] = volume;
        m_channels[channel - 1].pans[kOverlayPlayer] = pan;
        if (prepare(channel, path, loop, m_channels[channel - 1].volumes[kOverlayPlayer], pan))
            prepared << channel;
    }
    // Channels that failed to prepare are left out, so the count can be lower than the number of
    // enabled channels.
    return startPrepared(prepared);
}

void LiveOverlay::Stop(const QList<int>& channels) {
    for (int channel : channels)
        if (enabled(channel))
            run(channel, QStringLiteral("停止叠加播放失败: "), [&] { player(channel)->Stop(); });
}

bool LiveOverlay::isPlaying(int channel) const {
    return enabled(channel) && player(channel)->State() == csPlaying;
}

void LiveOverlay::SetLoop(int channel, bool loop) {
    // Only a playing overlay is changed; otherwise the loop flag is set at the next prepare.
    if (isPlaying(channel))
        player(channel)->SetLoop(loop);
}

void LiveOverlay::SetVolume(const QList<int>& channels, int volume) {
    // Refused before any channel is touched, so every channel keeps its volume.
    if (volume > 0)
        return;
    for (int channel : channels) {
        if (!enabled(channel))
            continue;
        m_channels[channel - 1].volumes[kOverlayPlayer] = volume;
        if (isPlaying(channel))
            run(channel, QStringLiteral("叠加音量: "), [&] { player(channel)->SetVolume(volume); });
    }
}

void LiveOverlay::SetPan(const QList<int>& channels, int pan) {
    for (int channel : channels) {
        if (!enabled(channel))
            continue;
        // Stored even when the overlay is not playing, so the next SendToChannel uses it.
        m_channels[channel - 1].pans[kOverlayPlayer] = pan;
        if (isPlaying(channel))
            run(channel, QStringLiteral("叠加平衡: "), [&] { player(channel)->SetPan(pan); });
    }
}

int LiveOverlay::volume(int channel) const {
    // Channels outside the range read 0 without touching the array.
    return channel >= 1 && channel <= kChannelCount
               ? m_channels[channel - 1].volumes[kOverlayPlayer]
               : 0;
}

int LiveOverlay::pan(int channel) const {
    return channel >= 1 && channel <= kChannelCount ? m_channels[channel - 1].pans[kOverlayPlayer]
                                                    : 0;
}

}  // namespace kavro
