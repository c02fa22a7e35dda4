#pragma once
// Spoken text entries on the channels: loads an entry's text and settings, speaks it through a
// voice on the channel's own mixer (so it is heard on the channel's card and recorded with its
// air), follows the word being heard, stops it, and reports the end of the text so that the
// schedule goes on. An entry whose text is empty, whose resume point lies past the end of a text
// edited since, or whose synthesis fails, ends at once rather than leaving the channel silent.
//
// Main thread only; the synthesis runs on TSpeechSynth's worker.

#include "common/clock.h"
#include "playout/speechsynth.h"
#include "playout/speechtext.h"
#include "playout/tchannel.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

namespace kavro {

class SpeechPlayout : public QObject {
    Q_OBJECT
public:
    SpeechPlayout(Clock& clock, TSpeechSynth& synth, std::array<TChannel, kChannelCount>& channels,
                  QObject* parent = nullptr);
    ~SpeechPlayout() override;

    // Where operation log lines go.
    std::function<void(const QString&)> log;
    // The text of the channel's row has ended (or could not be spoken at all).
    std::function<void(int channel, int row)> onEnd;
    // Index of the voice used when an entry names none that is installed ([SPEAK] Voices).
    void setDefaultVoice(int index) { m_defaultVoice = index; }

    // The hooks of the entry player.
    bool Prepare(int channel, int row, const QString& path);
    // position: 1-based index of the first character to speak.
    bool Start(int channel, int position);
    void Stop(int channel);
    // 0-based index of the start of the word heard last: where an interrupted text resumes.
    int Position(int channel) const;
    bool Speaking(int channel) const;
    // Samples of the text the channel's device has taken so far (0 while not speaking).
    std::uint64_t SamplesPlayed(int channel) const;
    // The loaded text and its settings.
    QString Text(int channel) const { return slot(channel).text; }
    SpeechRemarks Remarks(int channel) const { return slot(channel).remarks; }
    QString VoiceDescription(int channel) const;

    // Stops every channel (before the mixers go).
    void StopAll();

signals:
    // The word being heard: 0-based character index and length in the channel's whole text.
    void wordReached(int channel, int position, int length, int total);
    void textLoaded(int channel, const QString& text);

private:
    struct Slot {
        QString path;
        QString text;
        int row = 0;
        bool loaded = false;
        SpeechRemarks remarks;
        int voice = -1;
        int pan = 0;
        std::shared_ptr<TSpeechJob> job;
        QPointer<TcbDSMixer> mixer;
        int lastWord = -1;
        bool failureLogged = false;
    };
    Slot& slot(int n) { return m_slots[std::size_t(n - 1)]; }
    const Slot& slot(int n) const { return m_slots[std::size_t(n - 1)]; }
    void logLine(const QString& m) {
        if (log)
            log(m);
    }
    void poll();
    void release(Slot& s);

    Clock& m_clock;
    TSpeechSynth& m_synth;
    std::array<TChannel, kChannelCount>& m_channels;
    std::array<Slot, kChannelCount> m_slots;
    ClockTimer m_poll;
    int m_defaultVoice = 0;
};

}  // namespace kavro
