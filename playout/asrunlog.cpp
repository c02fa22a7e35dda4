/*
 * Writes the as-run log, one CSV line per played or skipped entry. started keeps one open entry
 * per channel until ended closes it. The start time comes from the player's first heard moment,
 * converted from monotonic to wall time, or from the clock when there is no player. write appends
 * each line to path(), adding kAsRunHeader to an empty file, and signals success or the first
 * failure of a run.
 */
#include "playout/asrunlog.h"

#include "audio/dsmixer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Rounds toward minus infinity, unlike C++ truncation: floorDiv(-1, 1000) is -1, where -1 / 1000
// is 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}
}  // namespace

// Quotes only when a comma, quote or line break is present, and doubles inner quotes: a"b becomes
// "a""b".
QString CsvField(const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString AsRunLine::text() const {
    // Lateness in ms from scheduled to actual start, empty when either is unknown: 10:00:00
    // scheduled and 10:00:01.250 started give 1250, and early starts are negative.
    const QString lateness = scheduled.isValid() && started.isValid()
                                 ? QString::number(scheduled.msecsTo(started))
                                 : QString();
    return QStringList{
        QString::number(channel),
        QString::number(row),
        CsvField(type),
        CsvField(item),
        scheduled.isValid() ? scheduled.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString(),
        started.isValid() ? started.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) : QString(),
        lateness,
        QString::number(playedMs),
        CsvField(outcome)}
        .join(QLatin1Char(','));
}

AsRunLog::AsRunLog(const Clock& clock, const QString& stationDir, std::function<QDate()> day,
                   QObject* parent)
    : QObject(parent), m_clock(clock), m_dir(stationDir), m_day(std::move(day)) {}

QDateTime AsRunLog::localTimeOfMonotonicUs(std::int64_t us) const {
    // One reading of each clock: the wall clock may have been set since, and the moment is
    // where the wall clock stands now less the monotonic time gone by.
    const std::int64_t nowMs = m_clock.nowMs();
    // With the wall clock at 1,000,000 ms, monotonic at 500 ms and us at 200,000, agoUs is 300,000
    // and the moment is 999,700 ms.
    const std::int64_t agoUs = m_clock.monotonicMs() * 1000 - us;
    return QDateTime::fromMSecsSinceEpoch(floorDiv(nowMs * 1000 - agoUs, 1000));
}

void AsRunLog::started(const AsRunLine& entry, TcbDSMixerChannel* player) {
    const int i = entry.channel - 1;
    if (i < 0 || i >= int(m_open.size()))
        return;
    // A new start on a busy channel first closes the previous entry as kAsRunStopped.
    ended(entry.channel, kAsRunStopped);
    Open o;
    o.line = entry;
    o.player = player;
    o.startedUs = m_clock.monotonicMs() * 1000;
    // The player's error at start is kept so that ended can tell an error raised during this entry
    // from an older one.
    if (player)
        o.errorAtStart = player->LastError();
    m_open[i] = o;
}

void AsRunLog::skipped(AsRunLine entry, const QString& outcome) {
    entry.started = QDateTime();
    entry.playedMs = 0;
    entry.outcome = outcome;
    write(entry);
}

void AsRunLog::ended(int channel, const QString& outcome) {
    const int i = channel - 1;
    if (i < 0 || i >= int(m_open.size()) || !m_open[i])
        return;
    Open o = std::move(*m_open[i]);
    m_open[i].reset();
    AsRunLine& line = o.line;
    line.outcome = outcome;
    if (o.player) {
        const std::optional<std::int64_t> heard = o.player->FirstHeardUs();
        // The start is the first heard moment, or invalid if nothing was heard; a played outcome
        // becomes kAsRunEndedEarly when the player's error changed since the start.
        line.started = heard ? localTimeOfMonotonicUs(*heard) : QDateTime();
        line.playedMs = o.player->HeardMs();
        if (outcome == kAsRunPlayed && o.player->LastError() != o.errorAtStart)
            line.outcome = kAsRunEndedEarly;
    } else {
        line.started = localTimeOfMonotonicUs(o.startedUs);
        // Without a player, the start is the time of the started call, and the played time is the
        // monotonic time since then.
        line.playedMs = int(m_clock.monotonicMs() - o.startedUs / 1000);
    }
    write(line);
}

void AsRunLog::endAll(const QString& outcome) {
    for (int n = 1; n <= int(m_open.size()); ++n)
        ended(n, outcome);
}

bool AsRunLog::write(const AsRunLine& line) {
    const QString file = path();
    QString error;
    const QByteArray name = QFile::encodeName(file);
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // The folder is made once, when the first line of a station finds it missing.
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(file).absolutePath()))
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errnoText();
    } else {
        struct stat st {};
        QByteArray bytes;
        // The header goes only into an empty file, in the same write as the first line.
        if (::fstat(fd, &st) == 0 && st.st_size == 0)
            bytes = kAsRunHeader.toUtf8() + '\n';
        bytes += line.text().toUtf8() + '\n';
        const ssize_t n = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
        // A partial write counts as a failure, and with m_sync set the data is also flushed with
        // fdatasync.
        if (n != ssize_t(bytes.size()))
            error = n < 0 ? errnoText() : QStringLiteral("short write");
        else if (m_sync && ::fdatasync(fd) != 0)
            error = QStringLiteral("cannot flush to disk: ") + errnoText();
        ::close(fd);
    }
    if (!error.isEmpty()) {
        // writeFailed fires once per run of failures; a success clears m_failing so that the next
        // failure is reported again.
        if (!m_failing)
            emit writeFailed(file + QStringLiteral(": ") + error);
        m_failing = true;
        return false;
    }
    m_failing = false;
    emit lineWritten(line);
    return true;
}

}  // namespace kavro
