#pragma once
// A presenter's player: one mixer with one player on a device of its own choosing, playing the
// rows of a LiveList. The live player goes on to the next row at the end of a song when
// continuous play is on, and its five-second fade-out ends by moving on the same way; the
// effects player plays one row at a time. Both give the countdown their bars show.
//
// The row being played is followed through the list's changes: rows removed above it move it
// up; when the row itself is removed or the list is emptied or replaced, the song plays on but
// nothing follows it. End and fade events of a player that was replaced (a change of sound card)
// are ignored, even when they were already queued.
//
// Main thread only.

#include "playout/livelist.h"

#include <QObject>

#include <memory>
#include <optional>

namespace kavro {

class Clock;
class TAudioDeviceList;
class TcbDSMixer;
class TcbDSMixerChannel;

// What a countdown bar shows.
struct LiveCountdown {
    bool playing = false;
    int positionMs = 0;
    int lengthMs = 0;
    QString text;  // live "mm:ss.t", effects "mm:ss"
    int barMax = 0;
    int barPosition = 0;
    quint32 colour = 0;  // 0x00BBGGRR; live player only
};

class LivePlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 5000;
    static constexpr int kFadeTarget = -5000;
    // A fade that ended below this volume was the fade-out.
    static constexpr int kFadedOut = -4799;
    static constexpr int kCountdownMs = 30000;
    static constexpr quint32 kOrange = 0x0080FF;
    static constexpr quint32 kRed = 0x0000FF;
    static constexpr int kMinVolume = -5000;
    static constexpr int kMaxVolume = 0;

    // The device list, the clock and the list must outlive the player.
    LivePlayer(const TAudioDeviceList& devices, Clock& clock, LiveList& list,
               QObject* parent = nullptr);
    ~LivePlayer() override;

    bool isLive() const { return m_list.kind() == LiveListKind::Live; }

    // The device chosen (an index of the list, -1 for none). Choosing does not move a player
    // that exists; ChangeSoundCard does.
    int deviceIndex() const { return m_deviceIndex; }
    void setDeviceIndex(int index);
    // Replaces the player by one on the chosen device; playback stops. False when none is chosen.
    bool ChangeSoundCard();

    bool continuous() const { return m_continuous; }
    void setContinuous(bool on) { m_continuous = on; }
    // The volume the bar gives (-5000..0), applied to the player at once.
    int volume() const { return m_volume; }
    void setVolume(int volume);

    // Plays the row from its start. False (nothing changes) without a chosen device, for a row
    // without a file or whose file is missing, or when the engine refused (error is emitted).
    bool Play(int row);
    // Playing: pause; paused: continue.
    void PauseOrContinue();
    void Stop();
    // The live player's five-second fade-out, while playing.
    void FadeOut();
    // A click at x on a bar width pixels wide: seeks there while not stopped. False for a bar
    // without width or a stopped player.
    bool SeekClick(int x, int width);

    // The row being played; -1 when it was removed or nothing was played.
    int playingRow() const { return m_row; }
    bool isPlaying() const;
    bool isStopped() const;
    // The bar's hint: "进度:" + title (live) or "倒计时:" + remark (effects).
    const QString& hint() const { return m_hint; }
    LiveCountdown countdown() const;
    TcbDSMixerChannel* channel() const { return m_channel; }
    TcbDSMixer* mixer() const { return m_mixer.get(); }

    // The value of a bar from min to max clicked at x; nullopt for a bar without width.
    static std::optional<int> BarValueAt(int x, int width, int min, int max);

signals:
    // A row started playing (by Play or by going on); the view makes it current.
    void rowStarted(int row);
    // The engine refused (a file that cannot be opened, a device that cannot be opened).
    void error(const QString& message);

private:
    void create();
    bool ensureCreated();
    bool start(int row);
    void onPlayEnd(quint64 generation);
    void onFadeEnd(quint64 generation);
    void goOn();
    void followRemoved(int row);

    const TAudioDeviceList& m_devices;
    Clock& m_clock;
    LiveList& m_list;
    std::unique_ptr<TcbDSMixer> m_mixer;
    TcbDSMixerChannel* m_channel = nullptr;  // owned by m_mixer
    // Counts the players made, so that events of a replaced one are known.
    quint64 m_generation = 0;
    int m_deviceIndex = -1;
    bool m_continuous = true;
    int m_volume = -100;
    int m_row = -1;
    QString m_hint;
};

}  // namespace kavro
