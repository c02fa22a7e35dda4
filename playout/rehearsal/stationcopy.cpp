/*
 * Rebuilds a station folder under another folder, depth first and in name order. Subfolders are
 * made anew, files with a listed suffix become symbolic links to their canonical originals, and
 * every other regular file is copied. The walk stops at the first failure and reports it through
 * the error text.
 */
#include "playout/rehearsal/stationcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavro {

namespace {

bool copyFolder(const QString& from, const QString& to, const StationCopyRules& rules, bool top,
                QString* error) {
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries) {
        const QString target = QDir(to).filePath(e.fileName());
        // Compared against the cleaned absolute path, so skipPaths must hold clean absolute paths;
        // a skipped folder takes everything below it.
        if (rules.skipPaths.contains(QDir::cleanPath(e.absoluteFilePath())))
            continue;
        if (e.isDir()) {
            // Folder names are skipped only at the top level and without regard to case, so a
            // nested folder of the same name is still copied.
            if (top && rules.skipTopFolders.contains(e.fileName(), Qt::CaseInsensitive))
                continue;
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("cannot create %1").arg(target);
                return false;
            }
            if (!copyFolder(e.absoluteFilePath(), target, rules, false, error))
                return false;
            continue;
        }
        if (!e.isFile())
            continue;  // sockets, fifos and dangling links are nothing a playout reads
        // The suffix is lowered before the lookup, so "Song.MP3" is linked as "mp3".
        const bool link = rules.linkSuffixes.contains(e.suffix().toLower());
        // The link points at the canonical path, so a link in the station resolves to its real
        // file instead of chaining through another link.
        const bool ok = link ? QFile::link(e.canonicalFilePath(), target)
                             : QFile::copy(e.absoluteFilePath(), target);
        if (!ok) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(e.absoluteFilePath(), target);
            return false;
        }
        // A copy keeps the original's read-only bit; the playout may rewrite its copy.
        if (!link)
            QFile(target).setPermissions(QFile(target).permissions() | QFile::WriteOwner);
    }
    return true;
}

}  // namespace

bool CopyStationTree(const QString& home, const QString& dir, const StationCopyRules& rules,
                     QString* error) {
    // A null error pointer is pointed at a local, so the walk can always write its message.
    QString ignored;
    if (!error)
        error = &ignored;
    if (!QFileInfo(home).isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(home);
        return false;
    }
    return copyFolder(QFileInfo(home).absoluteFilePath(), dir, rules, true, error);
}

}  // namespace kavro
