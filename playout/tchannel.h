#pragma once
// The record of one playout channel (1..8): its device binding, mixer and players, and its
// loaded schedule with the timed-entry list. The playing state that the entry player and the
// scheduler keep is added here by them.
//
// Main thread only.

#include "audio/dsmixer.h"
#include "common/gridtable.h"
#include "common/scheduletypes.h"
#include "playout/programmestate.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <exception>
#include <memory>

namespace kavro {

inline constexpr int kChannelCount = 8;
inline constexpr int kPlayerCount = 3;

// Players of a channel, all on its one mixer.
enum PlayerRole { kProgrammePlayer = 0, kTimeSignalPlayer = 1, kOverlayPlayer = 2 };

// The schedule columns (kColType ...) are in common/scheduletypes.h.

// "%2.2d频道"
QString ChannelText(int channel);

// Runs an operation on a channel's players. A failure (a busy player, a device that cannot
// open) is logged as ChannelText(channel) + what + the reason and false is returned, so that
// the caller carries on with the rest of its work.
template <typename Log, typename Operation>
bool TryPlayerOperation(int channel, const QString& what, Log&& log, Operation&& operation) {
    try {
        operation();
        return true;
    } catch (const std::exception& e) {
        log(ChannelText(channel) + what + QString::fromUtf8(e.what()));
        return false;
    }
}

struct TChannel {
    int number = 0;  // 1..8

    // Device binding.
    int deviceIndex = 0;
    bool usable = false;
    std::unique_ptr<TcbDSMixer> mixer;
    std::array<TcbDSMixerChannel*, kPlayerCount> players{};  // owned by the mixer
    // A fourth player on the mixer that opens the next timed entry's file ahead of its second,
    // and takes the programme player's place when the entry starts (opening a file costs
    // milliseconds that would otherwise make the start late).
    TcbDSMixerChannel* standby = nullptr;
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

    // What the channel plays (entry player, scheduler, time signals).
    ChannelPlayState play;
};

}  // namespace kavro
