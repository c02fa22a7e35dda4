#pragma once
// The record of one playout channel (1..8): its device binding, mixer and players, and its
// loaded schedule with the timed-entry list. The playing state that the entry player and the
// scheduler keep is added here by them.
//
// Main thread only.

#include "common/gridtable.h"
#include "playout/outputengine.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <memory>

namespace kavro {

inline constexpr int kChannelCount = 8;
inline constexpr int kPlayerCount = 3;
inline constexpr int kScheduleColumns = 14;

// Players of a channel, all on its one mixer.
enum PlayerRole { kProgrammePlayer = 0, kTimeSignalPlayer = 1, kOverlayPlayer = 2 };

// Columns of a schedule entry.
enum ScheduleColumn {
    kColSerial = 0,
    kColType = 1,
    kColFile = 2,
    kColStartTime = 3,
    kColLength = 4,
    kColMode = 5,
    kColVolume = 6,
    kColOnOff = 7,
    kColEstStart = 8,
    kColRemark = 9,
    kColEstEnd = 10,
    kColAfterPlay = 11,
    kColAd = 12,
    kColFiller = 13,
};

// "%2.2d频道"
QString ChannelText(int channel);

struct TChannel {
    int number = 0;  // 1..8

    // Device binding.
    int deviceIndex = 0;
    bool usable = false;
    std::unique_ptr<OutputMixer> mixer;
    std::array<OutputPlayer*, kPlayerCount> players{};  // owned by the mixer
    std::array<int, kPlayerCount> volumes{};
    std::array<int, kPlayerCount> pans{};
    // The line-in relay player (created from the device table's relay parameters) joins here
    // with the relays.
    QString relayParameters;

    // Loaded schedule.
    GridTable schedule{kScheduleColumns, 2};
    QString scheduleFile;  // the file chosen, whether it existed or not
    bool scheduleFileFound = false;
    QString editor, editTime, auditor, auditTime;
    QString label;  // the text above the channel's grid
    QDate programmeDay;
    int entryCount = 0;
    // Timed entries in row order: start time (seconds) and row number.
    QList<int> timedSeconds;
    QList<int> timedRows;
    int timedCount() const { return static_cast<int>(timedRows.size()); }

    // Cleared on every schedule load; the scheduler's pre-fade keeps its state here.
    bool preFaded = false;
};

}  // namespace kavro
