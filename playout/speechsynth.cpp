#include "playout/speechsynth.h"

#include "playout/speechtext.h"

#include "audio/audioerrors.h"

#include <espeak-ng/speak_lib.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

namespace kavro {

namespace {
// The ring of a speech voice, and what it must hold before a stepped clock may move on.
constexpr int kRingMs = 4000;
constexpr int kLookaheadMs = 1000;
constexpr int kPrefillMs = 50;
// The library's global state takes one user at a time.
std::atomic<int> g_instances{0};
}  // namespace

// Where the samples of one synthesis call go: a job, or a plain buffer when only the length is
// wanted.
struct TSpeechSynth::Sink {
    TSpeechJob* job = nullptr;
    std::vector<std::int16_t>* buffer = nullptr;
    qsizetype pieceStart = 0;     // index in the job's text of the piece's first character
    std::uint64_t pieceBase = 0;  // samples of the job before this piece
    std::uint64_t samples = 0;    // samples of this call
};

TSpeechJob::TSpeechJob(QString text, qsizetype from, QString voiceIdentifier, int wpm,
                       int sampleRate, int deviceRate)
    : m_text(std::move(text)),
      m_from(std::clamp<qsizetype>(from, 0, std::numeric_limits<qsizetype>::max())),
      m_voiceIdentifier(std::move(voiceIdentifier)),
      m_wpm(wpm),
      m_sampleRate(sampleRate),
      m_next(m_from) {
    // The voice plays at the device's rate, converted here on the worker: the converter of a
    // mixer voice takes its input in blocks of a third of a second, which would hold the first
    // words back and put gaps into a ring that is still being filled.
    m_outRate = deviceRate > 0 ? deviceRate : std::max(sampleRate, 1);
    const TWaveFormat f = PcmFormat(std::uint32_t(m_outRate), 1, 16);
    const std::uint32_t ring = std::uint32_t(m_outRate) * 2 * kRingMs / 1000;
    m_voice = std::make_unique<TChannelVoice>(f, ring, m_outRate);
    if (m_outRate != sampleRate && sampleRate > 0) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t err = nullptr;
        m_resampler = soxr_create(double(sampleRate), double(m_outRate), 1, &err, &io, &q, nullptr);
        if (err) {
            soxr_delete(m_resampler);
            m_resampler = nullptr;
            throw EAbort(QStringLiteral("cannot create the speech rate converter: %1")
                             .arg(QString::fromUtf8(err)));
        }
    }
    if (m_from >= m_text.size())
        m_drained.store(true);
}

TSpeechJob::~TSpeechJob() {
    if (m_resampler)
        soxr_delete(m_resampler);
}

void TSpeechJob::addSamples(const std::int16_t* samples, std::size_t count) {
    if (!m_resampler) {
        m_pending.insert(m_pending.end(), samples, samples + count);
        return;
    }
    const std::size_t room =
        std::size_t(double(count) * m_outRate / std::max(m_sampleRate, 1)) + 256;
    const std::size_t at = m_pending.size();
    m_pending.resize(at + room);
    std::size_t used = 0, made = 0;
    soxr_process(m_resampler, samples, count, &used, m_pending.data() + at, room, &made);
    m_pending.resize(at + made);
}

void TSpeechJob::flushSamples() {
    if (!m_resampler)
        return;
    for (;;) {
        const std::size_t at = m_pending.size();
        m_pending.resize(at + 4096);
        std::size_t made = 0;
        soxr_process(m_resampler, nullptr, 0, nullptr, m_pending.data() + at, 4096, &made);
        m_pending.resize(at + made);
        if (made == 0)
            break;
    }
}

qsizetype TSpeechJob::reachedPosition(int* length) const {
    const std::uint64_t played = m_voice->readTotal();
    std::lock_guard g(m_mutex);
    auto it = std::upper_bound(m_marks.begin(), m_marks.end(), played,
                               [](std::uint64_t p, const WordMark& m) { return p < m.byteTotal; });
    if (it == m_marks.begin()) {
        if (length)
            *length = 0;
        return m_from;
    }
    --it;
    if (length)
        *length = it->length;
    return it->position;
}

