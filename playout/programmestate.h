#pragma once
// What a channel is playing, beside its set-up in TChannel: the current row, the filler flag,
// the programme interrupted by an insert, the volume to return to after a time signal; and the
// program types of schedule entries with the classes the playout logic sorts them into.
//
// Main thread only.

#include "common/scheduletypes.h"

#include <QString>
#include <QtGlobal>

namespace kavro {

// The program type texts (kTypeTimedFile ...) are in common/scheduletypes.h.

// 定时文件播出, 顺序文件播出, 定时文件插播, 顺序文件插播.
bool IsFileEntryType(const QString& type);
// The four relay types.
bool IsRelayEntryType(const QString& type);
// Inserts: the type names "插播".
inline bool IsInsertType(const QString& type) {
    return type.contains(QStringLiteral("插播"));
}
// 定时文件播出, 顺序文件播出, 定时转播播出, 顺序转播播出.
bool IsProgrammeType(const QString& type);

// The interrupted programme an insert saved, waiting to be resumed.
struct SavedProgramme {
    bool saved = false;
    int row = 0;  // 0: filler music was interrupted
    QString type;
    QString file;
    int position = 0;  // ms (characters for a spoken text)
    int volume = 0;
    int relayElapsed = 0;  // seconds a relay programme had run
};

struct ChannelPlayState {
    int programmeVolume = 0;
    int programmePan = 0;
    int timeSignalVolume = 0;
    int timeSignalPan = 0;
    bool idle = false;   // filler music plays on the programme player
    int currentRow = 0;  // 0 while filler music plays or nothing has played
    SavedProgramme savedProgramme;
    int volumeBeforeTimeSignal = 0;
    // Relay bookkeeping, kept by the relays.
    int relayElapsed = 0;
    int relayLength = 0;
    bool relayRunning = false;
    // The file of the current entry, resolved in the station folder.
    QString currentFile;
    // Clock time (ms) at which the head of the current segment last started, -1 before: a
    // segment that comes round to its head ("循环") sooner than a second later played nothing.
    qint64 segmentStartMs = -1;
};

}  // namespace kavro
