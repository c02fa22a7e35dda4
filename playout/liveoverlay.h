#pragma once
// The overlay: one file played on top of the programme by the overlay player of one or several
// broadcast channels. Every target is prepared first (file opened, buffer made while muted,
// volume, pan and loop set) and only then are they started one right after the other, so they
// begin together and never at another level than the one chosen. A channel that fails is
// reported and the others still play. Each channel remembers its overlay volume and pan.
//
// Main thread only.

#include "playout/tchannel.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace kavro {

class LiveOverlay {
public:
    static constexpr int kMinVolume = -5000;
    static constexpr int kMaxVolume = 100;  // the bar's end; above 0 the engine refuses

    LiveOverlay(std::array<TChannel, kChannelCount>& channels, const QString& stationDir);

    // The file name resolved against the station folder.
    QString resolve(const QString& file) const;
    // A channel (1..8) whose device works, with its overlay player.
    bool enabled(int channel) const;

    // Plays the file on the channel with the volume and pan it remembers. False when the file
    // is missing, the channel not enabled, or the engine refused.
    bool SendToChannel(int channel, const QString& file, bool loop);
    // Plays the file on each enabled channel of the list with the given volume and pan, which
    // they remember. Returns how many started.
    int SendToChannels(const QList<int>& channels, const QString& file, bool loop, int volume,
                       int pan);
    void Stop(const QList<int>& channels);
    bool isPlaying(int channel) const;
    void SetLoop(int channel, bool loop);
    // Remember the value for every enabled channel of the list and apply it where the overlay
    // plays. A volume above 0 is refused by the engine: that channel keeps its volume.
    void SetVolume(const QList<int>& channels, int volume);
    void SetPan(const QList<int>& channels, int pan);
    int volume(int channel) const;
    int pan(int channel) const;

    // Engine failures, with the channel's name.
    std::function<void(const QString& message)> onError;
    // Right after a channel's overlay was started (for the start-spread measurement).
    std::function<void(int channel)> onStarted;

private:
    TcbDSMixerChannel* player(int channel) const;
    bool prepare(int channel, const QString& path, bool loop, int volume, int pan);
    bool run(int channel, const QString& what, const std::function<void()>& operation);
    int startPrepared(const QList<int>& prepared);

    std::array<TChannel, kChannelCount>& m_channels;
    QString m_stationDir;
};

}  // namespace kavro
