#pragma once
// The playback engine: TcbDSMixer stands for one output device and mixes its players;
// TcbDSMixerChannel (a player) plays one audio file at a time through a 4-second ring that its
// own worker thread keeps filled from a TcbAudioFileReader, and reports the end of the file and
// of a volume fade.
//
// Units: positions, lengths and durations in milliseconds; Volume and Pan in hundredths of a dB
// (Volume 0 = unattenuated, -10000 = silent; Pan -10000 full left .. 10000 full right); rates in
// Hz; stream times inside the engine in 100-ns units.
//
// Thread rules:
// - Mixers and players are created, called and destroyed on the main thread (the thread that
//   owns them as QObjects). OnPlayEnd, OnFadeEnd and OnBufferLost are delivered there as queued
//   signals, after the worker has released the player's lock.
// - Each player has one worker thread (TcbUpdateChannelThread) that wakes every 40 ms of clock
//   time while the player plays (counted from the clock time of Play, not from when the thread
//   got going), refills the ring, steps fades and detects the end. On a stepped clock a step
//   waits until a virtual device has taken its period due at the same instant. A player's
//   operations and its worker step are serialised by the player's re-entrant channel lock. An
//   operation that cannot take it within 250 ms is not carried out and throws EPlayerBusy; the
//   reading ones (Position, Underruns, FileName, LastError) never wait long and give their last
//   known value instead. A file or stream is opened before the lock is taken, and a network
//   stream that holds the lock in a stalled read is interrupted by OpenFile, CloseFile and the
//   player's destruction, which discard it anyway.
// - OnVolumeChange is emitted on the thread that wrote Volume (the worker during fades), so a
//   main-thread receiver gets it queued.
// - The device's audio callback only mixes the rings (see mixbus.h); it never waits on a player.

#include "audio/audiofilereader.h"
#include "audio/mixbus.h"
#include "audio/outputdevice.h"

#include <QList>
#include <QObject>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kavro {

class Clock;
class TAudioInputPlayer;
class TcbDSMixerChannel;
class TcbUpdateChannelThread;

enum TacahBitsPerSample { bs8Bit, bs16Bit };
enum TacahLevel { lNormal, lPriority, lExclusive };
enum TChannelState : std::uint8_t { csStopped = 0, csPlaying = 1, csPaused = 2 };

// Queued audio handed to a level or waveform display: up to two regions of the staging copy.
struct TPlayingData {
    const std::uint8_t* data1 = nullptr;
    std::uint32_t length1 = 0;
    const std::uint8_t* data2 = nullptr;
    std::uint32_t length2 = 0;
};

// Maps ranges of the playback ring to the stream times of the audio written there, so that the
// position reported is the position heard. A fixed ring of 150 slots, written in turn.
class TPositionTimes {
public:
    static constexpr int kSlots = 150;
    void Clear();
    void Record(std::uint32_t start, std::uint32_t end, std::int64_t startTime,
                std::int64_t endTime);
    // Stream time of the byte at ring offset p, searching from the newest slot backwards;
    // nullopt when no slot holds it.
    std::optional<std::int64_t> TimeAt(std::uint32_t p) const;

private:
    int m_next = 0;
    std::uint32_t m_start[kSlots] = {};
    std::uint32_t m_end[kSlots] = {};
    std::int64_t m_startTime[kSlots] = {};
    std::int64_t m_endTime[kSlots] = {};
};

class TcbDSMixer : public QObject {
    Q_OBJECT
public:
    // The list and the clock must outlive the mixer. The device is not touched until a player
    // first plays (or Open()).
    TcbDSMixer(const TAudioDeviceList& devices, Clock& clock, QObject* parent = nullptr);
    // Closes the device and destroys every player still on this mixer.
    ~TcbDSMixer() override;

    int DeviceCount() const { return m_devices.Count(); }
    QString DeviceName(int index) const { return m_devices.Name(index); }
    int DeviceIndex() const;
    // Out-of-range values are ignored; a new value takes effect at the next open.
    void SetDeviceIndex(int index);
    int Frequency() const;
    void SetFrequency(int hz);  // clamped to 100..100000; used at the next open
    bool Stereo() const;
    void SetStereo(bool stereo);
    TacahBitsPerSample BitsPerSample() const;
    void SetBitsPerSample(TacahBitsPerSample bits);
    // Kept for the settings that store them; they change nothing on Linux devices.
    TacahLevel Level() const;
    void SetLevel(TacahLevel level);
    int SpeakerConfig() const;
    void SetSpeakerConfig(int config);
    bool Active() const;
    void SetActive(bool active);  // an inactive mixer does not open its device

