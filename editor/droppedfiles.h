#pragma once
// Files dropped on the schedule grid: folders searched through for every file, each file's
// length measured (text files by their reading time, audio by its tags or its decoder), and one
// sequential file row inserted per usable file at the drop row, so the files end up in the
// order they were dropped. A file that cannot be measured (missing, empty, undecodable) or whose
// path cannot be stored in a schedule ("^^", characters outside GBK) is skipped and reported.
// Runs on the caller's thread; the length source reads the files synchronously.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

// Milliseconds a file plays; 0 or less when it has no usable length. *why may say what failed.
using FileLengthSource = std::function<qint64(const QString& path, QString* why)>;

// Characters per second a text entry is read aloud at until a rate has been measured.
inline constexpr double kDefaultReadingRate = 7.81;

// The dropped paths with every folder replaced by the files below it (recursively, in name
// order).
QStringList ExpandDroppedPaths(const QStringList& paths);

// A text entry (.TXT, .INI): its characters × 1000 ÷ the reading rate; -1 when unreadable.
qint64 TextFileLengthMs(const QString& path, double charsPerSecond = kDefaultReadingRate);
bool IsTextEntryFile(const QString& path);

// The length source of the editor: text entries by their reading time, ".MP3" by its frame
// headers (the decoder when those give 0), any other file by the decoder.
qint64 MeasureEntryLengthMs(const QString& path, QString* why);

struct DropResult {
    int inserted = 0;
    QStringList skipped;  // one line per file left out: path and reason
};

// Inserts the files (already expanded) at row, as "插入" does, last file first: the path
// (relative to stationDir when inside it), "顺序文件播出", no start time, "立体声", the volume
// and "节目长度" = (length + 500 ms) as "HH:MM:SS".
DropResult InsertDroppedFiles(GridTable& grid, int row, const QStringList& files,
                              const QString& stationDir, int volume,
                              const FileLengthSource& length);

}  // namespace kavro
