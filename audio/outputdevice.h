#pragma once
// The output layer: the list of output devices a mixer can be bound to (system default, every
// PortAudio output, virtual `null` and `wav:PATH` devices) and the device object that pulls mixed
// audio from a TMixBus, either from PortAudio's callback or from a virtual device's own thread.
//
// Thread rules: the list is built on the main thread at start and read-only afterwards (any
// thread may read it). A TOutputDevice is started, stopped and destroyed by its mixer (under the
// mixer's device mutex); its audio thread only calls TMixBus::render() and sets atomics. Failed()
// and the counters may be read from any thread. A PortAudio device is opened by its name, so that
// a card that comes back under another number is found again (PortAudio is listed anew for it
// once no stream of the process is open).

#include "audio/mixbus.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace kavro {

class Clock;
class TPeriodObserver;

struct TAudioDeviceInfo {
    enum class Kind { SystemDefault, PortAudio, Null, Wav };
    Kind kind = Kind::SystemDefault;
    QString name;      // what the device list shows
    int paIndex = -1;  // PortAudio device index when the list was made (Kind::PortAudio)
    // PortAudio's name of the device ("host API: device"), by which it is found again when the
    // devices are listed anew; stays when the list shows another name (SetName).
    QString systemName;
    QString path;  // recording file (Kind::Wav)
    // Virtual devices only: shown every period rendered (a rehearsal measures silences there).
    std::shared_ptr<TPeriodObserver> observer;
    bool isVirtual() const { return kind == Kind::Null || kind == Kind::Wav; }
};

class TPortAudioLibrary;

class TAudioDeviceList {
public:
    // Index 0 the system's default output, then every PortAudio output device, then the virtual
    // devices given as "null" or "wav:PATH". Throws EAbort on an unknown virtual device text.
    static TAudioDeviceList WithSystemDevices(const QStringList& virtualDevices = {});
    // Only the given virtual devices, in order: headless servers, tests and CI. PortAudio is not
    // touched.
    static TAudioDeviceList VirtualOnly(const QStringList& virtualDevices);
    // "null" or "wav:PATH" (case-insensitive prefix); nullopt for anything else.
    static std::optional<TAudioDeviceInfo> ParseVirtual(const QString& text);

    TAudioDeviceList();
    ~TAudioDeviceList();
    TAudioDeviceList(const TAudioDeviceList&);
    TAudioDeviceList& operator=(const TAudioDeviceList&);

    int Count() const { return int(m_devices.size()); }
    QString Name(int index) const;
    QStringList Names() const;
    const TAudioDeviceInfo& At(int index) const { return m_devices.at(std::size_t(index)); }
    // Gives a device the name the station's device table knows it by (a virtual device standing
    // in for a card). Out-of-range indexes are ignored.
    void SetName(int index, const QString& name);
    // Gives a virtual device an observer of its periods. Out-of-range indexes are ignored.
    void SetObserver(int index, std::shared_ptr<TPeriodObserver> observer);

private:
    std::vector<TAudioDeviceInfo> m_devices;
    std::shared_ptr<TPortAudioLibrary> m_portAudio;  // keeps PortAudio initialised
};

// What a mixer asks of its device; Start() stores what the device accepted.
struct TDeviceFormat {
    int frequency = 44100;
    int channels = 2;
    int bitsPerSample = 16;
};

class TOutputDevice {
public:
    virtual ~TOutputDevice();

    // Starts pulling audio from the bus. Throws EAbort when the device cannot be opened.
    virtual void Start() = 0;
    // Stops and waits until the audio thread no longer touches the bus.
    virtual void Stop() = 0;
    // True once the device failed or disappeared while running; the mixer then closes it and
    // reopens it later.
    virtual bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    // Virtual devices on a clock: true when every period due at the clock's present time has
    // been consumed (real devices: always true).
    virtual bool CaughtUp() const { return true; }
    // Test hook for virtual devices: behave as if the device broke (a card unplugged).
    virtual void InjectFailure() {}

    const TDeviceFormat& Format() const { return m_format; }
    // Durations of the audio callback (µs) and the period they had to fit into (µs).
    const TDurationLog& CallbackTimes() const { return m_callbackTimes; }
    double PeriodUs() const { return m_periodUs; }
    // Frames the device has consumed since it started.
    std::uint64_t FramesRendered() const { return m_frames.load(std::memory_order_acquire); }

protected:
    TOutputDevice(TMixBus& bus, const TDeviceFormat& format) : m_bus(bus), m_format(format) {}
    // Audio thread only: mixes `frames` frames into out and records how long it took.
    void renderTimed(float* out, int frames);

    TMixBus& m_bus;
    TDeviceFormat m_format;
    double m_periodUs = 0;
    std::atomic<bool> m_failed{false};
    std::atomic<std::uint64_t> m_frames{0};
    TDurationLog m_callbackTimes;
};

// The index in names (PortAudio's devices as listed now) of the device called name: hint when
// that entry still has the name, else the first with the name, else the first whose name
// differs only in ALSA's card number "(hw:N,M)"; -1 when none has it.
int FindDeviceByName(const QStringList& names, const QString& name, int hint);

// Creates (without starting) the device for an entry of the list.
std::unique_ptr<TOutputDevice> CreateOutputDevice(const TAudioDeviceInfo& info, TMixBus& bus,
                                                  Clock& clock, const TDeviceFormat& format);

}  // namespace kavro