    // Opens the device now (nothing if already open). Throws EAbort when it cannot be opened.
    void Open();
    // Stops every player silently (no OnPlayEnd) and releases their rings, then closes the
    // device. Files stay open; the next Play reopens the device and starts from the range start.
    void Close();
    bool IsOpen() const;

    QList<TcbDSMixerChannel*> Channels() const;
    // Underruns of every player on this mixer since it was created.
    std::uint64_t Underruns() const;
    // The open device (nullptr while closed or lost); for its counters and timing log.
    const TOutputDevice* Device() const;
    // For virtual devices on a stepped clock: waits (real time, at most timeoutMs) until the
    // device has consumed every period and each playing player's worker has run every step due
    // at the clock's present time (what the steps posted is queued by then). Main thread; does
    // not take the mixer's mutex; returns false on timeout.
    bool WaitCaughtUp(int timeoutMs = 5000) const;
    // A clock-paced (virtual) device has a period due at or before the clock's present time
    // that it has not taken yet. Any thread.
    bool DeviceBehindClock() const;
    // Test hook: makes the open virtual device fail as an unplugged card would. With
    // comesBackAs, a virtual device accepts only that format when it is opened again, as a card
    // that returns at another rate or as mono.
    void InjectDeviceFailure(const std::optional<TDeviceFormat>& comesBackAs = std::nullopt);

    Clock& clock() const { return m_clock; }

    // A voice fed by something other than a player (the speech synthesis) joins this device's
    // mix: the device is opened (EAbort when it cannot be) and the voice mixed from now on, at
    // its own gain. caughtUp, when given, tells WaitCaughtUp whether the feeder has done all it
    // owes at the clock's present time. Main thread; both must stay valid until RemoveVoice,
    // which returns once no render pass uses the voice.
    void AddVoice(TChannelVoice* voice, std::function<bool()> caughtUp = {});
    void RemoveVoice(TChannelVoice* voice);
    // The rate the open device runs at (the rate a voice must be built for).
    int DeviceRate() const { return m_bus.rate(); }
    // The newest frames the device played, for the level displays.
    const TLevelTap& LevelTap() const { return m_bus.tap(); }

signals:
    void DeviceLost();
    void DeviceRestored();

private:
    friend class TcbDSMixerChannel;
    friend class TAudioInputPlayer;  // its relay voice joins the bus
    // Any thread, from a player holding its lock: opens the device if it is closed or lost.
    void EnsureOpen();
    // Worker steps: notices a failed device, closes it, tells the players, and tries to reopen
    // it about once a second. Never blocks on the mixer's mutex.
    void ServiceDevice(qint64 nowMs);
    void openLocked();
    void addChannel(TcbDSMixerChannel* channel);
    void removeChannel(TcbDSMixerChannel* channel);
    TMixBus& bus() { return m_bus; }

    const TAudioDeviceList m_devices;
    Clock& m_clock;
    // Guards the device object and the settings below, and the player list. Never taken by the
    // audio callback; taken inside a player's lock, never the other way round.
    mutable std::mutex m_mutex;
    TMixBus m_bus{44100, 2};
    std::unique_ptr<TOutputDevice> m_device;
    bool m_lost = false;
    qint64 m_lastRetryMs = 0;
    std::optional<TDeviceFormat> m_injectedFormat;
    int m_deviceIndex = 0;
    int m_frequency = 44100;
    bool m_stereo = true;
    TacahBitsPerSample m_bits = bs16Bit;
    TacahLevel m_level = lPriority;
    int m_speakerConfig = 4;
    bool m_active = true;
    QList<TcbDSMixerChannel*> m_channels;
    // Fed voices and their caught-up checks; main thread only.
    QList<QPair<TChannelVoice*, std::function<bool()>>> m_fedVoices;
};

class TcbDSMixerChannel : public QObject {
    Q_OBJECT
public:
    // Creates the player on the mixer, which owns it from now on. Main thread.
    explicit TcbDSMixerChannel(TcbDSMixer& mixer);
    ~TcbDSMixerChannel() override;

