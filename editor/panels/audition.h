#pragma once
// The editor's audition player: plays the file of the current schedule entry (or one chosen)
// on the output device of the selected channel so the editor can hear it. It owns its mixers
// and player; in the editor they are the editor's own, never the playout's, and in tests a
// `wav:` device records what was heard.
//
// A file that cannot be decoded is reported in the result and nothing plays; the player never
// lets an engine exception through.
//
// Main thread (the engine's rule for mixers and players).

#include "audio/dsmixer.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace kavro {

class Clock;

// The "音量" text of the row whose file plays at `attenuation` (hundredths of a dB, -5000..0):
// 5000 is full volume, 0 is -50 dB.
QString RowVolumeText(int attenuation);

class AuditionPlayer : public QObject {
    Q_OBJECT
public:
    // The device list and clock must outlive the player. `stationFolder` resolves stored paths.
    AuditionPlayer(const TAudioDeviceList& devices, Clock& clock, const QString& stationFolder,
                   QObject* parent = nullptr);
    ~AuditionPlayer() override;

    // The channel's audition device, and "使用主设备试播" (device 0 while set).
    void setDeviceIndex(int index) { m_deviceIndex = index; }
    void setUseMainDevice(bool on) { m_useMainDevice = on; }
    int deviceIndex() const { return m_useMainDevice ? 0 : m_deviceIndex; }

    enum class Outcome { Playing, Skipped, Failed };
    struct Result {
        Outcome outcome = Outcome::Skipped;
        QString text;  // Playing: " 44100HZ,12345ms"; Failed: the reason
    };
    // "音频试播": web radio sources, text files and missing files are skipped; otherwise the
    // previous audition is stopped and freed and the file plays on a new player.
    Result audition(const QString& storedPath);
    // "访问电台": a web radio address (http or https only) on the same player.
    Result auditionStream(const QString& url);

    // "播放", "暂停", "停止", "渐停" (to -5000 over 5000 ms). Failures go to `failed`.
    void play();
    void pause();
    void stop();
    void fadeOut();
    // The bars: attenuation in hundredths of a dB, pan -10000..10000, playback rate in Hz.
    void setVolume(int attenuation);
    void setPan(int pan);
    void setRate(int hz);
    // Clicking the position bar: pause, seek to the fraction of the length, play on.
    void seekFraction(double fraction);

    bool isPlaying() const;
    QString playingFile() const { return m_storedPath; }
    int positionPercent();
    // Peak levels (0..1) of the audio about to be heard, left and right.
    std::pair<double, double> levels();

    // The player's mixer, for tests that wait for a virtual device.
    TcbDSMixer* mixer() const;

signals:
    void ended();
    void failed(const QString& message);

private:
    Result start(const QString& path, const QString& shown);
    TcbDSMixer& mixerFor(int index);
    void freeChannel();
    bool run(const char* what, const std::function<void()>& op);

    const TAudioDeviceList& m_devices;
    Clock& m_clock;
    QString m_stationFolder;
    int m_deviceIndex = 1;
    bool m_useMainDevice = false;
    std::map<int, std::unique_ptr<TcbDSMixer>> m_mixers;
    TcbDSMixerChannel* m_channel = nullptr;  // owned by its mixer
    QString m_storedPath;
};

}  // namespace kavro
