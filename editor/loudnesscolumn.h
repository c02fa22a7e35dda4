#pragma once
// The loudness column of the editor's grid: each entry's integrated loudness as the playout
// measured it, read from the station's record of measured files. The editor never measures and
// never writes the record, and the column is no part of the schedule: it is shown, not stored.
// The record is read again when the playout has rewritten it, at most every two seconds.
//
// Main thread only.

#include "audio/loudnessrecords.h"
#include "common/gridtable.h"

#include <QElapsedTimer>

namespace kavro {

class LoudnessColumn {
public:
    explicit LoudnessColumn(const QString& stationDir);

    static QString Caption();
    // "-14.2 LUFS" for the row's file when the record holds it as the file is now; empty for a
    // file not measured (yet), changed since, silent throughout, or a row without a file.
    QString Text(const GridTable& grid, int row);

private:
    void refresh();

    QString m_dir;
    QString m_file;
    TLoudnessRecords m_records;
    QHash<QString, QString> m_resolved;  // stored file cell -> path, until the record is read again
    qint64 m_readMtimeMs = -1;
    QElapsedTimer m_sinceCheck;
};

}  // namespace kavro
