#include "audio/outputdevice.h"

#include "audio/virtualdevice.h"
#include "common/clock.h"

#include <portaudio.h>

#include <QDebug>
#include <QRegularExpression>

#include <chrono>
#include <mutex>

namespace kavro {

// Keeps PortAudio initialised while any device list or PortAudio stream needs it. PortAudio
// lists its devices once, at initialisation; a card that is unplugged and comes back (often
// under another number) is only found after it is initialised again, which would close every
// open stream. So it enumerates again only when no stream of the process is open, and the calls
// that open, close or list devices are serialised on one mutex so that none of them runs while
// the library is being initialised again.
class TPortAudioLibrary {
public:
    TPortAudioLibrary() { m_ok = Pa_Initialize() == paNoError; }
    ~TPortAudioLibrary() {
        if (m_ok)
            Pa_Terminate();
    }
    std::mutex& mutex() { return m_mutex; }
    bool okLocked() const { return m_ok; }
    void streamOpenedLocked() { ++m_openStreams; }
    void streamClosedLocked() { --m_openStreams; }

    // Names by PortAudio index ("host API: device"); empty for devices without outputs.
    QStringList outputNamesLocked() const {
        QStringList names;
        if (!m_ok)
            return names;
        const PaDeviceIndex n = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < n; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info || info->maxOutputChannels <= 0) {
                names << QString();
                continue;
            }
            const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
            names << (host ? QString::fromUtf8(host->name) + QLatin1String(": ") : QString()) +
                         QString::fromUtf8(info->name);
        }
        return names;
    }

    // Lists the devices again when no stream is open, at most every few seconds (listing takes
    // a while on some hosts and a lost card is retried every second). True when it did.
    bool reenumerateLocked() {
        const auto now = std::chrono::steady_clock::now();
        if (m_openStreams > 0 || (m_enumerated && now - m_lastEnumeration < kEnumerationGap))
            return false;
        m_enumerated = true;
        m_lastEnumeration = now;
        if (m_ok)
            Pa_Terminate();
        m_ok = Pa_Initialize() == paNoError;
        if (!m_ok)
            qWarning("audio: PortAudio could not be initialised again");
        return m_ok;
    }

private:
    static constexpr std::chrono::seconds kEnumerationGap{5};
    std::mutex m_mutex;
    bool m_ok = false;
    int m_openStreams = 0;
    bool m_enumerated = false;
    std::chrono::steady_clock::time_point m_lastEnumeration;
};

namespace {

class TPortAudioDevice final : public TOutputDevice {
public:
    // name: the device's name in the list ("host API: device"); empty for the system default.
    TPortAudioDevice(TMixBus& bus, Clock& clock, const TDeviceFormat& format, int paIndex,
                     const QString& name, std::shared_ptr<TPortAudioLibrary> lib)
        : TOutputDevice(bus, format),
          m_clock(clock),
          m_paIndex(paIndex),
          m_name(name),
          m_lib(std::move(lib)) {}
    ~TPortAudioDevice() override { Stop(); }