    // Closes what is open and opens the file or stream address; an empty name only closes.
    // Resets Volume, Pan, PlaybackRate, Loop, StartPos and EndPos. Throws EAudioReadError from
    // the decoder, or EAudioError "Audio file is empty.", "Invalid number of channels.",
    // "Invalid number of bits per sample.". Every locked operation throws EPlayerBusy when the
    // player's lock cannot be taken within 250 ms.
    void OpenFile(const QString& fileName);
    void CloseFile();
    // Network timeouts for the next OpenFile of a stream address.
    void SetReaderOptions(const TAudioReaderOptions& options) { m_readerOptions = options; }

    // Play from the position (or continue after Pause). Throws EAudioError "No file opened",
    // EAbort when the device cannot be opened, EAudioReadError from the first fill.
    void Play();
    // As Play, but the first sample is heard at monotonic clock time atUs (µs), to the sample
    // on a clock-paced device, even in the middle of a period; at once when that moment is no
    // longer ahead of the device or the device keeps no timeline. Meanwhile the player counts
    // as playing.
    void PlayAt(std::int64_t atUs);
    void Pause();
    // Stops and rewinds to the start of the playable range. No OnPlayEnd.
    void Stop();
    // Glides Volume to target (-10000..0) over durationMs (0..60000) while playing; OnFadeEnd
    // follows. Out-of-range arguments throw EAbort. Pause and Stop cancel it without OnFadeEnd.
    void FadeTo(int durationMs, int target);

    // Milliseconds of the stream being heard; writing it stops the player and moves there.
    int Position();
    void SetPosition(int ms);
    int StartPos() const { return m_startPos.load(); }
    void SetStartPos(int ms);
    int EndPos() const { return m_endPos.load(); }
    void SetEndPos(int ms);  // 0: up to the end of the file
    int Length() const { return m_length.load(); }

    int Volume() const { return m_volume.load(); }
    void SetVolume(int volume);
    int Pan() const { return m_pan.load(); }
    void SetPan(int pan);
    // Hundredths of a dB added to Volume for this file (loudness normalisation), -2400..2400;
    // may lift the file above full scale. OpenFile resets it to 0. Volume -10000 stays silent.
    int GainTrim() const { return m_gainTrim.load(); }
    void SetGainTrim(int cb);
    // Hz taken from the file per second of output; a new ring plays at the file's own rate until
    // this is written. 0 means the file's own rate.
    int PlaybackRate() const { return m_playbackRate.load(); }
    void SetPlaybackRate(int hz);
    bool Loop() const { return m_loop.load(); }
    void SetLoop(bool loop) { m_loop.store(loop); }  // no lock: read by the next refill

    QString FileName() const;
    std::uint32_t SampleRate() const { return m_format.nSamplesPerSec; }
    std::uint32_t Channels() const { return m_format.nChannels; }
    std::uint32_t BitsPerSample() const { return m_format.wBitsPerSample; }
    std::uint32_t BlockAlign() const { return m_format.nBlockAlign; }
    TChannelState State() const { return TChannelState(m_state.load()); }
    bool Fading() const { return m_fading.load(); }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    TcbDSMixer& Mixer() const { return m_mixer; }

    // The queued audio from offset bytes after the play cursor, at most count bytes, as up to
    // two regions of the staging copy; they stay unchanged until UnlockPlayingData. Returns
    // false (and empty regions) when nothing is queued.
    bool LockPlayingData(std::uint32_t offset, std::uint32_t count, TPlayingData* data);
    void UnlockPlayingData();

    // What was heard of the file since OpenFile, from the device's own account of the frames
    // it took: the monotonic clock time (µs) at which its first sample reached the device
    // (nullopt while nothing was heard), and the milliseconds of the file heard, counted up to
    // the end of its data, over every play since OpenFile.
    std::optional<std::int64_t> FirstHeardUs();
    int HeardMs();

    // Periods in which the device found this player's ring short (silence was played instead).
    std::uint64_t Underruns();
    // The text of the last failure inside a worker step (the player was stopped).
    QString LastError() const;
    // Test hook: takes the player's lock on the calling thread, as a stalled worker step would.
    std::unique_lock<std::recursive_timed_mutex> HoldLockForTest() {
        return std::unique_lock<std::recursive_timed_mutex>(m_lock);
    }
    // Durations of the worker steps (µs), for the benchmarks.
    const TDurationLog& StepTimes() const;
    // True when the worker has run every step due at the clock's present time.
    bool WorkerCaughtUp() const;
    // The mixer's clock-paced device still owes a period due by now (see TMixBus).
    bool DeviceBehindClock() const;