bool TSpeechJob::finished() const {
    return m_drained.load(std::memory_order_acquire) &&
           m_voice->readTotal() >= m_voice->writeTotal();
}

QString TSpeechJob::failure() const {
    std::lock_guard g(m_mutex);
    return m_failure;
}

bool TSpeechJob::caughtUp() const {
    if (m_cancelled.load(std::memory_order_acquire) || m_drained.load(std::memory_order_acquire))
        return true;
    const std::uint64_t queued = m_voice->writeTotal() - m_voice->readTotal();
    const std::uint64_t want = std::uint64_t(m_outRate) * 2 * kLookaheadMs / 1000;
    return m_started.load(std::memory_order_acquire) && queued >= want;
}

std::uint64_t TSpeechJob::samplesPlayed() const {
    return m_voice->readTotal() / 2;
}

void TSpeechJob::pump() {
    const std::uint32_t size = m_voice->size();
    const std::uint64_t room = size - (m_written - m_voice->readTotal());
    std::uint64_t bytes =
        std::min<std::uint64_t>(room, std::uint64_t(m_pending.size() - m_pendingPos) * 2);
    bytes &= ~std::uint64_t(1);
    std::uint8_t* ring = m_voice->data();
    const auto* src = reinterpret_cast<const std::uint8_t*>(m_pending.data() + m_pendingPos);
    std::uint64_t done = 0;
    while (done < bytes) {
        const std::uint32_t pos = std::uint32_t((m_written + done) % size);
        const std::uint64_t run = std::min<std::uint64_t>(bytes - done, size - pos);
        std::memcpy(ring + pos, src + done, run);
        done += run;
    }
    m_written += bytes;
    m_pendingPos += std::size_t(bytes / 2);
    m_voice->publishWrite(m_written);
    const bool allMade = m_next >= m_text.size() || m_failed.load();
    if (m_pendingPos == m_pending.size()) {
        m_pending.clear();
        m_pendingPos = 0;
    }
    // The voice sounds once it holds a little, so that its first periods are not counted as
    // underruns while the first clause is being made.
    const std::uint64_t prefill = std::uint64_t(m_outRate) * 2 * kPrefillMs / 1000;
    if (!m_started.load(std::memory_order_relaxed) &&
        (m_written >= prefill || (allMade && m_pending.empty())) && !m_cancelled.load()) {
        m_voice->setPlaying(true);
        m_started.store(true, std::memory_order_release);
    }
    if (allMade && m_pending.empty())
        m_drained.store(true, std::memory_order_release);
}

bool TSpeechJob::needsPiece() const {
    return !m_cancelled.load() && !m_failed.load() && m_next < m_text.size() &&
           m_pendingPos >= m_pending.size();
}

// ---------------------------------------------------------------------------------------------

TSpeechSynth::TSpeechSynth() {
    if (g_instances.fetch_add(1) != 0) {
        m_error = QStringLiteral("speech synthesis is already in use in this program");
        return;
    }
    // Once per process, and never terminated: espeak_Terminate waits on threads that the
    // synchronous mode never starts and hangs.
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, 0);
    if (rate <= 0) {
        m_error = QStringLiteral("espeak-ng could not start (no voice data?)");
        return;
    }
    espeak_SetSynthCallback(reinterpret_cast<t_espeak_callback*>(&TSpeechSynth::onSynth));
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        const QString lang = (*v)->languages ? QString::fromUtf8((*v)->languages + 1) : QString();
        const TSpeechVoiceInfo info{QString::fromUtf8((*v)->name),
                                    QString::fromUtf8((*v)->identifier)};
        if (lang == QStringLiteral("cmn"))
            m_voices.prepend(info);
        else
            m_voices.append(info);
    }
    if (m_voices.isEmpty()) {
        m_error = QStringLiteral("espeak-ng has no voices installed");
        return;
    }
    m_sampleRate = rate;
    m_thread = std::thread([this] { run(); });
}

