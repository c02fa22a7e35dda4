#pragma once
// Small file and folder helpers: listing a folder by extension, forced delete, extension tests,
// sizes, folders, and the two history-list helpers of the statistics program. Extensions compare
// without regard to case, as stations' files come from systems that ignored it.
// Plain functions on the calling thread; they touch the disk.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

namespace kavro {

// Names (without folder) of the files in `folder` whose extension is `ext` (without dot, any
// case; "*" for every file), hidden ones included, sorted by name without regard to case.
// Subfolders are not listed. A missing folder gives an empty list.
QStringList ListFiles(const QString& folder, const QString& ext);

// Deletes the file whatever its mode. True when it did not exist or is gone afterwards;
// false for a folder or a file that could not be removed.
bool DeleteFileForce(const QString& path);

// The extension of the file name, from its last dot, dot included (".W01"); empty when none.
QString FileExt(const QString& path);
// True when the path's extension equals `ext` without regard to case. `ext` may be given with
// or without its dot; an empty `ext` matches a path without extension.
bool FileExtIs(const QString& path, const QString& ext);
// True for .TXT and .INI files (any case): the texts a schedule entry speaks aloud.
bool IsTextOrIniFile(const QString& path);

// Size in bytes; -1 when the file does not exist or is not a regular file.
qint64 FileSize(const QString& path);
bool FolderExists(const QString& path);
// Creates the folder and its parents; true when it exists afterwards.
bool ForceFolders(const QString& path);

// Fills the data rows of the grid with the names without extension of the files of
// folder/subfolder with that extension, one per row in column 0 (other cells emptied); with no
// files, the empty table. The last row becomes current. Returns the number of files.
int ListFilesToGrid(GridTable& grid, const QString& folder, const QString& subfolder,
                    const QString& ext);

// Deletes (as DeleteFileForce) the file of every selected data row (the current row when none is
// selected): folder/subfolder/cell.ext, or, with an empty subfolder, folder/ + the compact date
// of the cell (CompactChineseDate) + .ext. Cells that are empty, hold a path separator or are no
// date where one is needed are skipped and reported. Returns the paths or cells that could not
// be deleted.
QStringList DeleteListedFiles(GridTable& grid, int column, const QString& folder,
                              const QString& subfolder, const QString& ext);

}  // namespace kavro