    static constexpr int kBufferLengthMs = 4000;

signals:
    void OnPlayEnd(kavro::TcbDSMixerChannel* channel);
    void OnFadeEnd(kavro::TcbDSMixerChannel* channel);
    void OnBufferLost(kavro::TcbDSMixerChannel* channel);
    void OnVolumeChange(kavro::TcbDSMixerChannel* channel);

private:
    friend class TcbUpdateChannelThread;
    friend class TcbDSMixer;
    using Lock = std::unique_lock<std::recursive_timed_mutex>;
    [[noreturn]] void throwBusy(const char* operation) const;
    // Throws EPlayerBusy when the lock is not free within 250 ms.
    Lock lockFor250ms(const char* operation);
    // For OpenFile and CloseFile, which drop the reader: as lockFor250ms, but a network read that
    // holds the lock is interrupted first, without an end event.
    Lock lockToDiscardReader(const char* operation);
    // For reading operations: waits only briefly; the lock may be unowned on return.
    Lock lockBriefly();

    // All below run with the channel lock held.
    void Update();  // the worker step
    void WorkerFailed(const QString& what);
    void Refill();
    void CreateBuffer();
    // Sets the voice up for the rate of the device as it is now (it may have come back at
    // another one).
    void FollowDeviceFormat();
    void ReleaseBuffer();
    void StopLocked();
    void FillFromFile(std::uint64_t total, std::uint32_t count);
    void WriteSilence(std::uint64_t total, std::uint32_t count);
    void ResetFileSettings();
    void SetFileName(const QString& name);
    void ApplyVolumePan();
    void SetVolumeLocked(int volume);
    void ReleaseForClose();
    void PostBufferLost();
    void PlayLocked(std::int64_t startFrame);
    // Keeps what the voice heard before its cursors are reset or it is released.
    void NoteHeard();
    void BankHeard();
    double HeardMsNow() const;
    std::uint8_t SilenceByte() const { return m_format.wBitsPerSample == 8 ? 0x80 : 0; }

    TcbDSMixer& m_mixer;
    Clock& m_clock;
    std::recursive_timed_mutex m_lock;
    std::unique_ptr<TcbAudioFileReader> m_reader;
    std::unique_ptr<TChannelVoice> m_voice;  // the playback buffer
    std::vector<std::uint8_t> m_staging;     // the same bytes as the ring, for analysis
    TPositionTimes m_positions;
    TWaveFormat m_format;
    // m_fileName and m_lastError change under the channel lock and m_textMutex; readers outside
    // the lock take only m_textMutex, which is never held across anything slow.
    mutable std::mutex m_textMutex;
    QString m_fileName;
    TAudioReaderOptions m_readerOptions;

    std::uint32_t m_bufferSize = 0;
    std::uint32_t m_endThreshold = 0;
    std::uint32_t m_refillChunk = 0;
    int m_interval = kBufferLengthMs / 100;
    qint64 m_lastRefillTick = 0;
    bool m_prefilled = false;
    std::atomic<bool> m_analysis{false};
    bool m_endReached = false;
    // Byte total (see TChannelVoice) at which the file's data ends; -1 while not known.
    std::int64_t m_endTotal = -1;
    qint64 m_fadeStartTick = 0;
    qint64 m_fadeEndTick = 0;
    int m_fadeStartVolume = 0;
    int m_fadeTarget = 0;
    std::uint64_t m_underrunsReleased = 0;
    static constexpr std::int64_t kNotHeard = INT64_MIN;
    std::atomic<std::int64_t> m_firstHeardUs{kNotHeard};
    double m_heardMsBanked = 0;
    std::atomic<int> m_lastHeardMs{0};
    QString m_lastError;
    int m_tag = 0;

    std::atomic<std::uint8_t> m_state{csStopped};
    std::atomic<bool> m_fading{false};
    std::atomic<bool> m_loop{false};
    std::atomic<int> m_volume{0};
    std::atomic<int> m_pan{0};
    std::atomic<int> m_gainTrim{0};
    std::atomic<int> m_playbackRate{44100};
    std::atomic<int> m_length{0};
    std::atomic<int> m_startPos{0};
    std::atomic<int> m_endPos{0};
    // Last values of the reading operations, given when the lock is busy.
    std::atomic<int> m_lastPosition{0};
    std::atomic<std::uint64_t> m_lastUnderruns{0};
    // Set while OpenFile or CloseFile interrupts a stalled read: the step that fails by it ends
    // quietly, since the reader is being dropped and no end of play is due.
    std::atomic<bool> m_discarding{false};

    std::unique_ptr<TcbUpdateChannelThread> m_worker;
};

}  // namespace kavro
