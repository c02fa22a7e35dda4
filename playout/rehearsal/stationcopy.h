#pragma once
// A working copy of a station folder for a rehearsal: the same tree, where small files (settings,
// schedules, ad tables, texts) are copied and large ones (audio) are links to the originals.
// The playout then runs on the copy unchanged: whatever it writes (history, logs, settings it
// keeps, files it replaces) lands in the copy, and the station's own files are only read.
// Folders of records the rehearsal makes anew (the play history, the operation log, air-check
// recordings, earlier rehearsals) are left out.

#include <QString>
#include <QStringList>

namespace kavro {

struct StationCopyRules {
    QStringList skipTopFolders;         // names of top-level folders not copied
    QStringList skipPaths;              // absolute paths not copied (with everything below)
    qint64 linkFromBytes = 256 * 1024;  // files at least this large are linked, not copied
};

// Copies home into dir (which must exist and be empty). False with *error on the first failure.
bool CopyStationTree(const QString& home, const QString& dir, const StationCopyRules& rules,
                     QString* error);

}  // namespace kavro
