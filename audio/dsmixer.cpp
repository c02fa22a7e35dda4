#include "audio/dsmixer.h"

#include "common/clock.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace kavro {

using namespace std::chrono_literals;

namespace {
constexpr auto kLockWait = 250ms;
// What a reading operation waits for the lock: longer than a normal worker step, too short for a
// display or a tick to stall on.
constexpr auto kReadWait = 20ms;
constexpr qint64 kReopenRetryMs = 1000;
constexpr int kMinRate = 100;
constexpr int kMaxRate = 200000;

bool isNetworkAddress(const QString& name) {
    return name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The worker thread of one player.

class TcbUpdateChannelThread {
public:
    TcbUpdateChannelThread(TcbDSMixerChannel& channel, Clock& clock, int intervalMs)
        : m_channel(channel), m_clock(clock), m_interval(intervalMs) {
        if (m_clock.runsWorkInline())
            m_inlineWork =
                m_clock.addInlineWork(Clock::InlineStage::Worker, [this] { return stepIfDue(); });
        else
            m_thread = std::thread([this] { run(); });
    }

    ~TcbUpdateChannelThread() {
        m_terminated.store(true, std::memory_order_release);
        m_cancelWait.store(true, std::memory_order_release);
        if (m_inlineWork)
            m_clock.removeInlineWork(m_inlineWork);
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard g(m_mutex);
            m_wake = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    void SetActive(bool active) {
        if (active) {
            // The steps keep the phase of the moment playing started by the clock, not of the
            // moment this thread happens to wake up.
            m_nextDue.store(m_clock.monotonicMs() + m_interval, std::memory_order_release);
        }
        m_active.store(active, std::memory_order_release);
        if (active) {
            {
                std::lock_guard g(m_mutex);
                m_wake = true;
            }
            m_cv.notify_all();
        } else {
            m_cancelWait.store(true, std::memory_order_release);
        }
    }
    bool Active() const { return m_active.load(std::memory_order_acquire); }

    bool CaughtUp() const {
        // A step that ends the file stops the worker before it posts the end: read in this
        // order, a worker seen stopped is either still in that step or its post is queued, so
        // the end is handled at the instant it was found, however the threads are scheduled.
        const bool active = m_active.load(std::memory_order_acquire);
        if (m_inStep.load(std::memory_order_acquire))
            return false;
        return !active || m_nextDue.load(std::memory_order_acquire) > m_clock.monotonicMs();
    }
    const TDurationLog& StepTimes() const { return m_stepTimes; }

    // On a stepped clock the device and this worker both wake when the clock reaches an
    // instant; the device takes its period first, so that what the step reads of the cursors
    // (the end of the file, the refill) is the same on every run. A clock that runs by itself
    // has no such instants: a real device never waits for a worker, nor a worker for it.
    bool WaitForDevice() {
        if (m_clock.speed() != 0)
            return true;
        while (m_channel.DeviceBehindClock()) {
            if (m_cancelWait.load(std::memory_order_acquire) ||
                m_terminated.load(std::memory_order_acquire))
                return false;
            std::this_thread::sleep_for(50us);
        }
        return true;
    }

private:
    void run() {
        while (!m_terminated.load(std::memory_order_acquire)) {
            if (!m_active.load(std::memory_order_acquire)) {
                std::unique_lock lk(m_mutex);
                m_cv.wait(lk, [&] { return m_wake || m_terminated.load(); });
                m_wake = false;
                continue;
            }
            m_cancelWait.store(false, std::memory_order_release);
            if (!m_clock.waitUntilMonotonic(m_nextDue.load(std::memory_order_acquire),
                                            &m_cancelWait))
                continue;
            if (!m_active.load(std::memory_order_acquire) || !WaitForDevice())
                continue;
            step();
        }
    }

    // Run inline by the clock after every device has taken its periods.
    bool stepIfDue() {
        if (!m_active.load(std::memory_order_acquire) ||
            m_nextDue.load(std::memory_order_acquire) > m_clock.monotonicMs())
            return false;
        step();
        return true;
    }

    void step() {
        m_inStep.store(true, std::memory_order_release);
        std::unique_lock lock(m_channel.m_lock, std::defer_lock);
        // A step that cannot take the lock is skipped until the next wake-up.
        if (lock.try_lock_for(kLockWait)) {
            if (m_active.load(std::memory_order_acquire)) {
                const auto t0 = std::chrono::steady_clock::now();
                try {
                    m_channel.Update();
                } catch (const std::exception& e) {
                    m_channel.WorkerFailed(QString::fromUtf8(e.what()));
                } catch (...) {
                    m_channel.WorkerFailed(QStringLiteral("unknown failure"));
                }
                m_stepTimes.record(
                    std::uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - t0)
                                      .count()));
            }
            lock.unlock();
        }
        m_nextDue.store(m_clock.monotonicMs() + m_interval, std::memory_order_release);
        m_inStep.store(false, std::memory_order_release);
    }

    TcbDSMixerChannel& m_channel;
    Clock& m_clock;
    const int m_interval;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_cancelWait{false};
    std::atomic<bool> m_inStep{false};
    std::atomic<qint64> m_nextDue{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_wake = false;
    TDurationLog m_stepTimes;
    int m_inlineWork = 0;  // the clock's id of the inline step, 0 while none
    std::thread m_thread;  // last: starts once everything above is built
};

// ---------------------------------------------------------------------------------------------

void TPositionTimes::Clear() {
    m_next = 0;
    std::fill(std::begin(m_start), std::end(m_start), 0u);
    std::fill(std::begin(m_end), std::end(m_end), 0u);
}

void TPositionTimes::Record(std::uint32_t start, std::uint32_t end, std::int64_t startTime,
                            std::int64_t endTime) {
    m_start[m_next] = start;
    m_end[m_next] = end;
    m_startTime[m_next] = startTime;
    m_endTime[m_next] = endTime;
    m_next = (m_next + 1) % kSlots;
}

std::optional<std::int64_t> TPositionTimes::TimeAt(std::uint32_t p) const {
    int i = m_next;
    for (int n = 0; n < kSlots; ++n) {
        i = i == 0 ? kSlots - 1 : i - 1;
        if (m_start[i] <= p && p < m_end[i]) {
            const double f = double(p - m_start[i]) / double(m_end[i] - m_start[i]);
            return m_startTime[i] + std::int64_t(f * double(m_endTime[i] - m_startTime[i]));
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Mixer

TcbDSMixer::TcbDSMixer(const TAudioDeviceList& devices, Clock& clock, QObject* parent)
    : QObject(parent), m_devices(devices), m_clock(clock) {}

TcbDSMixer::~TcbDSMixer() {
    Close();
    // Players remove themselves from the list as they go.
    while (true) {
        TcbDSMixerChannel* ch = nullptr;
        {
            std::lock_guard g(m_mutex);
            if (m_channels.isEmpty())
                break;
            ch = m_channels.last();
        }
        delete ch;
    }
}

int TcbDSMixer::DeviceIndex() const {
    std::lock_guard g(m_mutex);
    return m_deviceIndex;
}

void TcbDSMixer::SetDeviceIndex(int index) {
    if (index < 0 || index >= m_devices.Count())
        return;
    std::lock_guard g(m_mutex);
    m_deviceIndex = index;
}

int TcbDSMixer::Frequency() const {
    std::lock_guard g(m_mutex);
    return m_frequency;
}

void TcbDSMixer::SetFrequency(int hz) {
    std::lock_guard g(m_mutex);
    m_frequency = std::clamp(hz, 100, 100000);
}

bool TcbDSMixer::Stereo() const {
    std::lock_guard g(m_mutex);
    return m_stereo;
}

void TcbDSMixer::SetStereo(bool stereo) {
    std::lock_guard g(m_mutex);
    m_stereo = stereo;
}

TacahBitsPerSample TcbDSMixer::BitsPerSample() const {
    std::lock_guard g(m_mutex);
    return m_bits;
}

void TcbDSMixer::SetBitsPerSample(TacahBitsPerSample bits) {
    std::lock_guard g(m_mutex);
    m_bits = bits;
}

TacahLevel TcbDSMixer::Level() const {
    std::lock_guard g(m_mutex);
    return m_level;
}

void TcbDSMixer::SetLevel(TacahLevel level) {
    std::lock_guard g(m_mutex);
    m_level = level;
}

int TcbDSMixer::SpeakerConfig() const {
    std::lock_guard g(m_mutex);
    return m_speakerConfig;
}

void TcbDSMixer::SetSpeakerConfig(int config) {
    std::lock_guard g(m_mutex);
    m_speakerConfig = config;
}

bool TcbDSMixer::Active() const {
    std::lock_guard g(m_mutex);
    return m_active;
}

void TcbDSMixer::SetActive(bool active) {
    std::lock_guard g(m_mutex);
    m_active = active;
}

void TcbDSMixer::openLocked() {
    if (!m_active || m_device)
        return;
    if (m_deviceIndex < 0 || m_deviceIndex >= m_devices.Count())
        throw EAbort(QStringLiteral("no output device %1").arg(m_deviceIndex));
    TDeviceFormat fmt;
    fmt.frequency = m_frequency;
    fmt.channels = m_stereo ? 2 : 1;
    fmt.bitsPerSample = m_bits == bs8Bit ? 8 : 16;
    const TAudioDeviceInfo& info = m_devices.At(m_deviceIndex);
    if (m_injectedFormat && info.isVirtual())
        fmt = *m_injectedFormat;
    auto device = CreateOutputDevice(info, m_bus, m_clock, fmt);
    // The bus renders in the device's format; a card that settles on another one when it
    // starts sets the bus again before its stream runs.
    m_bus.setFormat(device->Format().frequency, device->Format().channels);
    device->Start();
    m_injectedFormat.reset();
    // Keep what the device accepted, as the next open asks for it again.
    m_frequency = device->Format().frequency;
    m_stereo = device->Format().channels == 2;
    m_device = std::move(device);
}

void TcbDSMixer::Open() {
    std::lock_guard g(m_mutex);
    openLocked();
}

void TcbDSMixer::EnsureOpen() {
    std::lock_guard g(m_mutex);
    if (!m_device) {
        openLocked();
        if (m_device && m_lost) {
            m_lost = false;
            QMetaObject::invokeMethod(
                this, [this] { emit DeviceRestored(); }, Qt::QueuedConnection);
        }
    }
    if (!m_device)
        throw EAbort(QStringLiteral("the mixer is not active"));
}

void TcbDSMixer::ServiceDevice(qint64 nowMs) {
    std::unique_lock g(m_mutex, std::try_to_lock);
    if (!g.owns_lock())
        return;
    if (m_device && m_device->Failed()) {
        qWarning("audio: output device %d (%s) failed; its players wait for it to come back",
                 m_deviceIndex, qPrintable(m_devices.Name(m_deviceIndex)));
        m_device->Stop();
        m_device.reset();
        m_lost = true;
        m_lastRetryMs = nowMs;
        for (TcbDSMixerChannel* ch : std::as_const(m_channels))
            ch->PostBufferLost();
        QMetaObject::invokeMethod(
            this, [this] { emit DeviceLost(); }, Qt::QueuedConnection);
        return;
    }
    if (m_lost && !m_device && nowMs - m_lastRetryMs >= kReopenRetryMs) {
        m_lastRetryMs = nowMs;
        try {
            openLocked();
        } catch (const EAbort&) {
            return;  // still gone; try again later
        }
        if (m_device) {
            m_lost = false;
            qInfo("audio: output device %d is back", m_deviceIndex);
            QMetaObject::invokeMethod(
                this, [this] { emit DeviceRestored(); }, Qt::QueuedConnection);
        }
    }
}

void TcbDSMixer::Close() {
    for (TcbDSMixerChannel* ch : Channels())
        ch->ReleaseForClose();
    std::lock_guard g(m_mutex);
    if (m_device) {
        m_device->Stop();
        m_device.reset();
    }
    m_lost = false;
}

bool TcbDSMixer::IsOpen() const {
    std::lock_guard g(m_mutex);
    return m_device != nullptr;
}

QList<TcbDSMixerChannel*> TcbDSMixer::Channels() const {
    std::lock_guard g(m_mutex);
    return m_channels;
}

std::uint64_t TcbDSMixer::Underruns() const {
    std::uint64_t n = 0;
    for (TcbDSMixerChannel* ch : Channels())
        n += ch->Underruns();
    return n;
}

const TOutputDevice* TcbDSMixer::Device() const {
    std::lock_guard g(m_mutex);
    return m_device.get();
}

void TcbDSMixer::InjectDeviceFailure(const std::optional<TDeviceFormat>& comesBackAs) {
    std::lock_guard g(m_mutex);
    m_injectedFormat = comesBackAs;
    if (m_device)
        m_device->InjectFailure();
}

bool TcbDSMixer::DeviceBehindClock() const {
    return m_bus.nextPeriodDueMs() <= m_clock.monotonicMs();
}

bool TcbDSMixer::WaitCaughtUp(int timeoutMs) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Without the mutex: a worker's step tries it once to look after the device, and a
        // waiting poll must not make that step skip its look. The player list is only changed
        // on this (the main) thread.
        bool done = !DeviceBehindClock();
        for (TcbDSMixerChannel* ch : m_channels)
            done = done && ch->WorkerCaughtUp();
        for (const auto& fed : m_fedVoices)
            done = done && (!fed.second || fed.second());
        if (done)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(100us);
    }
}

void TcbDSMixer::AddVoice(TChannelVoice* voice, std::function<bool()> caughtUp) {
    EnsureOpen();
    m_bus.add(voice);
    m_fedVoices.append({voice, std::move(caughtUp)});
}

void TcbDSMixer::RemoveVoice(TChannelVoice* voice) {
    for (qsizetype i = 0; i < m_fedVoices.size(); ++i)
        if (m_fedVoices[i].first == voice)
            m_fedVoices.removeAt(i--);
    m_bus.remove(voice);
}

void TcbDSMixer::addChannel(TcbDSMixerChannel* channel) {
    std::lock_guard g(m_mutex);
    m_channels.append(channel);
}

void TcbDSMixer::removeChannel(TcbDSMixerChannel* channel) {
    std::lock_guard g(m_mutex);
    m_channels.removeAll(channel);
}

// ---------------------------------------------------------------------------------------------
// Player

TcbDSMixerChannel::TcbDSMixerChannel(TcbDSMixer& mixer)
    : QObject(&mixer), m_mixer(mixer), m_clock(mixer.clock()) {
    ResetFileSettings();
    m_worker = std::make_unique<TcbUpdateChannelThread>(*this, m_clock, m_interval);
    m_mixer.addChannel(this);
}

TcbDSMixerChannel::~TcbDSMixerChannel() {
    m_mixer.removeChannel(this);
    m_worker->SetActive(false);
    // A worker step stalled in a read must not hold up the main thread; the reader goes anyway.
    m_discarding.store(true);
    if (m_reader)
        m_reader->Interrupt();
    {
        std::lock_guard g(m_lock);
        ReleaseBuffer();
        m_reader.reset();
    }
    m_worker.reset();
}

void TcbDSMixerChannel::throwBusy(const char* operation) const {
    const QString text =
        QStringLiteral("player busy: %1 of \"%2\" not done (its lock was held for 250 ms)")
            .arg(QString::fromLatin1(operation), FileName());
    qWarning("audio: %s", qPrintable(text));
    throw EPlayerBusy(text);
}

TcbDSMixerChannel::Lock TcbDSMixerChannel::lockFor250ms(const char* operation) {
    Lock lock(m_lock, std::defer_lock);
    if (!lock.try_lock_for(kLockWait))
        throwBusy(operation);
    return lock;
}

TcbDSMixerChannel::Lock TcbDSMixerChannel::lockToDiscardReader(const char* operation) {
    Lock lock(m_lock, std::defer_lock);
    if (lock.try_lock_for(kLockWait))
        return lock;
    // Only a network read stalls for long enough to get here, and only it can be interrupted.
    // The reader is only replaced on this (the owner's) thread, so it may be reached here
    // without the lock; Interrupt() is safe from any thread.
    if (m_reader && isNetworkAddress(m_reader->FileName())) {
        qWarning("audio: interrupting a stalled read of %s", qPrintable(FileName()));
        m_discarding.store(true);
        m_reader->Interrupt();
        const bool got = lock.try_lock_for(kLockWait);
        m_discarding.store(false);
        if (got)
            return lock;
    }
    throwBusy(operation);
}

TcbDSMixerChannel::Lock TcbDSMixerChannel::lockBriefly() {
    Lock lock(m_lock, std::defer_lock);
    (void)lock.try_lock_for(kReadWait);
    return lock;
}

void TcbDSMixerChannel::SetFileName(const QString& name) {
    std::lock_guard g(m_textMutex);
    m_fileName = name;
}

void TcbDSMixerChannel::ResetFileSettings() {
    m_volume.store(0);
    m_pan.store(0);
    m_gainTrim.store(0);
    m_playbackRate.store(44100);
    m_loop.store(false);
    m_startPos.store(0);
    m_endPos.store(0);
    m_lastPosition.store(0);
    SetFileName(QString());
}

namespace {
std::unique_ptr<TcbAudioFileReader> OpenPlayableReader(const QString& fileName,
                                                       const TAudioReaderOptions& options) {
    auto reader = std::make_unique<TcbAudioFileReader>(fileName, options);
    const TWaveFormat& f = reader->Format();
    // A live stream has no length and plays until the server stops sending.
    if (reader->Duration() / 10000 == 0 && !reader->IsLive())
        throw EAudioError(QStringLiteral("Audio file is empty."));
    if (f.nChannels != 1 && f.nChannels != 2)
        throw EAudioError(QStringLiteral("Invalid number of channels."));
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)
        throw EAudioError(QStringLiteral("Invalid number of bits per sample."));
    return reader;
}
}  // namespace

void TcbDSMixerChannel::OpenFile(const QString& fileName) {
    // Opened before the lock is taken: connecting to a slow server must not stall the worker of
    // what plays now, nor anything else waiting for the lock.
    std::unique_ptr<TcbAudioFileReader> reader;
    std::exception_ptr failure;
    if (!fileName.isEmpty()) {
        try {
            reader = OpenPlayableReader(fileName, m_readerOptions);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    Lock lock = lockToDiscardReader("OpenFile");
    ReleaseBuffer();
    m_firstHeardUs.store(kNotHeard);
    m_heardMsBanked = 0;
    m_lastHeardMs.store(0);
    m_reader.reset();
    ResetFileSettings();
    m_length.store(0);
    m_format = TWaveFormat();
    if (failure)
        std::rethrow_exception(failure);
    if (!reader)
        return;
    m_format = reader->Format();
    m_length.store(int(std::min<std::int64_t>(reader->Duration() / 10000, INT32_MAX)));
    m_reader = std::move(reader);
    SetStartPos(m_startPos.load());
    SetEndPos(m_endPos.load());
    SetFileName(fileName);
}

void TcbDSMixerChannel::CloseFile() {
    Lock lock = lockToDiscardReader("CloseFile");
    ReleaseBuffer();
    m_reader.reset();
    ResetFileSettings();
    m_length.store(0);
}

QString TcbDSMixerChannel::FileName() const {
    std::lock_guard g(m_textMutex);
    return m_fileName;
}

void TcbDSMixerChannel::CreateBuffer() {
    if (m_voice)
        return;
    if (!m_reader)
        throw EAudioError(QStringLiteral("No file opened"));
    const std::uint32_t avg = m_format.nAvgBytesPerSec;
    const std::uint32_t align = m_format.nBlockAlign;
    m_bufferSize = std::uint32_t(std::uint64_t(avg) * kBufferLengthMs / 1000) / align * align;
    m_endThreshold = m_bufferSize * 40 / 100;
    m_refillChunk = std::uint32_t(std::uint64_t(500) * std::uint64_t(m_interval) * avg / 100000) /
                    align * align;
    m_mixer.EnsureOpen();
    m_staging.assign(m_bufferSize, SilenceByte());
    m_voice = std::make_unique<TChannelVoice>(m_format, m_bufferSize, m_mixer.bus().rate());
    ApplyVolumePan();
    m_positions.Clear();
    m_mixer.bus().add(m_voice.get());
}

void TcbDSMixerChannel::FollowDeviceFormat() {
    const int rate = m_mixer.bus().rate();
    if (!m_voice || m_voice->deviceRate() == rate)
        return;
    const bool playing = m_voice->playing();
    m_voice->setPlaying(false);
    m_mixer.bus().quiesce();
    m_voice->setDeviceRate(rate);
    m_voice->setPlaying(playing);
}

void TcbDSMixerChannel::ReleaseBuffer() {
    if (!m_voice)
        return;
    m_worker->SetActive(false);
    m_voice->setPlaying(false);
    m_mixer.bus().remove(m_voice.get());
    BankHeard();
    m_underrunsReleased += m_voice->underruns();
    m_voice.reset();
    m_staging = std::vector<std::uint8_t>();
    m_state.store(csStopped);
    m_fading.store(false);
    m_prefilled = false;
    m_analysis = false;
    m_endReached = false;
    m_endTotal = -1;
}

void TcbDSMixerChannel::ReleaseForClose() {
    std::lock_guard g(m_lock);
    if (!m_voice)
        return;
    try {
        StopLocked();
    } catch (const std::exception& e) {
        qWarning("audio: rewinding %s failed: %s", qPrintable(m_fileName), e.what());
    }
    ReleaseBuffer();
}

void TcbDSMixerChannel::ApplyVolumePan() {
    if (!m_voice)
        return;
    const int volume = std::clamp(m_volume.load(), -10000, 0);
    m_voice->setVolumePan(volume <= -10000 ? -10000 : volume + m_gainTrim.load(),
                          std::clamp(m_pan.load(), -10000, 10000));
}

void TcbDSMixerChannel::StopLocked() {
    if (!m_voice)
        return;
    m_worker->SetActive(false);
    m_voice->setPlaying(false);
    m_mixer.bus().quiesce();
    BankHeard();
    m_voice->resetCursors();
    m_fading.store(false);
    m_state.store(csStopped);
    m_prefilled = false;
    m_analysis = false;
    m_endTotal = -1;
    m_endReached = false;
    if (m_reader)
        m_reader->Seek(0);
}

void TcbDSMixerChannel::Play() {
    Lock lock = lockFor250ms("Play");
    PlayLocked(TChannelVoice::kNoFrame);
}

void TcbDSMixerChannel::PlayAt(std::int64_t atUs) {
    Lock lock = lockFor250ms("Play");
    if (m_state.load() == csPlaying)
        return;
    m_mixer.EnsureOpen();
    const TMixBus& bus = m_mixer.bus();
    const std::optional<std::int64_t> frame = bus.frameAtUs(atUs);
    // A frame the device has already taken cannot be waited for: play at once.
    PlayLocked(frame && *frame > bus.framesRendered() ? *frame : TChannelVoice::kNoFrame);
}

void TcbDSMixerChannel::PlayLocked(std::int64_t startFrame) {
    if (m_state.load() == csPlaying)
        return;
    CreateBuffer();
    m_mixer.EnsureOpen();
    FollowDeviceFormat();
    if (!m_prefilled)
        Refill();
    m_voice->setStartFrame(startFrame);
    m_voice->setPlaying(true);
    m_state.store(csPlaying);
    m_worker->SetActive(true);
}

void TcbDSMixerChannel::NoteHeard() {
    if (!m_voice || m_firstHeardUs.load() != kNotHeard)
        return;
    const std::int64_t frame = m_voice->firstFrame();
    if (frame == TChannelVoice::kNoFrame)
        return;
    // A device without a timeline: the worker's step is the nearest moment known.
    m_firstHeardUs.store(m_mixer.bus().frameTimeUs(frame).value_or(m_clock.monotonicMs() * 1000));
}

double TcbDSMixerChannel::HeardMsNow() const {
    if (!m_voice || m_format.nAvgBytesPerSec == 0)
        return 0;
    std::uint64_t bytes = m_voice->readTotal();
    // The silence after the end of the file is not the file.
    if (m_endTotal >= 0)
        bytes = std::min(bytes, std::uint64_t(m_endTotal));
    return double(bytes) * 1000.0 / double(m_format.nAvgBytesPerSec);
}

void TcbDSMixerChannel::BankHeard() {
    NoteHeard();
    m_heardMsBanked += HeardMsNow();
}

std::optional<std::int64_t> TcbDSMixerChannel::FirstHeardUs() {
    Lock lock = lockBriefly();
    if (lock)
        NoteHeard();
    const std::int64_t us = m_firstHeardUs.load();
    return us == kNotHeard ? std::nullopt : std::optional<std::int64_t>(us);
}

int TcbDSMixerChannel::HeardMs() {
    Lock lock = lockBriefly();
    if (!lock)
        return m_lastHeardMs.load();
    const int ms = int(std::lround(m_heardMsBanked + HeardMsNow()));
    m_lastHeardMs.store(ms);
    return ms;
}

void TcbDSMixerChannel::Pause() {
    Lock lock = lockFor250ms("Pause");
    if (m_state.load() != csPlaying) {
        CreateBuffer();
        return;
    }
    m_worker->SetActive(false);
    m_voice->setPlaying(false);
    m_fading.store(false);
    m_state.store(csPaused);
}

void TcbDSMixerChannel::Stop() {
    Lock lock = lockFor250ms("Stop");
    StopLocked();
}

void TcbDSMixerChannel::FadeTo(int durationMs, int target) {
    Lock lock = lockFor250ms("FadeTo");
    if (target > 0 || target < -10000 || std::uint32_t(durationMs) > 60000)
        throw EAbort(
            QStringLiteral("fade to %1 over %2 ms is out of range").arg(target).arg(durationMs));
    if (m_state.load() != csPlaying)
        return;
    const qint64 now = m_clock.monotonicMs();
    m_fadeStartTick = now;
    m_fadeEndTick = now + durationMs;
    m_fadeStartVolume = m_volume.load();
    m_fadeTarget = target;
    m_fading.store(true);
}

int TcbDSMixerChannel::Position() {
    Lock lock = lockBriefly();
    if (!lock)
        return m_lastPosition.load();
    int ms = 0;
    if (m_prefilled && m_voice) {
        const auto p = std::uint32_t(m_voice->readTotal() % m_bufferSize);
        // No slot for the cursor (cannot happen while the record covers the whole ring): the
        // reader's position is the nearest truth.
        const std::int64_t t = m_positions.TimeAt(p).value_or(m_reader->CurrentTime());
        ms = int(t / 10000);
    } else if (m_reader) {
        ms = int(m_reader->CurrentTime() / 10000);
    }
    m_lastPosition.store(ms);
    return ms;
}

void TcbDSMixerChannel::SetPosition(int ms) {
    Lock lock = lockFor250ms("SetPosition");
    if (!m_reader)
        return;
    StopLocked();
    m_reader->Seek(std::int64_t(ms) * 10000);
}

void TcbDSMixerChannel::SetStartPos(int ms) {
    Lock lock = lockFor250ms("SetStartPos");
    if (!m_reader) {
        m_startPos.store(ms);
        return;
    }
    if (std::int64_t(ms) * 10000 != m_reader->StartTime()) {
        m_reader->SetStartTime(std::int64_t(ms) * 10000);
        m_startPos.store(int(m_reader->StartTime() / 10000));
        // Keep the end where it was.
        SetEndPos(m_endPos.load());
    }
}

void TcbDSMixerChannel::SetEndPos(int ms) {
    Lock lock = lockFor250ms("SetEndPos");
    if (!m_reader) {
        m_endPos.store(ms);
        return;
    }
    if (ms == 0) {
        m_reader->SetPlayLength(0);
        m_endPos.store(0);
        return;
    }
    const std::int64_t length = std::int64_t(ms) * 10000 - m_reader->StartTime();
    if (length != m_reader->PlayLength()) {
        m_reader->SetPlayLength(length);
        m_endPos.store(int(m_reader->PlayLength() / 10000 + m_startPos.load()));
    }
}

void TcbDSMixerChannel::SetVolume(int volume) {
    Lock lock = lockFor250ms("SetVolume");
    SetVolumeLocked(volume);
}

void TcbDSMixerChannel::SetGainTrim(int cb) {
    Lock lock = lockFor250ms("SetGainTrim");
    m_gainTrim.store(std::clamp(cb, -2400, 2400));
    ApplyVolumePan();
}

void TcbDSMixerChannel::SetVolumeLocked(int volume) {
    m_volume.store(volume);
    emit OnVolumeChange(this);
    if (!m_voice)
        return;
    if (volume > 0 || volume < -10000)
        throw EAbort(QStringLiteral("volume %1 is out of range").arg(volume));
    ApplyVolumePan();
}

void TcbDSMixerChannel::SetPan(int pan) {
    Lock lock = lockFor250ms("SetPan");
    m_pan.store(pan);
    if (!m_voice)
        return;
    if (pan < -10000 || pan > 10000)
        throw EAbort(QStringLiteral("pan %1 is out of range").arg(pan));
    ApplyVolumePan();
}

void TcbDSMixerChannel::SetPlaybackRate(int hz) {
    Lock lock = lockFor250ms("SetPlaybackRate");
    m_playbackRate.store(hz);
    if (!m_voice)
        return;
    if (hz != 0 && (hz < kMinRate || hz > kMaxRate))
        throw EAbort(QStringLiteral("playback rate %1 Hz is out of range").arg(hz));
    m_voice->setRate(hz == 0 ? int(m_format.nSamplesPerSec) : hz);
}

// Fills `count` bytes of the ring from byte total `total` (never across the ring's end): file
// data while there is some, then silence after the end mark.
void TcbDSMixerChannel::FillFromFile(std::uint64_t total, std::uint32_t count) {
    if (count == 0)
        return;
    const std::uint32_t offset = std::uint32_t(total % m_bufferSize);
    std::uint32_t cur = offset;
    std::uint32_t left = count;
    int emptyReads = 0;
    while (left > 0) {
        if (m_endTotal < 0) {
            const std::uint32_t n = m_reader->Read(m_staging.data() + cur, left);
            if (n > 0) {
                m_positions.Record(cur, cur + n, m_reader->SampleStart(), m_reader->SampleEnd());
                left -= n;
                cur += n;
                emptyReads = 0;
            } else {
                ++emptyReads;
            }
            if (left > 0) {
                // The file or its range ended. A looping range that yields nothing at all ends
                // too, rather than spinning here for ever.
                if (!m_loop.load() || emptyReads >= 2)
                    m_endTotal = std::int64_t(total + (cur - offset));
                m_reader->Seek(0);
            }
        } else {
            std::memset(m_staging.data() + cur, SilenceByte(), left);
            const std::int64_t t = m_reader->CurrentTime();
            m_positions.Record(cur, cur + left, t, t);
            cur += left;
            left = 0;
        }
    }
    std::memcpy(m_voice->data() + offset, m_staging.data() + offset, count);
}

void TcbDSMixerChannel::WriteSilence(std::uint64_t total, std::uint32_t count) {
    const std::uint32_t offset = std::uint32_t(total % m_bufferSize);
    std::memset(m_voice->data() + offset, SilenceByte(), count);
    const std::int64_t t = m_reader->CurrentTime();
    m_positions.Record(offset, offset + count, t, t);
}

void TcbDSMixerChannel::Refill() {
    CreateBuffer();
    if (!m_prefilled) {
        FillFromFile(0, m_bufferSize);
        m_voice->publishWrite(m_bufferSize);
        m_prefilled = true;
        return;
    }
    const std::uint64_t r = m_voice->readTotal();
    const std::uint64_t w = m_voice->writeTotal();
    if (!m_analysis) {
        // Replace everything heard since the last refill, so that close to four seconds stay
        // queued ahead of the listener.
        const std::uint64_t target = r + m_bufferSize;
        for (std::uint64_t pos = w; pos < target;) {
            const std::uint32_t off = std::uint32_t(pos % m_bufferSize);
            const std::uint32_t n =
                std::uint32_t(std::min<std::uint64_t>(target - pos, m_bufferSize - off));
            FillFromFile(pos, n);
            pos += n;
        }
        if (target > w)
            m_voice->publishWrite(target);
        return;
    }
    // A display holds the staging copy: keep the device fed with silence, not with file data.
    if (w - r >= m_refillChunk)
        return;
    for (std::uint64_t pos = w; pos < w + m_refillChunk;) {
        const std::uint32_t off = std::uint32_t(pos % m_bufferSize);
        const std::uint32_t n =
            std::uint32_t(std::min<std::uint64_t>(w + m_refillChunk - pos, m_bufferSize - off));
        WriteSilence(pos, n);
        pos += n;
    }
    m_voice->publishWrite(w + m_refillChunk);
}

void TcbDSMixerChannel::Update() {
    m_mixer.ServiceDevice(m_clock.monotonicMs());
    // A device reopened just now owes its first period at this very instant.
    m_worker->WaitForDevice();
    if (!m_voice)
        return;
    // Taken while the device's timeline is the one the frame belongs to.
    NoteHeard();
    FollowDeviceFormat();
    const std::int64_t r = std::int64_t(m_voice->readTotal());
    // The end is tracked as a byte total rather than a ring offset, so that a file shorter than
    // one step, or a late step, cannot let the cursor slip past the mark unnoticed and play four
    // seconds of silence before the end is seen.
    if (m_endReached && r >= m_endTotal) {
        StopLocked();
        QMetaObject::invokeMethod(
            this, [this] { emit OnPlayEnd(this); }, Qt::QueuedConnection);
        return;
    }
    const qint64 t = m_clock.monotonicMs();
    if (t - m_lastRefillTick >= m_interval) {
        m_lastRefillTick = t;
        if (m_endTotal >= 0 && m_endTotal - r <= std::int64_t(m_endThreshold))
            m_endReached = true;
        Refill();
    }
    if (m_fading.load() && m_state.load() == csPlaying && m_voice) {
        if (t < m_fadeEndTick) {
            const qint64 span = m_fadeEndTick - m_fadeStartTick;
            SetVolumeLocked(int((m_fadeTarget - m_fadeStartVolume) * (t - m_fadeStartTick) / span +
                                m_fadeStartVolume));
        } else {
            m_fading.store(false);
            SetVolumeLocked(m_fadeTarget);
            QMetaObject::invokeMethod(
                this, [this] { emit OnFadeEnd(this); }, Qt::QueuedConnection);
        }
    }
}

void TcbDSMixerChannel::WorkerFailed(const QString& what) {
    if (m_discarding.load()) {
        // OpenFile or CloseFile interrupted a stalled read to drop the reader: no end is due.
        try {
            StopLocked();
        } catch (const std::exception&) {
            m_worker->SetActive(false);
            m_state.store(csStopped);
        }
        return;
    }
    // Stop rather than leave the ring looping its last four seconds, and tell the owner through
    // OnPlayEnd so that the programme moves on.
    {
        std::lock_guard g(m_textMutex);
        m_lastError = what;
    }
    qWarning("audio: playing %s failed: %s", qPrintable(m_fileName), qPrintable(what));
    try {
        StopLocked();
    } catch (const std::exception& e) {
        qWarning("audio: rewinding %s failed: %s", qPrintable(m_fileName), e.what());
    }
    m_worker->SetActive(false);
    if (m_voice)
        m_voice->setPlaying(false);
    m_state.store(csStopped);
    m_prefilled = false;
    QMetaObject::invokeMethod(
        this, [this] { emit OnPlayEnd(this); }, Qt::QueuedConnection);
}

void TcbDSMixerChannel::PostBufferLost() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_state.load() != csStopped)
                emit OnBufferLost(this);
        },
        Qt::QueuedConnection);
}

