/*
 * Builds the list of capture inputs from PortAudio devices and parsed virtual-input texts, creates
 * a running source for one listed entry, and shares each source between the relays that take it.
 * TCaptureHub::Acquire looks the entry up in TAudioInputList, picks a format from Formats, builds
 * a TPortAudioInput or TVirtualInput through CreateCaptureSource and starts it. Each source pushes
 * interleaved stereo blocks through TCaptureSource::deliver to up to kMaxSinks attached sinks. It
 * does so from PortAudio's callback or from a thread paced by the Clock. The sink slots and an
 * epoch counter, odd during a delivery pass, let detach wait out a pass without a lock.
 */
#include "audio/audioinput.h"

#include "audio/audioerrors.h"
#include "audio/audiofilereader.h"
#include "common/clock.h"

#include <portaudio.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace kavro {

namespace {

// PortAudio counts its initialisations, so the capture side holds its own alongside the output
// devices' one.
struct PortAudioHold {
    // ok records whether this hold's own initialisation succeeded, so the destructor terminates
    // only what it started; a failed Pa_Initialize leaves nothing to undo.
    PortAudioHold() { ok = Pa_Initialize() == paNoError; }
    ~PortAudioHold() {
        if (ok)
            Pa_Terminate();
    }
    bool ok = false;
};

// Host API name, colon, device name, with a question mark for an unknown host API; an unknown
// device index yields an empty string. TPortAudioInput::Start compares this text with the listed
// name.
QString paInputName(PaDeviceIndex i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    if (!d)
        return {};
    const PaHostApiInfo* h = Pa_GetHostApiInfo(d->hostApi);
    return QString::fromUtf8(h ? h->name : "?") + QStringLiteral(": ") + QString::fromUtf8(d->name);
}

}  // namespace

// A channel count of 1 picks the first label and any other count picks the second.
QString TCaptureFormat::text() const {
    return QStringLiteral("%1 Hz, %2 bit, %3")
        .arg(rate)
        .arg(bits)
        .arg(channels == 1 ? QStringLiteral("单声道") : QStringLiteral("立体声"));
}

std::optional<TAudioInputInfo> TAudioInputList::ParseVirtual(const QString& text) {
    const QString t = text.trimmed();
    TAudioInputInfo info;
    // Only the bare word silence, in any case and after trimming, makes a silent input.
    if (t.compare(QLatin1String("silence"), Qt::CaseInsensitive) == 0) {
        info.kind = TAudioInputInfo::Kind::Silence;
        info.name = QStringLiteral("silence");
        return info;
    }
    // The length check rejects a bare wavin: with no path, which then falls through the tone test
    // to nullopt. The path keeps its case because it is cut from the trimmed text.
    if (t.startsWith(QLatin1String("wavin:"), Qt::CaseInsensitive) && t.size() > 6) {
        info.kind = TAudioInputInfo::Kind::WavIn;
        info.path = t.mid(6);
        info.name = t;
        return info;
    }
    if (t.startsWith(QLatin1String("tone:"), Qt::CaseInsensitive)) {
        // tone:1000:-6 gives hz 1000 and dbfs -6; tone:440 keeps the struct's default dbfs; tone:
        // or tone:abc fails the hz parse.
        const QStringList f = t.mid(5).split(QLatin1Char(':'));
        bool okHz = false, okDb = true;
        info.hz = f.value(0).toDouble(&okHz);
        if (f.size() > 1)
            info.dbfs = f[1].toDouble(&okDb);
        // Accepted only when hz is strictly between 0 and 22050, dbfs is at most 0 and there are
        // at most two fields, so tone:1000:3 and tone:1000:-6:x both give nullopt.
        if (!okHz || !okDb || f.size() > 2 || info.hz <= 0 || info.hz >= 22050 || info.dbfs > 0)
            return std::nullopt;
        info.kind = TAudioInputInfo::Kind::Tone;
        info.name = t;
        return info;
    }
    return std::nullopt;
}

