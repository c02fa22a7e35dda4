#pragma once
// TAudioInputPlayer relays a capture source (a sound card's input or a virtual input) to the air
// of one channel in real time: its output is a voice on the mix bus of the channel's mixer, so
// the relay is heard on whatever device the channel plays on, beside its players.
//
// A card's input and the output card run on two crystals that drift apart (about 0.36 s an hour
// at 100 ppm). The player converts the capture rate to the device rate on the capture thread and
// steers that ratio by how full its ring is, so an all-day relay neither runs dry nor piles up
// delay.
//
// Volume is linear, 0..10000 (10000 unattenuated, 0 silence); values outside are clamped.
//
// Thread rules: every operation on the main thread (the thread of the mixer). The capture thread
// only calls capture(), which writes the ring and stores atomics: it never allocates, blocks,
// logs or locks.

#include "audio/audioinput.h"
#include "audio/dsmixer.h"

#include <QString>

#include <atomic>
#include <memory>

namespace kavro {

// The text by which a channel's relay setting is stored: "capture,format,renderer,volume", the
// volume at half scale (players get twice it).
struct TRelayParameters {
    int capture = 0;
    int format = 0;
    int renderer = 0;
    int storedVolume = 7000;
    int playerVolume() const { return storedVolume * 2; }
    // Fields that are not numbers read as 0, a fourth field that is not a number as 3500, a
    // missing fourth field as 7000.
    static TRelayParameters Parse(const QString& text);
    QString toString() const;
};

class TAudioInputPlayer final : public TInputSink {
public:
    // The hub and the mixer must outlive the player.
    TAudioInputPlayer(TCaptureHub& hub, TcbDSMixer& mixer, int captureIndex = 0,
                      int rendererIndex = 0, int formatIndex = 0);
    ~TAudioInputPlayer() override;

    QStringList CaptureDevices() const { return m_hub.Inputs().Names(); }
    // Display texts of the formats of the chosen capture device (empty when it names none).
    QStringList Formats() const;
    int CaptureIndex() const { return m_capture; }
    void SetCaptureDevice(int index);
    bool DeviceValid() const { return m_hub.Inputs().Valid(m_capture); }
    // The name of the chosen capture device (empty when it names none).
    QString DeviceName() const { return m_hub.Inputs().Name(m_capture); }
    int FormatIndex() const { return m_formatIndex; }
    void SetFormatIndex(int index) { m_formatIndex = index; }
    // Kept for the stored setting: the relay always plays on the channel's own device.
    int RendererIndex() const { return m_renderer; }
    void SetRenderer(int index) { m_renderer = index; }

    int Volume() const { return m_volume; }
    void SetVolume(int volume);

    // Starts relaying (a running relay is restarted). False, with the reason in LastError(),
    // when the capture index names no device or the device or the output cannot be opened; the
    // player then stays stopped.
    bool Start();
    // Relays a source made elsewhere (a web radio stream) with a ring delay of targetMs: a
    // source that can wait needs a deep ring for the bursts it receives.
    bool StartSource(std::shared_ptr<TCaptureSource> source, int targetMs);
    void Stop();
    // Playing → paused, paused → playing, stopped → nothing.
    void PauseResume();
    TChannelState State() const { return m_state; }
    QString LastError() const { return m_lastError; }

    // Periods in which the output found the ring short, and captured blocks dropped because
    // the ring was full; the delay of the ring now (ms).
    std::uint64_t Underruns() const;
    std::uint64_t Overruns() const { return m_overruns.load(std::memory_order_relaxed); }
    double DelayMs() const;
    // The capture-to-device ratio the steering applies now, relative to the nominal one.
    double SteeringPpm() const { return m_steerPpm.load(std::memory_order_relaxed); }

    // Ring delay the steering aims at: a few periods of the source and the device.
    int TargetDelayMs() const { return m_targetMs; }

    void capture(const float* stereo, int frames, int rate) override;
    double bufferedMs() const override;

private:
    bool startWith(std::shared_ptr<TCaptureSource> source, int targetMs, int ringMs);
    void applyVolume();
    void writeFrame(float l, float r);

    TCaptureHub& m_hub;
    TcbDSMixer& m_mixer;
    int m_capture;
    int m_renderer;
    int m_formatIndex;
    int m_volume = 7000;
    TChannelState m_state = csStopped;
    QString m_lastError;
    std::shared_ptr<TCaptureSource> m_source;
    std::unique_ptr<TChannelVoice> m_voice;
    int m_targetMs = 40;
    std::uint64_t m_underrunsBefore = 0;

    // Capture-thread state.
    std::atomic<bool> m_writing{false};
    std::atomic<std::uint64_t> m_overruns{0};
    std::atomic<double> m_steerPpm{0};
    int m_deviceRate = 44100;
    double m_targetFrames = 0;
    double m_avgFill = 0;
    double m_pos = 0;         // fractional read position between the history samples
    float m_hist[4][2] = {};  // the last four input frames for the interpolation
    std::uint64_t m_write = 0;
    std::uint32_t m_blockWritten = 0;
};

}  // namespace kavro
