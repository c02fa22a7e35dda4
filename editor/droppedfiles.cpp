/*
 * Turns files dropped on the schedule grid into new schedule rows. ExpandDroppedPaths flattens
 * folders into their files. MeasureEntryLengthMs, or any other FileLengthSource, gives each file's
 * length in milliseconds: TXT and INI entries by character count, MP3 first from its MPEG header,
 * anything else through the audio reader. InsertDroppedFiles then checks each path, inserts one
 * row per accepted file, renumbers the grid and lists each rejected file with its reason.
 */
#include "editor/droppedfiles.h"

#include "audio/audioerrors.h"
#include "audio/audiofilereader.h"
#include "audio/meta/mpeginfo.h"
#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/scheduletypes.h"
#include "common/textcodec.h"
#include "editor/editorrows.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace kavro {

QStringList ExpandDroppedPaths(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) {
        // Anything that is not a directory, a missing path included, passes through unchanged and
        // is rejected later if it cannot be used.
        if (!QFileInfo(p).isDir()) {
            out << p;
            continue;
        }
        QStringList found;
        // Folders are walked recursively, hidden files included; sorting by full path makes the
        // order independent of the walk.
        QDirIterator it(p, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        std::sort(found.begin(), found.end());
        out << found;
    }
    return out;
}

bool IsTextEntryFile(const QString& path) {
    // The suffix is compared in upper case, so "a.txt" and "A.TXT" both count as text entries.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return suffix == QLatin1String("TXT") || suffix == QLatin1String("INI");
}

qint64 TextFileLengthMs(const QString& path, double charsPerSecond) {
    try {
        bool exists = false;
        const QString text = fromGbk(readWholeFile(path, &exists));
        if (!exists)
            return -1;
        // Length is characters × 1000 / rate: 300 characters at 5 per second gives 60000 ms. The
        // count is in QString UTF-16 units.
        return qint64(double(text.size()) * 1000.0 / charsPerSecond);
    } catch (const FileError&) {
        return -1;
    }
}

qint64 MeasureEntryLengthMs(const QString& path, QString* why) {
    // A missing path or a folder gives 0 with a reason, and the caller skips it.
    if (!QFileInfo(path).isFile()) {
        if (why)
            *why = QStringLiteral("文件不存在");
        return 0;
    }
    if (IsTextEntryFile(path)) {
        // An unreadable text file gives -1, which the caller also treats as a skip because it is
        // not above zero.
        const qint64 ms = TextFileLengthMs(path);
        if (ms < 0 && why)
            *why = QStringLiteral("文件无法读取");
        return ms;
    }
    if (QFileInfo(path).suffix().toUpper() == QLatin1String("MP3")) {
        TMpegInfo info;
        info.readFile(path);
        // When the header gives no positive duration, the code falls through to decoding with the
        // general reader.
        if (info.duration() > 0)
            return info.duration();
    }
    try {
        TcbAudioFileReader reader(path);
        // Example: 30 seconds is 300,000,000 units, which gives 30000 ms.
        return reader.Duration() / 10000;  // 100-ns units
    } catch (const EAudioReadError& e) {
        if (why)
            *why = QStringLiteral("无法解码: ") + QString::fromUtf8(e.what());
        return 0;
    } catch (const std::exception& e) {
        if (why)
            *why = QStringLiteral("无法解码: ") + QString::fromUtf8(e.what());
        return 0;
    }
}

DropResult InsertDroppedFiles(GridTable& grid, int row, const QStringList& files,
                              const QString& stationDir, int volume,
                              const FileLengthSource& length) {
    DropResult result;
    const QDir station(stationDir);
    // A drop below the rows appends, except onto the empty grid, whose row it fills.
    if (row >= grid.rowCount() && grid.rowCount() == 2 && ScheduleRowIsEmpty(grid, 1))
        row = 1;
    // The row is clamped to at least 1, so the caption row 0 is never displaced.
    row = std::max(1, row);
    // Whether to append is decided once, before any insert changes rowCount.
    const bool append = row >= grid.rowCount();
    // When inserting inside the grid, files go in reverse at the same row. For A, B, C dropped at
    // row 4, C goes in first, then B pushes it down, then A, which ends as A, B, C.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const QString& file = *it;
        const QString absolute = QFileInfo(file).absoluteFilePath();
        // A file inside the station is stored relative to it, so "/s/Audio/a.mp3" with station
        // "/s" becomes "Audio/a.mp3". A file outside it, giving "../" or a path on another root,
        // stays absolute.
        QString stored = station.relativeFilePath(absolute);
        if (stored.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(stored))
            stored = absolute;
        const QString problem = CellTextProblem(stored);
        // A non-empty answer skips the file and carries that reason into the skipped list.
        if (!problem.isEmpty()) {
            result.skipped << file + QStringLiteral(": ") + problem;
            continue;
        }
        QString why;
        const qint64 ms = length(file, &why);
        if (ms <= 0) {
            result.skipped << file + QStringLiteral(": ") +
                                  (why.isEmpty() ? QStringLiteral("长度为0") : why);
            continue;
        }
        int at;
        if (append) {
            // The insert index is capped at rowCount, so it never passes the end of the grid.
            at = std::min(row, grid.rowCount());
            grid.insertRow(at);
            FillNewRowDefaults(grid, at, volume);
        } else {
            at = InsertScheduleRow(grid, row, volume);
        }
        grid.setCell(kColFile, at, stored);
        grid.setCell(kColStartTime, at, QString());
        // The length is rounded to the nearest second: 3725600 ms gives 3726 s, shown as
        // "01:02:06".
        const qint64 s = (ms + 500) / 1000;
        grid.setCell(kColLength, at,
                     QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60));
        // The cursor follows each insert, so it ends on the row of the earliest accepted file in
        // the drop list.
        grid.setCurrentRow(at);
        ++result.inserted;
    }
    // Renumbering runs once, after all inserts.
    RenumberSchedule(grid);
    return result;
}

}  // namespace kavro
