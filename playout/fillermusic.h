#pragma once
// The filler music list ("空闲音乐.dat" in the station folder: a grid text file whose column 1
// holds the paths) and the choice of the next title: at random, or the next row after the one
// all channels played last ([Start] LastMusicPos), wrapping to the first.
//
// Main thread only.

#include "common/gridtable.h"
#include "playout/schedulersettings.h"

#include <QRandomGenerator>
#include <QString>

namespace kavro {

class FillerMusic {
public:
    FillerMusic(SchedulerSettings& settings, const QString& stationDir);

    // Reads the list file; a missing file leaves the list empty. Returns an error text, or empty.
    QString Load();
    // Replaces the list (the settings window's grid sgSong); paths as stored.
    void SetList(const QStringList& paths);
    const GridTable& sgSong() const { return m_list; }
    int count() const { return m_list.rowCount() - 1; }

    // The path (resolved in the station folder) of row 1, or empty: whether filler music is
    // configured at all.
    QString FirstPath() const;
    // The next title to play, moving the shared position; empty when the list is empty.
    QString NextPath();

    // The resolved path of row 1..count().
    QString PathOfRow(int row) const { return pathOfRow(row); }

private:
    QString pathOfRow(int row) const;

    SchedulerSettings& m_settings;
    QString m_dir;
    GridTable m_list{2, 2};
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

}  // namespace kavro
