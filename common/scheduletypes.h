#pragma once
// The columns and program types of a channel schedule entry, shared by the playout program that
// plays schedules and the editor that checks and saves them.

#include <QString>

namespace kavro {

inline constexpr int kScheduleColumns = 14;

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

// Program types (column 1 of a schedule entry).
inline const QString kTypeTimedFile = QStringLiteral("定时文件播出");
inline const QString kTypeSeqFile = QStringLiteral("顺序文件播出");
inline const QString kTypeTimedFileInsert = QStringLiteral("定时文件插播");
inline const QString kTypeSeqFileInsert = QStringLiteral("顺序文件插播");
inline const QString kTypeTimedRelay = QStringLiteral("定时转播播出");
inline const QString kTypeSeqRelay = QStringLiteral("顺序转播播出");
inline const QString kTypeTimedRelayInsert = QStringLiteral("定时转播插播");
inline const QString kTypeSeqRelayInsert = QStringLiteral("顺序转播插播");
inline const QString kTypeDevice = QStringLiteral("定时启动设备");

}  // namespace kavro