TSpeechSynth::~TSpeechSynth() {
    if (m_thread.joinable()) {
        {
            std::lock_guard g(m_mutex);
            m_stop = true;
            for (auto& j : m_jobs)
                j->m_cancelled.store(true);
        }
        m_wake.notify_all();
        m_thread.join();
    }
    g_instances.fetch_sub(1);
}

int TSpeechSynth::voiceIndex(const QString& description, int defaultIndex) const {
    if (m_voices.isEmpty())
        return -1;
    const QString want = description.trimmed();
    if (!want.isEmpty())
        for (int i = 0; i < m_voices.size(); ++i)
            if (m_voices[i].description == want)
                return i;
    return defaultIndex >= 0 && defaultIndex < m_voices.size() ? defaultIndex : 0;
}

std::shared_ptr<TSpeechJob> TSpeechSynth::createJob(const QString& text, qsizetype from,
                                                    const QString& voiceIdentifier,
                                                    int wordsPerMinute, int deviceRate) const {
    return std::make_shared<TSpeechJob>(text, from, voiceIdentifier, wordsPerMinute, m_sampleRate,
                                        deviceRate);
}

void TSpeechSynth::start(const std::shared_ptr<TSpeechJob>& job) {
    if (!available()) {
        std::lock_guard g(job->m_mutex);
        job->m_failure = m_error;
        job->m_failed.store(true);
        job->m_drained.store(true);
        return;
    }
    {
        std::lock_guard g(m_mutex);
        m_jobs.push_back(job);
    }
    m_wake.notify_all();
}

void TSpeechSynth::cancel(const std::shared_ptr<TSpeechJob>& job) {
    job->m_cancelled.store(true, std::memory_order_release);
    m_wake.notify_all();
}

qint64 TSpeechSynth::spokenMs(const QString& text, const QString& voiceIdentifier, int wpm) {
    if (!available())
        return -1;
    auto done = std::make_shared<std::promise<qint64>>();
    std::future<qint64> result = done->get_future();
    {
        std::lock_guard g(m_mutex);
        m_calls.push_back([this, text, voiceIdentifier, wpm, done] {
            std::vector<std::int16_t> buffer;
            Sink sink;
            sink.buffer = &buffer;
            const std::wstring w = text.toStdWString();
            if (!select(voiceIdentifier, wpm) ||
                espeak_Synth(w.c_str(), (w.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                             espeakCHARS_WCHAR, nullptr, &sink) != EE_OK) {
                done->set_value(-1);
                return;
            }
            done->set_value(qint64(sink.samples * 1000 / std::uint64_t(m_sampleRate)));
        });
    }
    m_wake.notify_all();
    return result.get();
}

int TSpeechSynth::onSynth(short* samples, int count, void* eventsPtr) {
    auto* events = static_cast<espeak_EVENT*>(eventsPtr);
    auto* sink = static_cast<Sink*>(events->user_data);
    if (!sink)
        return 0;
    if (sink->buffer) {
        if (samples && count > 0)
            sink->buffer->insert(sink->buffer->end(), samples, samples + count);
        sink->samples += std::uint64_t(std::max(count, 0));
        return 0;
    }
    TSpeechJob& job = *sink->job;
    if (job.m_cancelled.load(std::memory_order_acquire))
        return 1;  // abandon the rest of the piece
    {
        std::lock_guard g(job.m_mutex);
        for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
            if (e->type != espeakEVENT_WORD)
                continue;
            // Positions are 1-based characters of the piece (it is given as wide characters,
            // so a position never falls inside a character).
            const std::uint64_t synthSample =
                sink->pieceBase + std::uint64_t(std::max(e->sample, 0));
            const std::uint64_t at =
                synthSample * std::uint64_t(job.m_outRate) / std::uint64_t(job.m_sampleRate) * 2;
            job.m_marks.push_back(
                {at, sink->pieceStart + std::max(e->text_position, 1) - 1, e->length});
        }
    }
    if (samples && count > 0) {
        job.addSamples(samples, std::size_t(count));
        sink->samples += std::uint64_t(count);
        job.m_synthesised.fetch_add(std::uint64_t(count));
    }
    // Other jobs keep playing while a long piece is made.
    job.pump();
    return 0;
}

