/*
 * Keeps the filler music list as a grid with one path per row in column 1, from row 1 on, and
 * picks titles from it. Load and SetList replace the grid, and NextPath reads and moves the
 * position stored in the shared settings.
 */
#include "playout/fillermusic.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/stationpaths.h"

#include <QFileInfo>

namespace kavro {

FillerMusic::FillerMusic(SchedulerSettings& settings, const QString& stationDir)
    : m_settings(settings), m_dir(stationDir) {}

QString FillerMusic::Load() {
    const QString path = StationFile(m_dir, QStringLiteral("空闲音乐.dat"));
    // Reset first, so a missing or unreadable file leaves an empty two-by-two grid rather than the
    // old list.
    m_list = GridTable(2, 2);
    if (!QFileInfo::exists(path))
        return QString();
    try {
        LoadGridFromText(m_list, path);
    } catch (const FileError& e) {
        m_list = GridTable(2, 2);
        return e.message();
    }
    if (m_list.colCount() < 2)
        m_list.setColCount(2);
    return QString();
}

void FillerMusic::SetList(const QStringList& paths) {
    m_list = GridTable(2, std::max<int>(2, int(paths.size()) + 1));
    for (int i = 0; i < paths.size(); ++i) {
        m_list.setCell(0, i + 1, QString::number(i + 1));
        m_list.setCell(1, i + 1, paths[i]);
    }
}

QString FillerMusic::pathOfRow(int row) const {
    const QString stored = m_list.cell(1, row).trimmed();
    return stored.isEmpty() ? QString() : ResolveStationPath(stored, m_dir);
}

QString FillerMusic::FirstPath() const {
    return pathOfRow(1);
}

QString FillerMusic::NextPath() {
    const int rows = count();
    if (rows < 1)
        return QString();
    if (m_settings.chkRandomPlay())
        return pathOfRow(1 + int(m_random.bounded(rows)));
    // In sequential order, a stored position of 5 with 5 rows wraps to row 1. Random picks leave
    // the stored position unchanged.
    int pos = m_settings.LastMusicPos() + 1;
    if (pos > rows || pos < 1)
        pos = 1;
    m_settings.setLastMusicPos(pos);
    return pathOfRow(pos);
}

}  // namespace kavro
