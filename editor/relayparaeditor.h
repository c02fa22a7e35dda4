#pragma once
// What the relay-parameter dialog edits, without its widgets: a channel's relay setting (capture
// source, its format, output device, volume) read from and written back to the device table's
// "转播参数" cell, the lists the operator chooses from by name, and a test relay of the choice.
//
// The test relay plays on the chosen output device (the system default when the index names
// none), so the operator hears what the channel would carry. The playout itself always relays
// on the channel's own device; the output index is kept for the stored setting.
//
// Main thread only. The input list, the output list and the clock must outlive the object.

#include "audio/audioinput.h"
#include "audio/audioinputplayer.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kavro {

class Clock;
class TAudioDeviceList;
class TcbDSMixer;

class RelayParaEditor {
public:
    RelayParaEditor(const TAudioInputList& inputs, const TAudioDeviceList& outputs, Clock& clock);
    ~RelayParaEditor();

    // The cell's text: the indices as stored, the volume at twice the stored half scale.
    void Load(const QString& relayParameters);
    // "capture,format,renderer,volume÷2": what the cell becomes when the dialog is confirmed.
    QString Text() const;

    QStringList CaptureDevices() const { return m_inputs.Names(); }
    // The formats of the chosen capture source (none when the index names no source).
    QStringList Formats() const;
    QStringList Renderers() const;

    int CaptureIndex() const { return m_params.capture; }
    int FormatIndex() const { return m_params.format; }
    int RendererIndex() const { return m_params.renderer; }
    bool DeviceValid() const { return m_inputs.Valid(m_params.capture); }
    // The format list follows the capture source; a test relay running is stopped, since it
    // relays the source it was started with.
    void SetCaptureDevice(int index);
    void SetFormatIndex(int index) { m_params.format = index; }
    // A running test relay is stopped: it plays on the device it was started on.
    void SetRenderer(int index);

    // 0..10000 linear, values outside clamped; reaches a running test relay at once.
    int Volume() const { return m_volume; }
    void SetVolume(int volume);

    // "转播测试": starts the test relay when the capture index names a source. False, with the
    // reason in LastError(), when it did not start.
    bool btnTestClick();
    // "暂停转播", "停止转播".
    void btnPauseClick();
    void btnStopClick();
    TChannelState State() const;
    // Virtual inputs and devices on a stepped clock (rehearsals, tests): waits until the test
    // relay's source and device did what is due at the clock's present time. False when they
    // did not within timeoutMs; true at once when no test relay runs.
    bool WaitCaughtUp(int timeoutMs) const;
    QString LastError() const { return m_lastError; }

    // Milliseconds the test relay has played (pauses not counted); 0 when stopped.
    qint64 PositionMs() const;
    // "h:m:s.ms" as lbTime shows it.
    static QString PositionText(qint64 ms);

private:
    qint64 nowMs() const;

    const TAudioInputList& m_inputs;
    const TAudioDeviceList& m_outputs;
    Clock& m_clock;
    TRelayParameters m_params;
    int m_volume = 7000;
    QString m_lastError;
    // The test relay: hub, mixer and player live only while it runs.
    std::unique_ptr<TCaptureHub> m_hub;
    std::unique_ptr<TcbDSMixer> m_mixer;
    std::unique_ptr<TAudioInputPlayer> m_player;
    qint64 m_playedMs = 0;    // before the last resume
    qint64 m_resumedAt = -1;  // clock ms of the last start or resume; -1 while paused
};

}  // namespace kavro
