#pragma once
// The capture side of the engine: the list of capture sources a relay can take (PortAudio input
// devices and the virtual inputs `tone:HZ:DBFS`, `wavin:PATH`, `silence`), the running source of
// one of them, and the hub that opens each source once and shares it between the relays taking
// it.
//
// A source delivers interleaved stereo floats to the sinks attached to it, from its own audio
// thread: PortAudio's callback for a sound card, or a thread paced by the clock service for a
// virtual input (real time on the wall clock, faster on a simulated clock, step by step on a
// stepped clock), so that a rehearsal relays at its clock's pace.
//
// Thread rules: the list is built on the main thread at start and read-only afterwards. The hub,
// Acquire and the release of a source are main-thread only. attach/detach come from the main
// thread; detach returns once no delivery pass can still reach the sink. The delivery path
// never allocates, blocks, logs or takes a lock.

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kavro {

class Clock;

struct TAudioInputInfo {
    enum class Kind { PortAudio, Tone, WavIn, Silence };
    Kind kind = Kind::Silence;
    QString name;      // what the capture list shows
    int paIndex = -1;  // PortAudio device index when the list was made
    double hz = 1000;  // tone
    double dbfs = -6;  // tone
    QString path;      // wavin
    // Virtual inputs only: how much faster than the clock the input runs, as a sound card whose
    // crystal is off (benchmarks and tests of the drift steering).
    double driftPpm = 0;
    bool isVirtual() const { return kind != Kind::PortAudio; }
};

// One format a capture source can deliver.
struct TCaptureFormat {
    int rate = 44100;
    int channels = 2;
    int bits = 16;
    // "44100 Hz, 16 bit, 立体声"
    QString text() const;
};

class TAudioInputList {
public:
    // Every PortAudio input device, then the virtual inputs given. Throws EAbort on an unknown
    // virtual input text.
    static TAudioInputList WithSystemDevices(const QStringList& virtualInputs = {});
    // Only the given virtual inputs, in order, numbered from 0 (stations on virtual outputs,
    // tests). PortAudio is not touched.
    static TAudioInputList VirtualOnly(const QStringList& virtualInputs);
    // "tone:HZ:DBFS", "wavin:PATH" or "silence" (case-insensitive kind); nullopt otherwise.
    static std::optional<TAudioInputInfo> ParseVirtual(const QString& text);
    // "tone:1000:-6,wavin:/x.wav" → its items (a path therefore holds no comma).
    static QStringList SplitList(const QString& text);

    int Count() const { return int(m_inputs.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    QString Name(int index) const { return Valid(index) ? At(index).name : QString(); }
    QStringList Names() const;
    const TAudioInputInfo& At(int index) const { return m_inputs.at(std::size_t(index)); }
    // The formats the source offers (probed from the device for a sound card).
    QList<TCaptureFormat> Formats(int index) const;
    // Test hook: makes a virtual input run fast or slow by ppm.
    void SetDriftPpm(int index, double ppm);

private:
    std::vector<TAudioInputInfo> m_inputs;
    std::shared_ptr<void> m_portAudio;  // keeps PortAudio initialised while listed
};

// Receives captured audio on the source's audio thread.
class TInputSink {
public:
    virtual ~TInputSink() = default;
    // frames interleaved stereo floats at rate; never allocates, blocks or locks.
    virtual void capture(const float* stereo, int frames, int rate) = 0;
    // Milliseconds of audio the sink holds that were not heard yet (a source that can wait, as
    // a stream, holds back while it is well stocked).
    virtual double bufferedMs() const { return 0; }
};

class TCaptureSource {
public:
    static constexpr int kMaxSinks = 16;
    virtual ~TCaptureSource();
    // Throws EAbort when the source cannot be opened.
    virtual void Start() = 0;
    // Stops and waits until the audio thread no longer delivers.
    virtual void Stop() = 0;
    // Virtual inputs on a clock: every period due at the clock's present time was delivered.
    virtual bool CaughtUp() const { return true; }
    // Clock milliseconds of one delivery (the callback size of a card).
    virtual int PeriodMs() const { return 10; }
    int Rate() const { return m_format.rate; }
    const TCaptureFormat& Format() const { return m_format; }
    QString Name() const { return m_name; }

    void attach(TInputSink* sink);
    void detach(TInputSink* sink);

protected:
    TCaptureSource(const QString& name, const TCaptureFormat& format)
        : m_name(name), m_format(format) {}
    // Audio thread only.
    void deliver(const float* stereo, int frames) { deliver(stereo, frames, m_format.rate); }
    void deliver(const float* stereo, int frames, int rate);
    // The most any attached sink holds (ms).
    double mostBufferedMs() const;

    QString m_name;
    TCaptureFormat m_format;

private:
    std::array<std::atomic<TInputSink*>, kMaxSinks> m_sinks{};
    std::atomic<std::uint64_t> m_epoch{0};  // odd while a delivery pass runs
};

// Creates (without starting) the source for an entry of the list.
std::unique_ptr<TCaptureSource> CreateCaptureSource(const TAudioInputInfo& info,
                                                    const TCaptureFormat& format, Clock& clock);

// Opens each capture source once and shares it: the relays of several channels taking the same
// input hear the same capture.
class TCaptureHub {
public:
    TCaptureHub(const TAudioInputList& inputs, Clock& clock) : m_inputs(inputs), m_clock(clock) {}
    // The running source for the input (started now when nobody holds it yet, in the format
    // given, else shared in the format it runs at). Throws EAbort when it cannot be opened.
    std::shared_ptr<TCaptureSource> Acquire(int index, int formatIndex);
    // Every running virtual input has delivered what is due at the clock's present time.
    bool CaughtUp() const;
    // Sources open now.
    int RunningCount() const;
    const TAudioInputList& Inputs() const { return m_inputs; }
    Clock& clock() const { return m_clock; }

private:
    const TAudioInputList& m_inputs;
    Clock& m_clock;
    std::map<int, std::weak_ptr<TCaptureSource>> m_running;
};

}  // namespace kavro
