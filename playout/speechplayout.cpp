/*
 * Plays one speech job per channel. Prepare reads the text file and the row's settings into the
 * channel's slot. Start creates a synthesis job from a 1-based position and attaches its voice to
 * the channel's mixer. A clock timer polls every 40 ms, emits the word being heard and detects the
 * end. release is shared by Stop, failed starts and the poll's end handling; onEnd runs after the
 * slot is freed, and the timer runs only while some slot has a job.
 */
#include "playout/speechplayout.h"

#include "playout/entryplayer.h"

#include <QFileInfo>

namespace kavro {

namespace {
// How often the word heard and the end are looked at: as the position display.
constexpr int kPollMs = 40;
}  // namespace

SpeechPlayout::SpeechPlayout(Clock& clock, TSpeechSynth& synth,
                             std::array<TChannel, kChannelCount>& channels, QObject* parent)
    : QObject(parent), m_clock(clock), m_synth(synth), m_channels(channels), m_poll(clock, this) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &ClockTimer::timeout, this, &SpeechPlayout::poll);
}

SpeechPlayout::~SpeechPlayout() {
    StopAll();
}

// Empty when no voice was chosen (-1) or the index lies outside the synthesizer's list.
QString SpeechPlayout::VoiceDescription(int n) const {
    const int v = slot(n).voice;
    return v >= 0 && v < m_synth.voices().size() ? m_synth.voices()[v].description : QString();
}

bool SpeechPlayout::Prepare(int n, int row, const QString& path) {
    if (n < 1 || n > kChannelCount)
        return false;
    Stop(n);
    Slot& s = slot(n);
    // Cleared before the checks, so a failed Prepare leaves the slot unstartable even though its
    // old text stays.
    s.loaded = false;
    if (!m_synth.available()) {
        logLine(ChannelText(n) + QStringLiteral("没有可用的语音,不能朗读:") + path +
                QStringLiteral(" (") + m_synth.error() + QStringLiteral(")"));
        return false;
    }
    QString text, error;
    if (!ReadSpeechText(path, &text, &error)) {
        logLine(ChannelText(n) + QStringLiteral("文本文件读取失败:") + path + QStringLiteral(": ") +
                error);
        return false;
    }
    const TChannel& c = m_channels[std::size_t(n - 1)];
    s.path = path;
    s.text = text;
    s.row = row;
    s.remarks = ParseSpeechRemarks(c.schedule.cell(kColRemark, row));
    // voiceIndex falls back to m_defaultVoice, then to 0, and gives -1 only when the synthesizer
    // has no voices.
    s.voice = m_synth.voiceIndex(s.remarks.voice, m_defaultVoice);
    s.pan = EntryPlayer::EntryPan(c.schedule.cell(kColMode, row).trimmed());
    s.loaded = true;
    emit textLoaded(n, text);
    return true;
}

bool SpeechPlayout::Start(int n, int position) {
    if (n < 1 || n > kChannelCount)
        return false;
    Slot& s = slot(n);
    TChannel& c = m_channels[std::size_t(n - 1)];
    if (!s.loaded || !c.mixer)
        return false;
    Stop(n);
    // Position is 1-based: 1 gives 0, 12 gives 11, and 0 or negative values give 0.
    const qsizetype from = std::max(position, 1) - 1;
    // These cases are only logged and the job is still started. A job whose start lies at or past
    // the end of its text marks itself drained, so the next poll ends it and calls onEnd, and the
    // schedule goes on.
    if (s.text.trimmed().isEmpty())
        logLine(ChannelText(n) + QStringLiteral("文本为空,朗读结束:") + s.path);
    else if (from >= s.text.size())
        logLine(ChannelText(n) + QStringLiteral("朗读位置超出文本(文本已修改?),朗读结束:") +
                s.path);
    try {
        c.mixer->Open();
        const TSpeechVoiceInfo& v = m_synth.voices()[s.voice];
        s.job = m_synth.createJob(s.text, from, v.identifier, WordsPerMinute(s.remarks.rate),
                                  c.mixer->DeviceRate());
        s.job->voice().setVolumePan(SpeechVolumeCentibels(s.remarks.volume), s.pan);
        // The mixer's callback holds only a weak pointer, so it never keeps a released job alive;
        // a vanished or caught-up job reports true.
        std::weak_ptr<TSpeechJob> weak = s.job;
        c.mixer->AddVoice(&s.job->voice(), [weak] {
            const auto j = weak.lock();
            return !j || j->caughtUp();
        });
        // The worker sets the voice playing once it holds enough to play on.
        s.mixer = c.mixer.get();
    } catch (const std::exception& e) {
        logLine(ChannelText(n) + QStringLiteral("朗读启动失败:") + s.path + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
        // s.mixer is set only after AddVoice returns, so release removes the voice only when it
        // was actually added.
        release(s);
        return false;
    }
    // Reset to -1 so that the first poll emits wordReached, even for the starting position.
    s.lastWord = -1;
    s.failureLogged = false;
    m_synth.start(s.job);
    if (!m_poll.isActive())
        m_poll.start();
    return true;
}

// The QPointer becomes null when its mixer is destroyed, and RemoveVoice is then skipped; cancel
// only raises the job's flag for the worker.
void SpeechPlayout::release(Slot& s) {
    if (!s.job)
        return;
    s.job->voice().setPlaying(false);
    if (s.mixer)
        s.mixer->RemoveVoice(&s.job->voice());
    m_synth.cancel(s.job);
    s.job.reset();
    s.mixer = nullptr;
}

void SpeechPlayout::Stop(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    release(slot(n));
}

void SpeechPlayout::StopAll() {
    for (int n = 1; n <= kChannelCount; ++n)
        Stop(n);
    m_poll.stop();
}

int SpeechPlayout::Position(int n) const {
    if (n < 1 || n > kChannelCount || !slot(n).job)
        return 0;
    return int(slot(n).job->reachedPosition());
}

std::uint64_t SpeechPlayout::SamplesPlayed(int n) const {
    if (n < 1 || n > kChannelCount || !slot(n).job)
        return 0;
    return slot(n).job->samplesPlayed();
}

bool SpeechPlayout::Speaking(int n) const {
    return n >= 1 && n <= kChannelCount && slot(n).job != nullptr;
}

void SpeechPlayout::poll() {
    bool any = false;
    for (int n = 1; n <= kChannelCount; ++n) {
        Slot& s = slot(n);
        if (!s.job)
            continue;
        int length = 0;
        // Gives the start of the last word whose mark the device has already read past, or the
        // job's start before any mark.
        const int word = int(s.job->reachedPosition(&length));
        if (word != s.lastWord) {
            s.lastWord = word;
            emit wordReached(n, word, length, int(s.text.size()));
        }
        // Logged once per job. A failed job goes on to finish once its ring has played out.
        if (s.job->failed() && !s.failureLogged) {
            s.failureLogged = true;
            logLine(ChannelText(n) + QStringLiteral("语音合成失败,朗读结束:") + s.path +
                    QStringLiteral(": ") + s.job->failure());
        }
        if (!s.job->finished()) {
            any = true;
            continue;
        }
        // The row is copied before release because onEnd may Prepare and Start this same channel
        // again, overwriting the slot.
        const int row = s.row;
        release(s);
        if (onEnd)
            onEnd(n, row);
    }
    if (!any) {
        // any counts only unfinished jobs seen in the loop; rechecking every slot keeps the timer
        // alive for a job that onEnd started on an earlier channel.
        bool still = false;
        for (const Slot& s : m_slots)
            still = still || s.job;
        if (!still)
            m_poll.stop();
    }
}

}  // namespace kavro
