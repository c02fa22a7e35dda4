#pragma once
// A working copy of a station folder for a rehearsal: the same tree, where audio files are links
// to the originals and every other file (settings, schedules, ad tables, texts) is copied. Only
// files the playout never writes may be links: a rewrite through a link (and the lock beside the
// file it takes) would land on the original.
// The playout then runs on the copy unchanged: whatever it writes (history, logs, settings it
// keeps, files it replaces) lands in the copy, and the station's own files are only read.
// Folders of records the rehearsal makes anew (the play history, the operation log, air-check
// recordings, earlier rehearsals) are left out.

#include <QString>
#include <QStringList>

namespace kavro {

struct StationCopyRules {
    QStringList skipTopFolders;  // names of top-level folders not copied
    QStringList skipPaths;       // absolute paths not copied (with everything below)
    // Suffixes (lower case) of the files that are linked, not copied.
    QStringList linkSuffixes = {"wav",  "mp3", "mp2", "mpa", "ogg", "oga", "opus",
                                "flac", "wma", "m4a", "aac", "ac3", "aif", "aiff",
                                "ape",  "wv",  "mpc", "mka", "mp4", "webm"};
};

// Copies home into dir (which must exist and be empty). False with *error on the first failure.
bool CopyStationTree(const QString& home, const QString& dir, const StationCopyRules& rules,
                     QString* error);

}  // namespace kavro
