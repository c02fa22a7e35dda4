/*
 * Reads and writes the station's loudness records as tab-separated text lines, and tells whether a
 * record still matches the file on disk. Numbers are written with two decimals, minus infinity as
 * "-inf", and a bounded true peak gets a "<" prefix. ReadLoudnessRecords reverses exactly this
 * form and skips any line that does not parse. CurrentLoudness compares size and modification time
 * in milliseconds, so a file rewritten since it was measured yields no loudness.
 */
#include "audio/loudnessrecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace kavro {

namespace {

// Non-finite values are written as the literal "-inf", which numberOf turns back into minus
// infinity; finite ones get two decimals, e.g. -23.456 becomes "-23.46".
QString numberText(double v) {
    return std::isfinite(v) ? QString::number(v, 'f', 2) : QStringLiteral("-inf");
}

QString peakText(const TLoudness& l) {
    return (l.truePeakIsBound ? QStringLiteral("<") : QString()) + numberText(l.truePeakDbtp);
}

double numberOf(const QString& t, bool* ok) {
    if (t == QLatin1String("-inf")) {
        *ok = true;
        return -HUGE_VAL;
    }
    return t.toDouble(ok);
}

}  // namespace

QString LoudnessRecordsFile(const QString& stationDir) {
    return QDir(stationDir).filePath(QStringLiteral("LoudnessCache.txt"));
}

TLoudnessRecords ReadLoudnessRecords(const QString& file, QString* error) {
    TLoudnessRecords records;
    QFile f(file);
    if (!f.exists())
        return records;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return records;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split(QLatin1Char('\t'));
        // Lines without exactly five cells are skipped without being reported.
        if (cells.size() != 5)
            continue;
        bool ok[4] = {};
        TLoudnessRecord r;
        r.size = cells[1].toLongLong(&ok[0]);
        r.mtimeMs = cells[2].toLongLong(&ok[1]);
        r.loudness.integratedLufs = numberOf(cells[3], &ok[2]);
        // A peak cell such as "<-0.50" is read as a bound of -0.5 with truePeakIsBound set.
        r.loudness.truePeakIsBound = cells[4].startsWith(QLatin1Char('<'));
        r.loudness.truePeakDbtp =
            numberOf(r.loudness.truePeakIsBound ? cells[4].mid(1) : cells[4], &ok[3]);
        // A record is kept only when all four numbers parse; a later line with the same path
        // replaces an earlier one in the hash.
        if (ok[0] && ok[1] && ok[2] && ok[3])
            records.insert(cells[0], r);
    }
    return records;
}

bool WriteLoudnessRecords(const QString& file, const TLoudnessRecords& records, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous records in place.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    QTextStream out(&f);
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        out << it.key() << '\t' << it->size << '\t' << it->mtimeMs << '\t'
            << numberText(it->loudness.integratedLufs) << '\t' << peakText(it->loudness) << '\n';
    // Flushing moves the stream's buffered text into the file before commit, which then reports
    // any write error.
    out.flush();
    if (!f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

std::optional<TLoudness> CurrentLoudness(const TLoudnessRecords& records, const QString& path) {
    const auto it = records.constFind(path);
    if (it == records.constEnd())
        return std::nullopt;
    const QFileInfo fi(path);
    // A record is stale when the path is no longer a regular file, or when its size or millisecond
    // modification time differs from the recorded ones.
    if (!fi.isFile() || fi.size() != it->size ||
        fi.lastModified().toMSecsSinceEpoch() != it->mtimeMs)
        return std::nullopt;
    return it->loudness;
}

}  // namespace kavro
