#pragma once
// The presenter's work place without its window: the live list with its player, the effects
// list with its player, the overlay, and the settings they keep in Kavro.INI (the lists last
// opened, the two devices, continuous play, the cover, the overlay's file, loop, volume and pan).
//
// Main thread only.

#include "playout/livelist.h"
#include "playout/liveoverlay.h"
#include "playout/liveplayer.h"

#include <QObject>

namespace kavro {

class KavroSettings;

class LiveAssist : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive this object.
    LiveAssist(const TAudioDeviceList& devices, Clock& clock, KavroSettings& settings,
               std::array<TChannel, kChannelCount>& channels, const QString& stationDir,
               QObject* parent = nullptr);

    LiveList& liveList() { return m_liveList; }
    LiveList& effectsList() { return m_effectsList; }
    LivePlayer& livePlayer() { return m_livePlayer; }
    LivePlayer& effectsPlayer() { return m_effectsPlayer; }
    LiveOverlay& overlay() { return m_overlay; }
    KavroSettings& settings() { return m_settings; }

    // Reopens the lists last opened and restores devices and switches from the settings.
    void Restore();
    // Open or save-as a list and remember it; false when the file is not of the list's kind.
    bool OpenList(LiveList& list, const QString& path);
    QString SaveListAs(LiveList& list, const QString& path);
    // Choose a player's device and remember it.
    void ChooseDevice(LivePlayer& player, int index);
    void SetContinuous(bool on);
    bool showCover() const;
    void SetShowCover(bool on);

    QString overlayFile() const;
    void SetOverlayFile(const QString& file);
    bool overlayLoop() const;
    void SetOverlayLoop(bool on);
    int overlayVolume() const;  // the bar's value for checked channels
    int overlayPan() const;
    // Stores the bar's value and applies it to the channels (see LiveOverlay::SetVolume).
    void SetOverlayVolume(const QList<int>& channels, int volume, bool remember);
    void SetOverlayPan(const QList<int>& channels, int pan, bool remember);

private:
    KavroSettings& m_settings;
    LiveList m_liveList;
    LiveList m_effectsList;
    LivePlayer m_livePlayer;
    LivePlayer m_effectsPlayer;
    LiveOverlay m_overlay;
};

}  // namespace kavro