    void Start() override {
        if (m_stream || !m_lib)
            return;
        std::lock_guard g(m_lib->mutex());
        PaDeviceIndex dev = findLocked();
        // A card that went away may be back under another number.
        if (dev < 0 && m_lib->reenumerateLocked())
            dev = findLocked();
        if (!m_lib->okLocked())
            throw EAbort(QStringLiteral("PortAudio is not available"));
        const PaDeviceInfo* info = dev >= 0 ? Pa_GetDeviceInfo(dev) : nullptr;
        if (!info)
            throw EAbort(QStringLiteral("no such output device"));
        PaStreamParameters out{};
        out.device = dev;
        out.channelCount = m_format.channels;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = info->defaultHighOutputLatency;
        PaError err = Pa_IsFormatSupported(nullptr, &out, m_format.frequency);
        if (err != paFormatIsSupported) {
            // Take what the card offers, as a primary buffer reports the format it accepted.
            m_format.frequency = int(info->defaultSampleRate);
            if (info->maxOutputChannels < m_format.channels)
                m_format.channels = out.channelCount = 1;
            m_bus.setFormat(m_format.frequency, m_format.channels);
        }
        m_failed.store(false, std::memory_order_release);
        m_stopping = false;
        err = Pa_OpenStream(&m_stream, nullptr, &out, m_format.frequency,
                            paFramesPerBufferUnspecified, paNoFlag, &TPortAudioDevice::callback,
                            this);
        if (err != paNoError) {
            m_stream = nullptr;
            throw EAbort(
                QStringLiteral("cannot open output device %1: %2")
                    .arg(QString::fromUtf8(info->name), QString::fromUtf8(Pa_GetErrorText(err))));
        }
        m_lib->streamOpenedLocked();
        Pa_SetStreamFinishedCallback(m_stream, &TPortAudioDevice::finished);
        // The card's first frame is heard about one output latency after the stream starts.
        const PaStreamInfo* si = Pa_GetStreamInfo(m_stream);
        m_bus.beginTimeline(m_clock.monotonicMs() * 1000 +
                            std::int64_t((si ? si->outputLatency : 0.0) * 1e6));
        err = Pa_StartStream(m_stream);
        if (err != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            m_lib->streamClosedLocked();
            throw EAbort(
                QStringLiteral("cannot start output device %1: %2")
                    .arg(QString::fromUtf8(info->name), QString::fromUtf8(Pa_GetErrorText(err))));
        }
    }

    void Stop() override {
        if (!m_stream)
            return;
        m_stopping = true;
        std::lock_guard g(m_lib->mutex());
        Pa_AbortStream(m_stream);
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
        m_lib->streamClosedLocked();
    }

    bool Failed() const override {
        if (m_failed.load(std::memory_order_acquire))
            return true;
        // A stream whose host side died (card unplugged, server gone) stops being active.
        return m_stream && !m_stopping && Pa_IsStreamActive(m_stream) != 1;
    }

private:
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<TPortAudioDevice*>(user);
        self->m_periodUs = double(frames) * 1e6 / self->m_format.frequency;
        self->renderTimed(static_cast<float*>(output), int(frames));
        return paContinue;
    }
    static void finished(void* user) {
        auto* self = static_cast<TPortAudioDevice*>(user);
        if (!self->m_stopping)
            self->m_failed.store(true, std::memory_order_release);
    }

    PaDeviceIndex findLocked() const {
        if (!m_lib->okLocked())
            return -1;
        if (m_name.isEmpty())
            return Pa_GetDefaultOutputDevice();
        return FindDeviceByName(m_lib->outputNamesLocked(), m_name, m_paIndex);
    }

    Clock& m_clock;
    int m_paIndex;
    QString m_name;
    std::shared_ptr<TPortAudioLibrary> m_lib;
    PaStream* m_stream = nullptr;
    std::atomic<bool> m_stopping{false};
};

std::weak_ptr<TPortAudioLibrary> g_portAudio;

// PortAudio is initialised once per process and shared by the lists and devices using it.
std::shared_ptr<TPortAudioLibrary> portAudio() {
    auto lib = g_portAudio.lock();
    if (!lib) {
        lib = std::make_shared<TPortAudioLibrary>();
        g_portAudio = lib;
    }
    return lib;
}

}  // namespace

TOutputDevice::~TOutputDevice() = default;

namespace {
// ALSA names a card's device after its card number, "USB Audio: - (hw:2,0)": a card that comes
// back as another card keeps the rest of the name.
QString withoutCardNumber(const QString& name) {
    static const QRegularExpression kCardNumber(QStringLiteral("\\s*\\(hw:\\d+,\\d+\\)$"));
    return QString(name).remove(kCardNumber);
}
}  // namespace

int FindDeviceByName(const QStringList& names, const QString& name, int hint) {
    if (name.isEmpty())
        return -1;
    if (hint >= 0 && hint < names.size() && names[hint] == name)
        return hint;
    const int exact = int(names.indexOf(name));
    if (exact >= 0)
        return exact;
    const QString bare = withoutCardNumber(name);
    for (int i = 0; i < names.size(); ++i)
        if (!names[i].isEmpty() && withoutCardNumber(names[i]) == bare)
            return i;
    return -1;
}

void TOutputDevice::renderTimed(float* out, int frames) {
    const auto t0 = std::chrono::steady_clock::now();
    m_bus.render(out, frames);
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    m_callbackTimes.record(std::uint32_t(us));
    m_frames.fetch_add(std::uint64_t(frames), std::memory_order_release);
}