bool TcbDSMixerChannel::LockPlayingData(std::uint32_t offset, std::uint32_t count,
                                        TPlayingData* data) {
    *data = TPlayingData();
    Lock lock = lockBriefly();
    if (!lock)
        return false;
    m_analysis = false;
    if (!m_prefilled || !m_voice)
        return false;
    const std::uint64_t r = m_voice->readTotal();
    const std::uint64_t w = m_voice->writeTotal();
    const std::int64_t queued = std::int64_t(w - r) - std::int64_t(offset);
    if (queued <= 0)
        return false;
    count = std::uint32_t(std::min<std::int64_t>(count, queued));
    std::uint32_t start = std::uint32_t(r % m_bufferSize) + offset;
    if (start >= m_bufferSize)
        start -= m_bufferSize;
    const std::uint32_t first = std::min(count, m_bufferSize - start);
    data->data1 = m_staging.data() + start;
    data->length1 = first;
    if (count > first) {
        data->data2 = m_staging.data();
        data->length2 = count - first;
    }
    m_analysis = true;
    return true;
}

void TcbDSMixerChannel::UnlockPlayingData() {
    // Without the lock: a refill that still sees the access holds the ring with silence for one
    // more step, but the staging copy must never stay frozen because the lock was busy.
    m_analysis.store(false);
}

std::uint64_t TcbDSMixerChannel::Underruns() {
    Lock lock = lockBriefly();
    if (!lock)
        return m_lastUnderruns.load();
    const std::uint64_t n = m_underrunsReleased + (m_voice ? m_voice->underruns() : 0);
    m_lastUnderruns.store(n);
    return n;
}

QString TcbDSMixerChannel::LastError() const {
    std::lock_guard g(m_textMutex);
    return m_lastError;
}

const TDurationLog& TcbDSMixerChannel::StepTimes() const {
    return m_worker->StepTimes();
}

bool TcbDSMixerChannel::WorkerCaughtUp() const {
    return m_worker->CaughtUp();
}

bool TcbDSMixerChannel::DeviceBehindClock() const {
    return m_mixer.DeviceBehindClock();
}

}  // namespace kavro
