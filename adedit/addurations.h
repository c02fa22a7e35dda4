#pragma once
// Durations of the ad files: the length an audio decoder reports, written into the ad list as
// "hh:mm:ss" (whole seconds, truncated). The decoder comes in as a function so that the tables
// do not depend on the audio engine; the programs pass the engine's file reader.
//
// Runs on the caller's thread; the duration source is called synchronously for each file.

#include "adedit/adtables.h"

#include <QString>

#include <functional>

namespace kavro {

// Decoded length of the audio file at an existing path, in milliseconds; negative when the file
// cannot be decoded.
using AdDurationSource = std::function<qint64(const QString& path)>;

// The file a path of the ad list names, found as every stored path of the station is (a drive
// letter dropped, "\" read as "/", relative to the station folder, letter case forgiven).
QString ResolveAdFile(const QString& stationDir, const QString& stored);

// "hh:mm:ss" of a decoded length, or an empty text when the length is negative.
QString AdDurationText(qint64 lengthMs);

// What a recalculation did, row by row.
struct AdDurationReport {
    QList<int> measured;     // rows whose duration was measured
    QList<int> lost;         // rows whose file is missing (advertiser set to "文件丢失！")
    QList<int> undecodable;  // rows whose file exists but cannot be decoded (duration kept)
};

// Measures the duration of one row again. Returns false when the file is missing or cannot be
// decoded; the row is then left as it was.
bool MeasureAdDuration(AdTables& tables, int row, const QString& stationDir,
                       const AdDurationSource& source);

// The editor's "重算": every row with a file gets its duration measured again; a row whose file
// is missing gets "文件丢失！" as its advertiser. Rebuilds the working list.
AdDurationReport RecalculateDurations(AdTables& tables, const QString& stationDir,
                                      const AdDurationSource& source);

}  // namespace kavro
