/*
 * Supplies each grid row's loudness text by looking up the row's resolved file path in a cached
 * copy of the station's loudness record. Text calls refresh, which reads the record again only
 * when at least two seconds have passed since the last check and the file's modification time has
 * changed. Each reread also drops the cached path resolutions.
 */
#include "editor/loudnesscolumn.h"

#include "common/scheduletypes.h"
#include "common/stationpaths.h"

#include <QFileInfo>

#include <cmath>

namespace kavro {

namespace {
constexpr qint64 kCheckEveryMs = 2000;
}

LoudnessColumn::LoudnessColumn(const QString& stationDir)
    : m_dir(stationDir), m_file(LoudnessRecordsFile(stationDir)) {}

QString LoudnessColumn::Caption() {
    return QStringLiteral("响度");
}

void LoudnessColumn::refresh() {
    if (m_sinceCheck.isValid() && m_sinceCheck.elapsed() < kCheckEveryMs)
        return;
    m_sinceCheck.start();
    const QFileInfo fi(m_file);
    const qint64 mtime = fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1;
    // A record that has never existed gives -1, which matches the starting value, so it is never
    // read; one that disappears after being read differs and is read once more.
    if (mtime == m_readMtimeMs)
        return;
    QString error;  // an unreadable record shows no loudness; the playout reports it
    m_records = ReadLoudnessRecords(m_file, &error);
    m_resolved.clear();
    m_readMtimeMs = mtime;
}

QString LoudnessColumn::Text(const GridTable& grid, int row) {
    const QString stored = grid.cell(kColFile, row).trimmed();
    if (stored.isEmpty())
        return {};
    refresh();
    if (m_records.isEmpty())
        return {};
    // Resolving may look through folders for a name in another case; each row is painted often.
    auto it = m_resolved.constFind(stored);
    if (it == m_resolved.constEnd())
        it = m_resolved.insert(stored, ResolveStationPath(stored, m_dir));
    const auto l = CurrentLoudness(m_records, *it);
    if (!l || !std::isfinite(l->integratedLufs))
        return {};
    return QStringLiteral("%1 LUFS").arg(l->integratedLufs, 0, 'f', 1);
}

}  // namespace kavro
