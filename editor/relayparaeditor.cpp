/*
 * Holds the relay parameters parsed from a cell, a volume, and an optional test relay made of a
 * capture hub, a mixer and a player. The hub, mixer and player exist only between btnTestClick and
 * btnStopClick. Anything that would leave a running relay out of date stops it first: Load, a
 * change of capture or renderer index, a new test, or destruction. Play position comes from the
 * injected Clock, with played milliseconds accumulated across pauses.
 */
#include "editor/relayparaeditor.h"

#include "audio/dsmixer.h"
#include "audio/outputdevice.h"
#include "common/clock.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <thread>

namespace kavro {

RelayParaEditor::RelayParaEditor(const TAudioInputList& inputs, const TAudioDeviceList& outputs,
                                 Clock& clock)
    : m_inputs(inputs), m_outputs(outputs), m_clock(clock) {}

RelayParaEditor::~RelayParaEditor() {
    // Tears down the player before the mixer and hub it refers to.
    btnStopClick();
}

void RelayParaEditor::Load(const QString& relayParameters) {
    btnStopClick();
    m_params = TRelayParameters::Parse(relayParameters);
    // The volume passes through SetVolume, so it is clamped.
    SetVolume(m_params.playerVolume());
}

QString RelayParaEditor::Text() const {
    TRelayParameters p = m_params;
    // Halves with integer division. For example, 7001 is stored as 3500.
    p.storedVolume = m_volume / 2;
    return p.toString();
}

QStringList RelayParaEditor::Formats() const {
    QStringList out;
    // Lists the formats of the currently chosen capture index.
    for (const TCaptureFormat& f : m_inputs.Formats(m_params.capture))
        out << f.text();
    return out;
}

QStringList RelayParaEditor::Renderers() const {
    return m_outputs.Names();
}

void RelayParaEditor::SetCaptureDevice(int index) {
    // The relay stops only on a real change; choosing the same index keeps it running.
    if (index != m_params.capture)
        btnStopClick();
    m_params.capture = index;
}

void RelayParaEditor::SetRenderer(int index) {
    if (index != m_params.renderer)
        btnStopClick();
    m_params.renderer = index;
}

void RelayParaEditor::SetVolume(int volume) {
    // For example, 12000 becomes 10000 and -5 becomes 0.
    m_volume = std::clamp(volume, 0, 10000);
    if (m_player)
        m_player->SetVolume(m_volume);
}

bool RelayParaEditor::btnTestClick() {
    btnStopClick();
    // Cleared after the stop, so a successful start leaves no error behind.
    m_lastError.clear();
    if (!DeviceValid()) {
        m_lastError = QStringLiteral("没有该音频输入设备 (no capture source at position %1)")
                          .arg(m_params.capture);
        return false;
    }
    if (m_outputs.Count() == 0) {
        m_lastError = QStringLiteral("没有音频输出设备 (no output device)");
        return false;
    }
    const int device =
        m_params.renderer >= 0 && m_params.renderer < m_outputs.Count() ? m_params.renderer : 0;
    m_hub = std::make_unique<TCaptureHub>(m_inputs, m_clock);
    m_mixer = std::make_unique<TcbDSMixer>(m_outputs, m_clock);
    m_mixer->SetDeviceIndex(device);
    // The hub and mixer are created first because the player is built on references to both.
    m_player = std::make_unique<TAudioInputPlayer>(*m_hub, *m_mixer, m_params.capture,
                                                   m_params.renderer, m_params.format);
    m_player->SetVolume(m_volume);
    if (!m_player->Start()) {
        // The error is copied before btnStopClick destroys the player.
        m_lastError = m_player->LastError();
        btnStopClick();
        return false;
    }
    m_playedMs = 0;
    m_resumedAt = nowMs();
    return true;
}

void RelayParaEditor::btnPauseClick() {
    if (!m_player)
        return;
    const TChannelState before = m_player->State();
    m_player->PauseResume();
    // Compares the state before and after, because PauseResume may leave it unchanged; only real
    // transitions adjust the counters. For example, a pause 3000 ms after a resume with 2000 ms
    // already played leaves m_playedMs at 5000.
    if (before == csPlaying && m_player->State() == csPaused) {
        m_playedMs += nowMs() - m_resumedAt;
        m_resumedAt = -1;
    } else if (before == csPaused && m_player->State() == csPlaying) {
        m_resumedAt = nowMs();
    }
}

void RelayParaEditor::btnStopClick() {
    // The player first: it takes its voice off the mixer and lets go of the capture source.
    m_player.reset();
    // The mixer goes before the hub, in the reverse order of creation.
    m_mixer.reset();
    m_hub.reset();
    m_playedMs = 0;
    m_resumedAt = -1;
}

TChannelState RelayParaEditor::State() const {
    return m_player ? m_player->State() : csStopped;
}

bool RelayParaEditor::WaitCaughtUp(int timeoutMs) const {
    if (!m_player)
        return true;
    // One deadline covers both waits: the mixer gets whatever time the hub spin left, never less
    // than 0.
    QDeadlineTimer deadline(timeoutMs);
    while (!m_hub->CaughtUp()) {
        if (deadline.hasExpired())
            return false;
        // Busy-waits, yielding the thread on each pass.
        std::this_thread::yield();
    }
    return m_mixer->WaitCaughtUp(int(std::max<qint64>(0, deadline.remainingTime())));
}

qint64 RelayParaEditor::PositionMs() const {
    if (!m_player || m_player->State() == csStopped)
        return 0;
    // While paused, m_resumedAt is -1, so the position stays frozen at m_playedMs.
    return m_playedMs + (m_resumedAt >= 0 ? nowMs() - m_resumedAt : 0);
}

QString RelayParaEditor::PositionText(qint64 ms) {
    // Fields are not zero-padded. For example, 3723004 ms gives "1:2:3.4".
    return QString::asprintf("%d:%d:%d.%d", int(ms / 3600000), int(ms / 60000 % 60),
                             int(ms / 1000 % 60), int(ms % 1000));
}

qint64 RelayParaEditor::nowMs() const {
    return m_clock.monotonicMs();
}

}  // namespace kavro
