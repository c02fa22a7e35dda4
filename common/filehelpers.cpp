/*
 * Implements folder listing, forced delete, extension tests and the two grid helpers with QDir and
 * QFileInfo. ListFilesToGrid fills a GridTable from ListFiles. DeleteListedFiles walks the rows
 * that rowsToActOn picks, turns each cell into a path with joinPath (or through CompactChineseDate
 * when there is no subfolder), deletes it through DeleteFileForce and collects whatever failed.
 * Every function reads the disk afresh on each call.
 */
#include "common/filehelpers.h"

#include "common/timetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kavro {

namespace {

// An empty folder leaves the name relative to the working directory, and a folder that already
// ends in '/' gets no second slash: "a/" + "b" and "a" + "b" both give "a/b".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// The data rows to act on: the selected ones, else the current one.
QList<int> rowsToActOn(const GridTable& grid) {
    // Rows are sorted so that deletes run in row order. A current row outside the data rows (a
    // fixed row, or -1) is filtered out below, so the result may be empty.
    QList<int> rows(grid.selectedRows().begin(), grid.selectedRows().end());
    if (rows.isEmpty())
        rows.append(grid.currentRow());
    std::sort(rows.begin(), rows.end());
    QList<int> data;
    for (int r : rows)
        if (r >= grid.fixedRows() && r < grid.rowCount())
            data.append(r);
    return data;
}

}  // namespace

QStringList ListFiles(const QString& folder, const QString& ext) {
    // An empty folder lists the working directory.
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // "*" is passed on as it is; any other extension becomes a glob, so "W01" gives "*.W01".
    const QString filter = ext == QLatin1String("*") ? ext : QStringLiteral("*.") + ext;
    // Without QDir::CaseSensitive the name filter ignores case.
    return dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System,
                         QDir::Name | QDir::IgnoreCase);
}

bool DeleteFileForce(const QString& path) {
    const QFileInfo info(path);
    // A dangling symlink reports that it does not exist but is still a symlink, so it goes on to
    // removal instead of counting as already gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A symlink to a folder is removed as a link; a real folder is refused.
    if (info.isDir() && !info.isSymLink())
        return false;
    // On Linux a file's own read-only mode does not stop its deletion (the folder's does), so
    // there are no attributes to clear first.
    QFile::remove(path);
    // Success is judged by a fresh look at the path, not by remove()'s result, so a file that
    // vanished meanwhile also counts as deleted.
    const QFileInfo after(path);
    return !after.exists() && !after.isSymLink();
}

QString FileExt(const QString& path) {
    // Both separators count, so a dot in a folder name is not taken for an extension: for "a.b/c"
    // the slash is at 3 and the dot at 1, giving an empty result.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot) : QString();
}

bool FileExtIs(const QString& path, const QString& ext) {
    const QString have = FileExt(path);
    if (ext.isEmpty())
        return have.isEmpty();
    // The wanted extension is given its dot, so "txt" and ".txt" both match "a.TXT".
    const QString want = ext.startsWith(u'.') ? ext : u'.' + ext;
    return have.compare(want, Qt::CaseInsensitive) == 0;
}

bool IsTextOrIniFile(const QString& path) {
    // Whole extensions only: "." or ".T" are not text files.
    return FileExtIs(path, QStringLiteral(".TXT")) || FileExtIs(path, QStringLiteral(".INI"));
}

qint64 FileSize(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

bool FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ForceFolders(const QString& path) {
    if (path.isEmpty())
        return false;
    // mkpath's result is ignored and the folder's presence afterwards decides, so a folder that
    // already existed counts as success.
    QDir().mkpath(path);
    return FolderExists(path);
}

int ListFilesToGrid(GridTable& grid, const QString& folder, const QString& subfolder,
                    const QString& ext) {
    const QStringList names = ListFiles(joinPath(folder, subfolder), ext);
    const int first = grid.fixedRows();
    // At least one data row is kept even with no files, so there is always a row to make current:
    // with 1 fixed row and 0 files the count is 2.
    grid.setRowCount(std::max<qsizetype>(first + names.size(), first + 1));
    for (int r = first; r < grid.rowCount(); ++r)
        grid.clearRow(r);
    for (int i = 0; i < names.size(); ++i)
        grid.setCell(0, first + i, QFileInfo(names.at(i)).completeBaseName());
    // With no files this current and selected row is the single emptied data row.
    grid.setCurrentRow(grid.rowCount() - 1);
    grid.setSelectedRows({grid.rowCount() - 1});
    return static_cast<int>(names.size());
}

QStringList DeleteListedFiles(GridTable& grid, int column, const QString& folder,
                              const QString& subfolder, const QString& ext) {
    QStringList failed;
    for (int r : rowsToActOn(grid)) {
        const QString cell = grid.cell(column, r);
        if (cell.isEmpty())
            continue;  // an empty row names no file
        // A cell naming another folder must not steer the delete out of the history folder.
        if (cell.contains(u'/') || cell.contains(u'\\') || cell == QLatin1String("..")) {
            failed.append(cell);
            continue;
        }
        QString path;
        // Without a subfolder the cell holds a date that maps to a compact file name; a cell
        // CompactChineseDate cannot read is reported by its text, not by a path.
        if (subfolder.isEmpty()) {
            const QString compact = CompactChineseDate(cell);
            if (compact.isEmpty()) {
                failed.append(cell);
                continue;
            }
            path = joinPath(folder, compact + u'.' + ext);
        } else {
            path = joinPath(joinPath(folder, subfolder), cell + u'.' + ext);
        }
        // Failed deletes are reported by their full path, unlike the skipped cells above.
        if (!DeleteFileForce(path))
            failed.append(path);
    }
    return failed;
}

}  // namespace kavro