bool TSpeechSynth::select(const QString& identifier, int wpm) {
    if (identifier != m_selectedVoice) {
        if (espeak_SetVoiceByName(identifier.toUtf8().constData()) != EE_OK)
            return false;
        m_selectedVoice = identifier;
        m_selectedWpm = -1;
    }
    if (wpm != m_selectedWpm) {
        if (espeak_SetParameter(espeakRATE, wpm, 0) != EE_OK)
            return false;
        m_selectedWpm = wpm;
    }
    return true;
}

bool TSpeechSynth::synthPiece(TSpeechJob& job) {
    const qsizetype start = job.m_next;
    const qsizetype end = SpeechPieceEnd(job.m_text, start);
    const std::wstring piece = job.m_text.mid(start, end - start).toStdWString();
    Sink sink;
    sink.job = &job;
    sink.pieceStart = start;
    sink.pieceBase = job.m_synthesised.load();
    if (!select(job.m_voiceIdentifier, job.m_wpm))
        return false;
    // Positions count UTF-32 characters: a character outside the BMP is one there and two in
    // the text; the piece is mapped back by adding its start, which is exact for BMP texts.
    const espeak_ERROR r = espeak_Synth(piece.c_str(), (piece.size() + 1) * sizeof(wchar_t), 0,
                                        POS_CHARACTER, 0, espeakCHARS_WCHAR, nullptr, &sink);
    // Only now: while the piece is being made, the job must not look as if it had all its
    // sound (its ring is pumped from inside the synthesis).
    job.m_next = end;
    if (job.m_next >= job.m_text.size() || r != EE_OK)
        job.flushSamples();
    return r == EE_OK;
}

void TSpeechSynth::run() {
    std::vector<std::shared_ptr<TSpeechJob>> jobs;
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock lk(m_mutex);
            if (m_stop)
                return;
            m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                        [](const auto& j) {
                                            return j->m_cancelled.load() || j->m_drained.load();
                                        }),
                         m_jobs.end());
            jobs = m_jobs;
            if (!m_calls.empty()) {
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
        }
        if (call) {
            call();
            continue;
        }
        TSpeechJob* neediest = nullptr;
        std::uint64_t least = UINT64_MAX;
        for (const auto& j : jobs) {
            j->pump();
            if (!j->needsPiece())
                continue;
            const std::uint64_t queued = j->m_written - j->m_voice->readTotal();
            if (queued < least) {
                least = queued;
                neediest = j.get();
            }
        }
        if (neediest) {
            if (!synthPiece(*neediest) && !neediest->m_cancelled.load()) {
                std::lock_guard g(neediest->m_mutex);
                neediest->m_failure = QStringLiteral("espeak-ng failed to speak with voice ") +
                                      neediest->m_voiceIdentifier;
                neediest->m_failed.store(true, std::memory_order_release);
            }
            neediest->pump();
            continue;
        }
        jobs.clear();
        // Nothing to make: wait until a ring has room again (the callback frees it as it
        // plays, without telling anyone), a job arrives or a call is made.
        std::unique_lock lk(m_mutex);
        m_wake.wait_for(lk, std::chrono::milliseconds(5));
    }
}

double MeasureReadingRate(TSpeechSynth& synth, const QString& voiceIdentifier, int rate) {
    const QString sentence = ReadingSpeedSentence();
    return ReadingRate(GbkBytes(sentence),
                       synth.spokenMs(sentence, voiceIdentifier, WordsPerMinute(rate)));
}

}  // namespace kavro