QStringList TAudioInputList::SplitList(const QString& text) {
    QStringList out;
    // Blank items are dropped and each kept item is trimmed, so a, ,b gives two items.
    for (const QString& s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

// Throws on the first item ParseVirtual rejects, so a list with any bad item yields no list at
// all.
TAudioInputList TAudioInputList::VirtualOnly(const QStringList& virtualInputs) {
    TAudioInputList list;
    for (const QString& t : virtualInputs) {
        const auto info = ParseVirtual(t);
        if (!info)
            throw EAbort(QStringLiteral("unknown virtual input \"%1\" (tone:HZ:DBFS, wavin:PATH "
                                        "or silence)")
                             .arg(t));
        list.m_inputs.push_back(*info);
    }
    return list;
}

TAudioInputList TAudioInputList::WithSystemDevices(const QStringList& virtualInputs) {
    TAudioInputList list;
    // The hold is shared into the list only when initialisation succeeded; otherwise it is dropped
    // here and the list holds only the virtual inputs.
    auto hold = std::make_shared<PortAudioHold>();
    if (hold->ok) {
        const int n = Pa_GetDeviceCount();
        for (int i = 0; i < n; ++i) {
            const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
            // Input-less devices are skipped, but paIndex keeps PortAudio's own index, so list
            // positions and device indices differ once any device is skipped.
            if (!d || d->maxInputChannels < 1)
                continue;
            TAudioInputInfo info;
            info.kind = TAudioInputInfo::Kind::PortAudio;
            info.paIndex = i;
            info.name = paInputName(i);
            list.m_inputs.push_back(info);
        }
        list.m_portAudio = hold;
    }
    // Virtual inputs always follow every device, so their positions start at the device count; a
    // bad virtual text throws after enumeration, releasing the local list and its hold.
    const TAudioInputList v = VirtualOnly(virtualInputs);
    list.m_inputs.insert(list.m_inputs.end(), v.m_inputs.begin(), v.m_inputs.end());
    return list;
}

QStringList TAudioInputList::Names() const {
    QStringList out;
    for (const auto& i : m_inputs)
        out << i.name;
    return out;
}

// An index outside the list is ignored. Only TVirtualInput::run reads driftPpm, so setting it on a
// sound card has no effect.
void TAudioInputList::SetDriftPpm(int index, double ppm) {
    if (Valid(index))
        m_inputs[std::size_t(index)].driftPpm = ppm;
}

QList<TCaptureFormat> TAudioInputList::Formats(int index) const {
    QList<TCaptureFormat> out;
    if (!Valid(index))
        return out;
    const TAudioInputInfo& info = At(index);
    // A virtual input offers exactly one format, the default TCaptureFormat; a sound card with no
    // PortAudio hold, or whose index no longer resolves, offers none.
    if (info.kind != TAudioInputInfo::Kind::PortAudio) {
        out << TCaptureFormat{};
        return out;
    }
    if (!m_portAudio)
        return out;
    const PaDeviceInfo* d = Pa_GetDeviceInfo(info.paIndex);
    if (!d)
        return out;
    static const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
    // Stereo is probed before mono and rates ascend, so the first entry is the lowest supported
    // stereo rate. Acquire falls back to that entry: a card taking 8000 and 48000 Hz stereo yields
    // 8000 Hz stereo first.
    for (int ch = std::min(2, d->maxInputChannels); ch >= 1; --ch) {
        for (int rate : rates) {
            PaStreamParameters p{};
            p.device = info.paIndex;
            p.channelCount = ch;
            p.sampleFormat = paFloat32;
            p.suggestedLatency = d->defaultLowInputLatency;
            if (Pa_IsFormatSupported(&p, nullptr, rate) == paFormatIsSupported)
                out << TCaptureFormat{rate, ch, 16};
        }
    }
    return out;
}

// ---- sources ----

TCaptureSource::~TCaptureSource() = default;

// Claims the first empty slot by compare-and-swap, so a delivery pass sees either null or the
// whole pointer; with all kMaxSinks slots taken it throws. Attaching the same sink twice fills two
// slots.
void TCaptureSource::attach(TInputSink* sink) {
    for (auto& s : m_sinks) {
        TInputSink* expected = nullptr;
        if (s.compare_exchange_strong(expected, sink, std::memory_order_acq_rel))
            return;
    }
    throw EAbort(QStringLiteral("too many relays on the capture source ") + m_name);
}

// Clears every slot holding the sink; a pass starting after the clear cannot load it, so only a
// pass already under way matters.
void TCaptureSource::detach(TInputSink* sink) {
    for (auto& s : m_sinks) {
        TInputSink* expected = sink;
        s.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    // A pass that may have read the sink before it left must end before the caller frees it.
    const std::uint64_t e = m_epoch.load(std::memory_order_acquire);
    // An odd epoch means a pass (deliver or mostBufferedMs) is running. Once the value changes
    // that pass has ended, and any newer pass cannot see the cleared slots. An even value needs no
    // wait.
    if (e & 1) {
        while (m_epoch.load(std::memory_order_acquire) == e)
            std::this_thread::yield();
    }
}

void TCaptureSource::deliver(const float* stereo, int frames, int rate) {
    // The first increment makes the epoch odd for the whole pass and the second makes it even
    // again; detach relies on this pairing.
    m_epoch.fetch_add(1, std::memory_order_acq_rel);
    for (auto& s : m_sinks) {
        TInputSink* sink = s.load(std::memory_order_acquire);
        if (sink)
            sink->capture(stereo, frames, rate);
    }
    m_epoch.fetch_add(1, std::memory_order_acq_rel);
}

double TCaptureSource::mostBufferedMs() const {
    // const_cast lets this const read bump the epoch, because it dereferences sinks just as
    // deliver does and detach must wait for it too.
    auto* self = const_cast<TCaptureSource*>(this);
    self->m_epoch.fetch_add(1, std::memory_order_acq_rel);
    double most = 0;
    for (const auto& s : m_sinks) {
        const TInputSink* sink = s.load(std::memory_order_acquire);
        if (sink)
            most = std::max(most, sink->bufferedMs());
    }
    self->m_epoch.fetch_add(1, std::memory_order_acq_rel);
    return most;
}

namespace {

// A virtual input: generates (or loops) its audio one period ahead at the start of each period
// of clock time, as a card hands over a block it has just captured.
class TVirtualInput final : public TCaptureSource {
public:
    // Virtual inputs start from the default format; only a wavin input replaces the rate, in
    // loadLoop, with the file's own.
    TVirtualInput(const TAudioInputInfo& info, Clock& clock)
        : TCaptureSource(info.name, TCaptureFormat{}), m_info(info), m_clock(clock) {}
    ~TVirtualInput() override { Stop(); }

    // A second Start while the thread runs does nothing. A decode failure throws before any thread
    // exists. m_nextDueMs set to t0, the clock's present time, keeps CaughtUp false until the
    // first period is delivered.
    void Start() override {
        if (m_thread.joinable())
            return;
        if (m_info.kind == TAudioInputInfo::Kind::WavIn)
            loadLoop();
        m_stop.store(false);
        const qint64 t0 = m_clock.monotonicMs();
        m_nextDueMs.store(t0, std::memory_order_release);
        m_thread = std::thread([this, t0] { run(t0); });
    }
    // Joining before storing INT64_MAX means CaughtUp turns true only after the thread can no
    // longer store a due time.
    void Stop() override {
        if (!m_thread.joinable())
            return;
        m_stop.store(true, std::memory_order_release);
        m_thread.join();
        m_nextDueMs.store(INT64_MAX, std::memory_order_release);
    }
    bool CaughtUp() const override {
        return m_nextDueMs.load(std::memory_order_acquire) > m_clock.monotonicMs();
    }

private:
    static constexpr int kPeriodMs = 10;

    void loadLoop() {
        // Decoded whole before the thread starts, so the thread never reads a file.
        try {
            // Reads blocks of 4096 frames; a trailing partial frame in a read is dropped by the
            // division. 8-bit samples are unsigned around 128, any other size is read as 16-bit
            // signed, both scaled into -1..1. Channels past the second are ignored and mono is
            // copied to both sides, so m_loop is always interleaved stereo.
            TcbAudioFileReader reader(m_info.path);
            const TWaveFormat& f = reader.Format();
            m_format.rate = int(f.nSamplesPerSec);
            std::vector<std::uint8_t> buf(std::size_t(f.nBlockAlign) * 4096);
            for (;;) {
                const std::uint32_t got = reader.Read(buf.data(), std::uint32_t(buf.size()));
                if (got == 0)
                    break;
                const std::uint32_t frames = got / f.nBlockAlign;
                for (std::uint32_t i = 0; i < frames; ++i) {
                    float s[2];
                    for (int c = 0; c < f.nChannels && c < 2; ++c) {
                        const std::uint8_t* p = buf.data() + i * f.nBlockAlign;
                        if (f.wBitsPerSample == 8) {
                            s[c] = (float(p[c]) - 128.0f) / 128.0f;
                        } else {
                            std::int16_t v;
                            std::memcpy(&v, p + 2 * c, 2);
                            s[c] = float(v) / 32768.0f;
                        }
                    }
                    if (f.nChannels == 1)
                        s[1] = s[0];
                    m_loop.push_back(s[0]);
                    m_loop.push_back(s[1]);
                }
            }
        } catch (const std::exception& e) {
            // Reader errors become EAbort carrying the input's name, so callers of Start see one
            // exception type.
            throw EAbort(QStringLiteral("virtual input %1: %2")
                             .arg(m_info.name, QString::fromUtf8(e.what())));
        }
        // fill wraps m_loopPos at the loop length and reads m_loop with no empty check, so an
        // empty decode is refused here.
        if (m_loop.empty())
            throw EAbort(
                QStringLiteral("virtual input %1: the file holds no audio").arg(m_info.name));
    }

    void fill(float* out, int frames) {
        switch (m_info.kind) {
            case TAudioInputInfo::Kind::Tone: {
                // dbfs -6 gives an amplitude of about 0.501; at 1000 Hz and 44100 Hz the phase
                // advances about 0.1425 radians per frame. The phase is wrapped each step and kept
                // between calls, so consecutive blocks continue the same wave.
                const double amp = std::pow(10.0, m_info.dbfs / 20.0);
                const double step = 2 * std::numbers::pi * m_info.hz / m_format.rate;
                for (int i = 0; i < frames; ++i) {
                    const float v = float(amp * std::sin(m_phase));
                    out[2 * i] = out[2 * i + 1] = v;
                    m_phase += step;
                    if (m_phase > 2 * std::numbers::pi)
                        m_phase -= 2 * std::numbers::pi;
                }
                break;
            }
            case TAudioInputInfo::Kind::WavIn: {
                // m_loopPos counts stereo frames and wraps to 0 at the end, so the file repeats
                // for as long as the input runs.
                const std::size_t loopFrames = m_loop.size() / 2;
                for (int i = 0; i < frames; ++i) {
                    out[2 * i] = m_loop[2 * m_loopPos];
                    out[2 * i + 1] = m_loop[2 * m_loopPos + 1];
                    if (++m_loopPos >= loopFrames)
                        m_loopPos = 0;
                }
                break;
            }
            // Silence, and any other kind, delivers zeros.
            default:
                std::fill_n(out, 2 * frames, 0.0f);
        }
    }

    void run(qint64 t0) {
        // Drift scales the rate frames are counted at, not the rate reported to sinks: at 44100 Hz
        // and +100 ppm about 4.4 extra frames a second are handed over while deliver still states
        // 44100.
        const double rate = m_format.rate * (1.0 + m_info.driftPpm * 1e-6);
        std::vector<float> buf(2 * 4096);
        std::uint64_t delivered = 0;
        // Period n is due at t0 + 10n ms. The due time is published before waiting so CaughtUp
        // stays false while it is pending; a false return from the wait ends the thread.
        for (std::uint64_t period = 0; !m_stop.load(std::memory_order_acquire); ++period) {
            const qint64 due = t0 + qint64(period) * kPeriodMs;
            m_nextDueMs.store(due, std::memory_order_release);
            if (!m_clock.waitUntilMonotonic(due, &m_stop))
                break;
            // Everything up to the end of this period, counted at the input's own (drifting)
            // rate, so that a fast card hands over a little more than the clock's share.
            const auto target = std::uint64_t(double(period + 1) * kPeriodMs * rate / 1000.0);
            // The target is cumulative, so rounding never builds up: at 44100 Hz period 0 targets
            // 441 frames and period 1 targets 882, each delivering 441. Blocks are cut to 4096
            // frames to fit buf.
            int frames = int(target - delivered);
            while (frames > 0) {
                const int n = std::min(frames, 4096);
                fill(buf.data(), n);
                deliver(buf.data(), n);
                frames -= n;
                delivered += std::uint64_t(n);
            }
            // Published after delivery, so CaughtUp turns true only once this period's audio has
            // reached the sinks.
            m_nextDueMs.store(due + kPeriodMs, std::memory_order_release);
        }
        // A finished thread never holds the hub's CaughtUp back.
        m_nextDueMs.store(INT64_MAX, std::memory_order_release);
    }

    TAudioInputInfo m_info;
    Clock& m_clock;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_nextDueMs{INT64_MAX};
    double m_phase = 0;
    std::vector<float> m_loop;
    std::size_t m_loopPos = 0;
};

// A sound card's input, opened by its PortAudio index; delivers from PortAudio's callback.
class TPortAudioInput final : public TCaptureSource {
public:
    // m_buf holds 8192 stereo frames, the chunk size the callback converts at a time.
    TPortAudioInput(const TAudioInputInfo& info, const TCaptureFormat& format)
        : TCaptureSource(info.name, format), m_paIndex(info.paIndex) {
        m_buf.resize(2 * 8192);
    }
    ~TPortAudioInput() override { Stop(); }

    // Each source keeps its own PortAudio hold, so its stream can be opened and closed
    // independently of the list's hold.
    void Start() override {
        if (m_stream)
            return;
        if (!m_hold.ok)
            throw EAbort(QStringLiteral("PortAudio is not available"));
        const PaDeviceInfo* d = Pa_GetDeviceInfo(m_paIndex);
        // The index dates from when the list was made; requiring the same host-API-and-name text
        // refuses an index that no longer names the listed device.
        if (!d || paInputName(m_paIndex) != m_name)
            throw EAbort(QStringLiteral("the capture device %1 is no longer there").arg(m_name));
        PaStreamParameters p{};
        p.device = m_paIndex;
        // Clamped to what the device offers, at least 1, and stored in m_channels before the
        // stream opens, because the callback strides through the input by it.
        p.channelCount = std::clamp(m_format.channels, 1, std::max(1, d->maxInputChannels));
        p.sampleFormat = paFloat32;
        p.suggestedLatency = d->defaultLowInputLatency;
        m_channels = p.channelCount;
        // 256 frames per callback; PeriodMs is derived from this same size.
        PaError err = Pa_OpenStream(&m_stream, &p, nullptr, m_format.rate, 256, paNoFlag,
                                    &TPortAudioInput::callback, this);
        // m_stream is reset after each failure so Stop and the destructor treat the source as
        // never started.
        if (err != paNoError) {
            m_stream = nullptr;
            throw EAbort(QStringLiteral("cannot open the capture device %1: %2")
                             .arg(m_name, QString::fromUtf8(Pa_GetErrorText(err))));
        }
        err = Pa_StartStream(m_stream);
        if (err != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            throw EAbort(QStringLiteral("cannot start the capture device %1: %2")
                             .arg(m_name, QString::fromUtf8(Pa_GetErrorText(err))));
        }
    }
    void Stop() override {
        if (!m_stream)
            return;
        Pa_StopStream(m_stream);
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }
    // Rounded up: 256 frames at 44100 Hz give 256000/44100 = 5, plus 1 = 6 ms. A zero rate is
    // guarded as 1.
    int PeriodMs() const override { return 256 * 1000 / std::max(1, m_format.rate) + 1; }

private:
    // Runs on PortAudio's audio thread. A null input buffer delivers nothing. Frames become
    // interleaved stereo in chunks of at most 8192, from the first two channels or the first
    // copied to both. Each chunk goes straight to deliver at the stream's rate.
    static int callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<TPortAudioInput*>(user);
        const auto* in = static_cast<const float*>(input);
        if (!in)
            return paContinue;
        int done = 0;
        while (done < int(frames)) {
            const int n = std::min(int(frames) - done, 8192);
            for (int i = 0; i < n; ++i) {
                const float* f = in + std::size_t(done + i) * std::size_t(self->m_channels);
                self->m_buf[2 * i] = f[0];
                self->m_buf[2 * i + 1] = self->m_channels > 1 ? f[1] : f[0];
            }
            self->deliver(self->m_buf.data(), n);
            done += n;
        }
        return paContinue;
    }

    // Initialised with the source, so Start can refuse to open a stream when PortAudio did not
    // come up.
    PortAudioHold m_hold;
    int m_paIndex;
    int m_channels = 2;
    PaStream* m_stream = nullptr;
    std::vector<float> m_buf;
};

}  // namespace

// The format only matters for a sound card; a virtual input builds its own.
std::unique_ptr<TCaptureSource> CreateCaptureSource(const TAudioInputInfo& info,
                                                    const TCaptureFormat& format, Clock& clock) {
    if (info.kind == TAudioInputInfo::Kind::PortAudio)
        return std::make_unique<TPortAudioInput>(info, format);
    return std::make_unique<TVirtualInput>(info, clock);
}

std::shared_ptr<TCaptureSource> TCaptureHub::Acquire(int index, int formatIndex) {
    if (!m_inputs.Valid(index))
        throw EAbort(QStringLiteral("no capture device at position %1").arg(index));
    // A source still held by any relay is returned as it runs, whatever formatIndex asks for; an
    // expired entry falls through and is replaced.
    auto it = m_running.find(index);
    if (it != m_running.end()) {
        if (auto s = it->second.lock())
            return s;
    }
    const QList<TCaptureFormat> formats = m_inputs.Formats(index);
    // With no formats the default is used; a formatIndex outside the list, such as -1, keeps the
    // first.
    TCaptureFormat format = formats.isEmpty() ? TCaptureFormat{} : formats.first();
    if (formatIndex >= 0 && formatIndex < formats.size())
        format = formats[formatIndex];
    // The deleter stops the source before deleting it, so the last relay releasing its share stops
    // capture. If Start throws, the pointer is released through the same deleter and m_running is
    // not updated.
    std::shared_ptr<TCaptureSource> s(
        CreateCaptureSource(m_inputs.At(index), format, m_clock).release(), [](TCaptureSource* p) {
            p->Stop();
            delete p;
        });
    s->Start();
    m_running[index] = s;
    return s;
}

// Expired entries stay in m_running, so only live ones are counted.
int TCaptureHub::RunningCount() const {
    int n = 0;
    for (const auto& [index, weak] : m_running)
        n += weak.expired() ? 0 : 1;
    return n;
}

// Sources no relay holds any more are skipped; an empty hub counts as caught up.
bool TCaptureHub::CaughtUp() const {
    for (const auto& [index, weak] : m_running)
        if (auto s = weak.lock(); s && !s->CaughtUp())
            return false;
    return true;
}

}  // namespace kavro
