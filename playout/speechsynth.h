#pragma once
// Speech synthesis on libespeak-ng, streamed into mixer voices. The library keeps one global
// state, so one worker thread serves every channel: it synthesises one piece of text (a clause)
// at a time for the job whose voice has the least sound queued, and keeps each job's voice
// filled from the samples made so far. A long text thus starts to sound after its first clause,
// and two channels speaking at once both stay fed.
//
// Thread rules: TSpeechSynth is created, called and destroyed on the main thread; its worker
// alone calls the library. A job is shared: the main thread creates, starts and cancels it and
// reads its progress; the worker writes its samples and word marks; the device's audio callback
// reads its voice's ring (lock-free, see TChannelVoice).

#include "audio/mixbus.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct soxr;

namespace kavro {

struct TSpeechVoiceInfo {
    QString description;  // what the remarks cell and the voice list name
    QString identifier;   // what the library selects it by
};

// One text spoken on one channel, from a character position to its end.
class TSpeechJob {
public:
    // text: the whole text; from: 0-based index of the first character spoken.
    TSpeechJob(QString text, qsizetype from, QString voiceIdentifier, int wordsPerMinute,
               int sampleRate, int deviceRate);
    ~TSpeechJob();
    TSpeechJob(const TSpeechJob&) = delete;
    TSpeechJob& operator=(const TSpeechJob&) = delete;

    // The mixer voice that plays the job.
    TChannelVoice& voice() { return *m_voice; }

    // ---- Main thread ----
    // 0-based index of the first character of the word heard last (the start position until a
    // word has been heard), and that word's length.
    qsizetype reachedPosition(int* length = nullptr) const;
    // Everything was synthesised and has been played.
    bool finished() const;
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    QString failure() const;
    // For the mixer's caught-up check on a stepped clock: the voice holds enough to play on, or
    // there is nothing more to come.
    bool caughtUp() const;
    // Samples the audio callback has taken from the voice.
    std::uint64_t samplesPlayed() const;
    std::uint64_t samplesSynthesised() const { return m_synthesised.load(); }

    const QString& text() const { return m_text; }
    qsizetype from() const { return m_from; }

private:
    friend class TSpeechSynth;
    struct WordMark {
        std::uint64_t byteTotal;  // where the word starts in the voice's byte stream
        qsizetype position;
        int length;
    };
    // Worker: moves made samples into the ring as far as it has room.
    void pump();
    // Worker: samples of the synthesiser, converted to the device's rate.
    void addSamples(const std::int16_t* samples, std::size_t count);
    // Worker: after the last piece, what the converter still holds.
    void flushSamples();
    bool needsPiece() const;

    const QString m_text;
    const qsizetype m_from;
    const QString m_voiceIdentifier;
    const int m_wpm;
    const int m_sampleRate;
    std::unique_ptr<TChannelVoice> m_voice;

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_drained{false};  // all synthesised and moved into the ring
    std::atomic<bool> m_started{false};  // the voice was set playing (by the worker)
    std::atomic<std::uint64_t> m_synthesised{0};

    mutable std::mutex m_mutex;  // worker and main thread, never the audio callback
    std::vector<WordMark> m_marks;
    QString m_failure;

    // Worker only.
    qsizetype m_next;
    std::vector<std::int16_t> m_pending;
    std::size_t m_pendingPos = 0;
    std::uint64_t m_written = 0;  // bytes published to the ring
    int m_outRate = 0;
    soxr* m_resampler = nullptr;
};

class TSpeechSynth {
public:
    TSpeechSynth();
    ~TSpeechSynth();
    TSpeechSynth(const TSpeechSynth&) = delete;
    TSpeechSynth& operator=(const TSpeechSynth&) = delete;

    // False when the library could not start (then there are no voices either).
    bool available() const { return m_sampleRate > 0; }
    QString error() const { return m_error; }
    // Mandarin first, so that the default voice of a Chinese station is one that can read it.
    const QList<TSpeechVoiceInfo>& voices() const { return m_voices; }
    // The voice described so, else the voice at defaultIndex when valid, else the first; -1
    // without voices.
    int voiceIndex(const QString& description, int defaultIndex = 0) const;
    int sampleRate() const { return m_sampleRate; }

    std::shared_ptr<TSpeechJob> createJob(const QString& text, qsizetype from,
                                          const QString& voiceIdentifier, int wordsPerMinute,
                                          int deviceRate) const;
    // The worker starts synthesising the job.
    void start(const std::shared_ptr<TSpeechJob>& job);
    // The worker drops the job at its next sample; what it made is not played further once the
    // caller has taken the voice off the mixer.
    void cancel(const std::shared_ptr<TSpeechJob>& job);

    // Synthesises text whole (not played) and returns its length in ms of sound; -1 on failure.
    // Waits for the worker.
    qint64 spokenMs(const QString& text, const QString& voiceIdentifier, int wordsPerMinute);

private:
    struct Sink;
    static int onSynth(short* samples, int count, void* events);
    void run();
    bool synthPiece(TSpeechJob& job);
    bool select(const QString& identifier, int wpm);

    QString m_error;
    QList<TSpeechVoiceInfo> m_voices;
    int m_sampleRate = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<TSpeechJob>> m_jobs;  // under m_mutex
    std::deque<std::function<void()>> m_calls;        // under m_mutex
    bool m_stop = false;                              // under m_mutex
    QString m_selectedVoice;                          // worker only
    int m_selectedWpm = -1;                           // worker only
    std::thread m_thread;
};

// The reading-speed test: GBK bytes of the measuring sentence per second of its sound with that
// voice and rate (-10..10), as the editor turns a text into a length; 0 when it cannot speak.
double MeasureReadingRate(TSpeechSynth& synth, const QString& voiceIdentifier, int rate);

}  // namespace kavro
