#include "adedit/addurations.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

namespace {

// Walks the path's components below `base`, taking each missing one from a case-blind match.
QString FindCaseBlind(const QString& path) {
    if (QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        const QString exact = current.isEmpty() ? part : QDir(current).filePath(part);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        const QString folded = part.toCaseFolded();
        QString found;
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (entry.toCaseFolded() == folded) {
                found = dir.filePath(entry);
                break;
            }
        }
        if (found.isEmpty())
            return path;
        current = found;
    }
    return current;
}

}  // namespace

QString ResolveAdFile(const QString& stationDir, const QString& stored) {
    QString path = stored.trimmed();
    path.replace(u'\\', u'/');
    if (path.isEmpty())
        return path;
    if (QDir::isRelativePath(path))
        path = QDir(stationDir).filePath(path);
    return FindCaseBlind(QDir::cleanPath(path));
}

QString AdDurationText(qint64 lengthMs) {
    return lengthMs < 0 ? QString() : AdSecondsToTime(lengthMs / 1000);
}

bool MeasureAdDuration(AdTables& tables, int row, const QString& stationDir,
                       const AdDurationSource& source) {
    const QString stored = tables.adList.cell(kAdColFile, row);
    if (stored.trimmed().isEmpty() || !source)
        return false;
    const QString path = ResolveAdFile(stationDir, stored);
    if (!QFileInfo(path).isFile())
        return false;
    const qint64 ms = source(path);
    if (ms < 0)
        return false;
    tables.adList.setCell(kAdColDuration, row, AdDurationText(ms));
    return true;
}

AdDurationReport RecalculateDurations(AdTables& tables, const QString& stationDir,
                                      const AdDurationSource& source) {
    AdDurationReport report;
    for (int row = 1; row < tables.adList.rowCount(); ++row) {
        const QString stored = tables.adList.cell(kAdColFile, row);
        if (stored.trimmed().isEmpty())
            continue;
        if (!QFileInfo(ResolveAdFile(stationDir, stored)).isFile()) {
            tables.adList.setCell(kAdColAdvertiser, row, kAdFileLost);
            report.lost.append(row);
        } else if (MeasureAdDuration(tables, row, stationDir, source)) {
            report.measured.append(row);
        } else {
            report.undecodable.append(row);
        }
    }
    tables.rebuildWorkingList();
    return report;
}

}  // namespace kavro
