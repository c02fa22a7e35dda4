/*
 * Relays a shared capture source into a mixer voice. TAudioInputPlayer attaches itself as a sink
 * and resamples each delivered block to the mixer's rate with cubic interpolation. It writes
 * 16-bit stereo into the voice's ring, steering the ratio so the ring's fill stays near a target
 * delay. Start acquires the source from the hub; startWith opens the mixer, primes the ring with
 * silence and attaches. Stop reverses this, detaching before the voice is freed. TRelayParameters
 * packs the relay's settings as comma-separated integers.
 */
#include "audio/audioinputplayer.h"

#include "audio/audioerrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavro {

namespace {

// absent is returned for a missing field and notNumber for one that is not an integer, so Parse
// can tell the two apart for the volume.
int fieldValue(const QStringList& f, int i, int absent, int notNumber) {
    if (i >= f.size())
        return absent;
    bool ok = false;
    const int v = f[i].trimmed().toInt(&ok);
    return ok ? v : notNumber;
}

// Steering: the ratio moves by this much per second of ring delay away from the target (a
// 100 ppm drift settles about 1 ms from it), and never beyond kMaxSteer.
constexpr double kSteerGain = 0.1;
constexpr double kMaxSteer = 0.002;
// The fill is averaged over about a second before it steers, so the periods' own ripple does not.
constexpr double kFillAverageSeconds = 1.0;

}  // namespace

// 3,1,0 gives capture 3, format 1, renderer 0 and volume 7000; 3,1,0,x gives volume 3500. Missing
// or non-numeric leading fields become 0.
TRelayParameters TRelayParameters::Parse(const QString& text) {
    const QStringList f = text.split(QLatin1Char(','));
    TRelayParameters p;
    p.capture = fieldValue(f, 0, 0, 0);
    p.format = fieldValue(f, 1, 0, 0);
    p.renderer = fieldValue(f, 2, 0, 0);
    p.storedVolume = fieldValue(f, 3, 7000, 3500);
    return p;
}

QString TRelayParameters::toString() const {
    return QStringLiteral("%1,%2,%3,%4").arg(capture).arg(format).arg(renderer).arg(storedVolume);
}

TAudioInputPlayer::TAudioInputPlayer(TCaptureHub& hub, TcbDSMixer& mixer, int captureIndex,
                                     int rendererIndex, int formatIndex)
    : m_hub(hub),
      m_mixer(mixer),
      m_capture(captureIndex),
      m_renderer(rendererIndex),
      m_formatIndex(formatIndex) {}

TAudioInputPlayer::~TAudioInputPlayer() {
    Stop();
}

QStringList TAudioInputPlayer::Formats() const {
    QStringList out;
    for (const TCaptureFormat& f : m_hub.Inputs().Formats(m_capture))
        out << f.text();
    return out;
}

// Takes effect at the next Start; a running relay keeps its source.
void TAudioInputPlayer::SetCaptureDevice(int index) {
    m_capture = index;
}

void TAudioInputPlayer::SetVolume(int volume) {
    m_volume = std::clamp(volume, 0, 10000);
    applyVolume();
}

// 5000 gives 2000·log10(0.5) ≈ -602, about -6 dB; 1 gives -8000; 10000 gives 0. Anything quieter
// is floored at -10000.
void TAudioInputPlayer::applyVolume() {
    if (!m_voice)
        return;
    // Linear 0..10000 to hundredths of a dB; 0 is silence, not just very quiet.
    const int cb =
        m_volume <= 0 ? -10000
                      : std::max(-10000, int(std::lround(2000.0 * std::log10(m_volume / 10000.0))));
    m_voice->setVolumePan(cb, 0);
}

