#pragma once
// What playing entries needs from parts that are built beside it: the play history, the relays
// and the speech engine. Each hook may be left empty; an entry that needs a missing one is
// logged and skipped, so the schedule goes on. The device commands are not a hook: the entry
// player is given a DeviceSwitching at construction.
//
// Main thread only: every hook is called on it.

#include <QString>

#include <functional>

namespace kavro {

struct PlayoutHooks {
    // One play history record: channel index (0..7), the item (a file path or a text) and the
    // action word ("开始播出", "播出完毕", "报时" ...).
    std::function<void(int channelIndex, const QString& item, const QString& action)> recordHistory;
    // Starts the relay of the row (its length and elapsed time are kept in the channel's play
    // state); false when it could not start.
    std::function<bool(int channel, int row)> startRelay;
    // Closes a running relay or web radio of the channel.
    std::function<void(int channel)> stopRelay;
    // Loads the text file of the row for speaking; false when no voice can speak it.
    std::function<bool(int channel, int row, const QString& path)> prepareSpeech;
    // Speaks the loaded text from character `position`; false when it did not start.
    std::function<bool(int channel, int position)> startSpeech;
    // Stops speaking (the rest of the sentence is dropped).
    std::function<void(int channel)> stopSpeech;
    // The 0-based character index of the word the channel's speech has reached (where an
    // interrupted text resumes); -1 while the channel does not speak.
    std::function<int(int channel)> speechPosition;
    // The gain trim (hundredths of a dB) a file plays with: its loudness normalisation.
    std::function<int(const QString& path)> loudnessGain;
};

}  // namespace kavro
