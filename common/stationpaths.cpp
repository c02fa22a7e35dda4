/*
 * Finds the station folder and turns stored paths, written with Windows separators, drive letters
 * or another letter case, into paths on this system. ResolveStationPath and DefaultSettingsPath
 * each build a candidate path and then ask FindPathIgnoringCase for an existing one, keeping the
 * candidate when there is none.
 */
#include "common/stationpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kavro {

namespace {

QString absoluteClean(const QString& path) {
    // A relative path is taken from the process's current folder, not the executable's, and
    // cleanPath drops ".", ".." and a trailing slash.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

}  // namespace

QString StationFolder(const QString& homeOption, const QString& envHome, const QString& exeFolder) {
    if (!homeOption.isEmpty())
        return absoluteClean(homeOption);
    if (!envHome.isEmpty())
        return absoluteClean(envHome);
    return absoluteClean(exeFolder);
}

QString StationFolderForApp(const QString& homeOption) {
    return StationFolder(homeOption, qEnvironmentVariable("KAVRO_HOME"),
                         QCoreApplication::applicationDirPath());
}

QString FindPathIgnoringCase(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return QString();
    const QString clean = QDir::cleanPath(path);
    // When the whole path exists the walk is skipped; folders are listed only when some component
    // is missing.
    if (QFileInfo::exists(clean))
        return clean;
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString found = QStringLiteral("/");
    for (const QString& part : parts) {
        const QString exact = QDir(found).filePath(part);
        if (QFileInfo::exists(exact)) {
            found = exact;
            continue;
        }
        const QStringList entries = QDir(found).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QString match;
        for (const QString& entry : entries) {
            // Entries come sorted by name, so of several matches the first in that order wins.
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty())
            return QString();
        found = QDir(found).filePath(match);
    }
    return found;
}

QString ResolveStationPath(const QString& stored, const QString& stationFolder) {
    QString path = stored.trimmed();
    if (path.isEmpty())
        return QString();
    path.replace(u'\\', u'/');
    // Example: "D:\节目\a.mp3" becomes "D:/节目/a.mp3", the pattern removes "D:/" and leaves
    // "节目/a.mp3", which is then joined to the station folder.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/?"));
    const bool hadDrive = drive.match(path).hasMatch();
    if (hadDrive)
        path.remove(drive);
    if (hadDrive || !QDir::isAbsolutePath(path))
        path = QDir(stationFolder).filePath(path);
    path = QDir::cleanPath(path);
    const QString existing = FindPathIgnoringCase(path);
    return existing.isEmpty() ? path : existing;
}

QString DefaultSettingsPath(const QString& stationFolder, const QString& programPath) {
    // completeBaseName drops only the last suffix, so "Kavro" and "Kavro.exe" both give
    // "Kavro.INI".
    const QString name = QFileInfo(programPath).completeBaseName() + QStringLiteral(".INI");
    const QString path = QDir::cleanPath(QDir(stationFolder).filePath(name));
    const QString existing = FindPathIgnoringCase(path);
    return existing.isEmpty() ? path : existing;
}

}  // namespace kavro