bool TAudioInputPlayer::Start() {
    if (m_state != csStopped)
        Stop();
    m_lastError.clear();
    if (!DeviceValid()) {
        m_lastError = QStringLiteral("no capture device at position %1").arg(m_capture);
        return false;
    }
    std::shared_ptr<TCaptureSource> source;
    try {
        source = m_hub.Acquire(m_capture, m_formatIndex);
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
    // A few periods of both ends, so that neither side's block size empties the ring.
    const int target = std::max(40, 2 * source->PeriodMs() + 20);
    return startWith(std::move(source), target, 1000);
}

bool TAudioInputPlayer::StartSource(std::shared_ptr<TCaptureSource> source, int targetMs) {
    if (m_state != csStopped)
        Stop();
    m_lastError.clear();
    // The ring leaves room for the target twice over plus a second: a 100 ms target gets a 1200 ms
    // ring.
    return startWith(std::move(source), targetMs, 2 * targetMs + 1000);
}

bool TAudioInputPlayer::startWith(std::shared_ptr<TCaptureSource> source, int targetMs,
                                  int ringMs) {
    // The mixer is opened first, so a failure leaves the player unchanged and the acquired share
    // is simply dropped.
    try {
        m_mixer.Open();
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
    m_source = std::move(source);
    TMixBus& bus = m_mixer.bus();
    m_deviceRate = bus.rate();
    const TWaveFormat f = PcmFormat(std::uint32_t(m_deviceRate), 2, 16);
    // Four bytes per 16-bit stereo frame: 48000 Hz and 1000 ms give 192000 bytes.
    const auto ringBytes = std::uint32_t(std::int64_t(m_deviceRate) * ringMs / 1000) * 4;
    m_voice = std::make_unique<TChannelVoice>(f, ringBytes, m_deviceRate);
    m_targetMs = targetMs;
    m_targetFrames = double(m_targetMs) * m_deviceRate / 1000.0;
    m_avgFill = m_targetFrames;
    m_pos = 0;
    std::memset(m_hist, 0, sizeof m_hist);
    // The ring starts at the target delay, in silence.
    m_write = std::uint64_t(m_targetFrames) * 4;
    std::memset(m_voice->data(), 0, m_write);
    m_voice->publishWrite(m_write);
    m_blockWritten = 0;
    m_steerPpm.store(0);
    applyVolume();
    m_voice->setPlaying(true);
    bus.add(m_voice.get());
    // Writing is enabled before attach so the first delivered block is taken; if attach throws,
    // Stop removes the voice from the bus again.
    m_writing.store(true, std::memory_order_release);
    try {
        m_source->attach(this);
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        Stop();
        return false;
    }
    m_state = csPlaying;
    return true;
}

// m_writing drops first, then detach waits out any pass still inside capture, which uses m_voice,
// before the voice is removed and freed. Releasing m_source drops this relay's share; the hub's
// deleter stops the source once no relay holds it.
void TAudioInputPlayer::Stop() {
    m_writing.store(false, std::memory_order_release);
    if (m_source)
        m_source->detach(this);
    if (m_voice) {
        m_voice->setPlaying(false);
        m_mixer.bus().remove(m_voice.get());
        m_underrunsBefore += m_voice->underruns();
        m_voice.reset();
    }
    m_source.reset();
    m_state = csStopped;
}

// A paused relay stays attached; capture returns early and the ring keeps its data. In any other
// state this does nothing.
void TAudioInputPlayer::PauseResume() {
    if (m_state == csPlaying) {
        m_writing.store(false, std::memory_order_release);
        m_voice->setPlaying(false);
        m_state = csPaused;
    } else if (m_state == csPaused) {
        m_voice->setPlaying(true);
        m_writing.store(true, std::memory_order_release);
        m_state = csPlaying;
    }
}

std::uint64_t TAudioInputPlayer::Underruns() const {
    return m_underrunsBefore + (m_voice ? m_voice->underruns() : 0);
}

// Uses the unpublished m_write, which already counts frames of the block being written.
double TAudioInputPlayer::bufferedMs() const {
    // Capture thread: its own write total is the freshest.
    return double((m_write - m_voice->readTotal()) / 4) * 1000.0 / m_deviceRate;
}

double TAudioInputPlayer::DelayMs() const {
    if (!m_voice)
        return 0;
    const std::uint64_t fill = m_voice->writeTotal() - m_voice->readTotal();
    return double(fill / 4) * 1000.0 / m_deviceRate;
}

// A frame that would overwrite unread data is dropped and counted; capture turns any drop in a
// block into a single overrun.
void TAudioInputPlayer::writeFrame(float l, float r) {
    const std::uint32_t size = m_voice->size();
    if (m_write + 4 - m_voice->readTotal() > size) {
        ++m_blockWritten;  // counted as one overrun per block below
        return;
    }
    const auto conv = [](float v) {
        return std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    };
    const std::int16_t s[2] = {conv(l), conv(r)};
    std::memcpy(m_voice->data() + (m_write % size), s, 4);
    m_write += 4;
}

void TAudioInputPlayer::capture(const float* stereo, int frames, int rate) {
    if (!m_writing.load(std::memory_order_acquire) || frames <= 0)
        return;
    // Fill and its average are in output frames. alpha is the block's share of a second: 441
    // frames at 44100 Hz move the average 1% toward the current fill. An average of 2400 frames
    // against 1920 at 48000 Hz is 10 ms over, giving steer 0.001.
    const double fill = double((m_write - m_voice->readTotal()) / 4);
    const double alpha = std::min(1.0, double(frames) / rate / kFillAverageSeconds);
    m_avgFill += (fill - m_avgFill) * alpha;
    const double error = (m_avgFill - m_targetFrames) / m_deviceRate;
    const double steer = std::clamp(kSteerGain * error, -kMaxSteer, kMaxSteer);
    m_steerPpm.store(steer * 1e6, std::memory_order_relaxed);
    // Input frames per output frame: more when the ring is too full, so it drains.
    const double step = double(rate) / m_deviceRate * (1.0 + steer);
    m_blockWritten = 0;
    for (int i = 0; i < frames; ++i) {
        // m_hist holds the last four input frames; output falls between m_hist[1] and m_hist[2],
        // two frames behind the newest, starting from the zeroed history.
        std::memmove(m_hist[0], m_hist[1], sizeof(float) * 6);
        m_hist[3][0] = stereo[2 * i];
        m_hist[3][1] = stereo[2 * i + 1];
        while (m_pos < 1.0) {
            // Cubic Hermite between the middle two of the last four frames.
            const float t = float(m_pos);
            float out[2];
            for (int c = 0; c < 2; ++c) {
                const float y0 = m_hist[0][c], y1 = m_hist[1][c], y2 = m_hist[2][c],
                            y3 = m_hist[3][c];
                const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
                const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
                const float cc = -0.5f * y0 + 0.5f * y2;
                out[c] = ((a * t + b) * t + cc) * t + y1;
            }
            writeFrame(out[0], out[1]);
            m_pos += step;
        }
        m_pos -= 1.0;
    }
    if (m_blockWritten > 0)
        m_overruns.fetch_add(1, std::memory_order_relaxed);
    // Published once per block, so the reader never sees a partly written block.
    m_voice->publishWrite(m_write);
}

}  // namespace kavro