TAudioDeviceList::TAudioDeviceList() = default;
TAudioDeviceList::~TAudioDeviceList() = default;
TAudioDeviceList::TAudioDeviceList(const TAudioDeviceList&) = default;
TAudioDeviceList& TAudioDeviceList::operator=(const TAudioDeviceList&) = default;

std::optional<TAudioDeviceInfo> TAudioDeviceList::ParseVirtual(const QString& text) {
    TAudioDeviceInfo info;
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        info.kind = TAudioDeviceInfo::Kind::Null;
        info.name = QStringLiteral("null");
        return info;
    }
    if (text.startsWith(QLatin1String("wav:"), Qt::CaseInsensitive) && text.size() > 4) {
        info.kind = TAudioDeviceInfo::Kind::Wav;
        info.path = text.mid(4);
        info.name = QStringLiteral("wav:") + info.path;
        return info;
    }
    return std::nullopt;
}

TAudioDeviceList TAudioDeviceList::VirtualOnly(const QStringList& virtualDevices) {
    TAudioDeviceList list;
    for (const QString& text : virtualDevices) {
        auto info = ParseVirtual(text);
        if (!info)
            throw EAbort(QStringLiteral("unknown virtual output device \"%1\"").arg(text));
        list.m_devices.push_back(*info);
    }
    return list;
}

TAudioDeviceList TAudioDeviceList::WithSystemDevices(const QStringList& virtualDevices) {
    TAudioDeviceList list;
    list.m_portAudio = portAudio();
    TAudioDeviceInfo def;
    def.kind = TAudioDeviceInfo::Kind::SystemDefault;
    def.name = QStringLiteral("Default output");
    list.m_devices.push_back(def);
    std::lock_guard g(list.m_portAudio->mutex());
    if (list.m_portAudio->okLocked()) {
        const QStringList names = list.m_portAudio->outputNamesLocked();
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].isEmpty())
                continue;
            TAudioDeviceInfo d;
            d.kind = TAudioDeviceInfo::Kind::PortAudio;
            d.paIndex = i;
            d.name = names[i];
            d.systemName = names[i];
            list.m_devices.push_back(d);
        }
    } else {
        qWarning("audio: PortAudio could not be initialised; only virtual devices are listed");
    }
    const TAudioDeviceList virt = VirtualOnly(virtualDevices);
    list.m_devices.insert(list.m_devices.end(), virt.m_devices.begin(), virt.m_devices.end());
    return list;
}

QString TAudioDeviceList::Name(int index) const {
    if (index < 0 || index >= Count())
        return QString();
    return m_devices[std::size_t(index)].name;
}

void TAudioDeviceList::SetName(int index, const QString& name) {
    if (index >= 0 && index < Count())
        m_devices[std::size_t(index)].name = name;
}

void TAudioDeviceList::SetObserver(int index, std::shared_ptr<TPeriodObserver> observer) {
    if (index >= 0 && index < Count())
        m_devices[std::size_t(index)].observer = std::move(observer);
}

QStringList TAudioDeviceList::Names() const {
    QStringList names;
    for (const auto& d : m_devices)
        names << d.name;
    return names;
}

std::unique_ptr<TOutputDevice> CreateOutputDevice(const TAudioDeviceInfo& info, TMixBus& bus,
                                                  Clock& clock, const TDeviceFormat& format) {
    switch (info.kind) {
        case TAudioDeviceInfo::Kind::Null:
            return std::make_unique<TVirtualDevice>(bus, clock, format, QString(), info.observer);
        case TAudioDeviceInfo::Kind::Wav:
            return std::make_unique<TVirtualDevice>(bus, clock, format, info.path, info.observer);
        case TAudioDeviceInfo::Kind::SystemDefault:
            return std::make_unique<TPortAudioDevice>(bus, clock, format, -1, QString(),
                                                      portAudio());
        case TAudioDeviceInfo::Kind::PortAudio:
            return std::make_unique<TPortAudioDevice>(bus, clock, format, info.paIndex,
                                                      info.systemName, portAudio());
    }
    return nullptr;
}

}  // namespace kavro
