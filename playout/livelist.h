#pragma once
// The presenter's two lists: the live programme list (".ZBT", seven columns: number, file,
// duration, title, artist, album, year) and the sound-effect list (".YXT", four columns: number,
// file, duration, remark), each a grid text file. Adding songs reads their duration and tags; a
// song without a title is named after its file. Relative file names resolve against the station
// folder. Removing rows is told to whoever plays from the list (rowRemoved, cleared), so that a
// row number kept by a player never comes to point at another song.
//
// Main thread only.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

enum class LiveListKind { Live, Effects };

// What a song file tells about itself.
struct SongInfo {
    qint64 durationMs = 0;
    QString title;  // empty when the tags have none
    QString artist, album, year, comment;
};

// Duration, and the ID3v2 tag's texts completed by the ID3v1 tag where ID3v2 has none.
SongInfo ReadSongInfo(const QString& path);
// "hh:mm:ss".
QString DurationText(qint64 ms);

class LiveList {
public:
    static constexpr int kColFile = 1;
    static constexpr int kColDuration = 2;
    static constexpr int kColTitle = 3;  // the remark of the effects list
    static constexpr int kColArtist = 4;
    static constexpr int kColAlbum = 5;
    static constexpr int kColYear = 6;

    LiveList(LiveListKind kind, const QString& stationDir);

    LiveListKind kind() const { return m_kind; }
    // ".ZBT" or ".YXT".
    QString extension() const;
    int colCount() const { return m_kind == LiveListKind::Live ? 7 : 4; }
    GridTable& grid() { return m_grid; }
    const GridTable& grid() const { return m_grid; }
    // The file the list was last opened from or saved to; empty for a new list.
    const QString& path() const { return m_path; }
    // The last data row (1 for a list that has only its empty row).
    int lastRow() const { return m_grid.rowCount() - 1; }
    // True when the row exists and names a file.
    bool rowHasFile(int row) const;
    // The row's file, resolved against the station folder; empty for a row outside the list.
    QString filePath(int row) const;
    QString title(int row) const { return m_grid.cell(kColTitle, row); }

    // Loads a list file. False (the list unchanged) when the extension is not this kind's.
    bool open(const QString& path);
    // Writes the list to its path; throws FileError. False when the list has no path yet.
    bool save();
    // Saves under path with this kind's extension forced and opens the result; returns the path
    // saved. Throws FileError.
    QString saveAs(const QString& path);

    // Appends every MP3 file of files (others are skipped); the last one added becomes current.
    // Returns how many were added. comment, when given, gets the last song's comment.
    int addFiles(const QStringList& files, QString* comment = nullptr);
    // Reads the row's song information again; the title stays when the tags have none.
    bool rereadInfo(int row, QString* comment = nullptr);
    void removeRow(int row);
    void clear();

    // Told after a data row was removed (its number) and after the list was emptied or replaced.
    std::function<void(int row)> rowRemoved;
    std::function<void()> cleared;

private:
    void setCaptions();
    void renumber();
    void fillRow(int row, const QString& path, const SongInfo& info, bool keepTitle);

    LiveListKind m_kind;
    QString m_stationDir;
    QString m_path;
    GridTable m_grid;
};

}  // namespace kavro
