#pragma once
// The station's record of measured loudness (LoudnessCache.txt in the station folder: path,
// size, modification time, integrated LUFS, true peak dBTP, one file a line, tab-separated). A
// true peak written as "<x" is only known to lie under x (see TLoudness). The playout writes it;
// the editor only reads it.
//
// Any thread: plain functions on the caller's data.

#include "audio/loudnessmeter.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kavro {

struct TLoudnessRecord {
    qint64 size = 0;
    qint64 mtimeMs = 0;  // modification time of the file that was measured
    TLoudness loudness;
};
using TLoudnessRecords = QHash<QString, TLoudnessRecord>;

QString LoudnessRecordsFile(const QString& stationDir);
// A missing file is an empty record; *error says why a file that exists could not be read.
TLoudnessRecords ReadLoudnessRecords(const QString& file, QString* error);
// Replaces the file atomically; false with *error on failure.
bool WriteLoudnessRecords(const QString& file, const TLoudnessRecords& records, QString* error);
// The record of the file, when it was measured as the file is now (same size and time).
std::optional<TLoudness> CurrentLoudness(const TLoudnessRecords& records, const QString& path);

}  // namespace kavro
