#include "playout/playhistory.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/timetext.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kavro {

namespace {

// The appended line is in the file once write() returned; this makes it survive a power cut too.
// fdatasync on any descriptor of the file flushes the file's data, whoever wrote it.
QString syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString error;
    if (::fdatasync(fd) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return error;
}

QString numberText(int row) {
    return QStringLiteral("%1").arg(row, 4);
}

}  // namespace

QString HistoryFilePath(const QString& stationDir, const QDate& day) {
    return QDir(stationDir)
        .filePath(QStringLiteral("Played/") + DateText(day) + QStringLiteral(".His"));
}

QString HistoryLabelText(const QString& path) {
    return QStringLiteral(" 今天播出记录表:") + path;
}

void ShapeHistoryGrid(GridTable& grid) {
    static const char* const kCaptions[kHistoryColumns] = {"序号", "频道", "播出或操作",
                                                           "日期", "时间", "操作"};
    // An item holding "^^" splits into an extra cell when read back; the view keeps six columns
    // so that records appended after such a line still have exactly six cells.
    grid.setColCount(kHistoryColumns);
    for (int c = 0; c < kHistoryColumns; ++c)
        grid.setCell(c, 0, QString::fromUtf8(kCaptions[c]));
}

PlayHistory::PlayHistory(const Clock& clock, const QString& stationDir, QObject* parent)
    : QObject(parent), m_clock(clock), m_dir(stationDir), m_view(kHistoryColumns, 2) {
    ShapeHistoryGrid(m_view);
    setDate(clock.now().date());
}

void PlayHistory::setDate(const QDate& day) {
    m_date = day;
    m_path = HistoryFilePath(m_dir, day);
}

bool PlayHistory::load() {
    bool ok = true;
    m_view = GridTable(kHistoryColumns, 2);
    try {
        LoadGridFromText(m_view, m_path);
    } catch (const FileError& e) {
        m_view = GridTable(kHistoryColumns, 2);
        ok = false;
        emit loadFailed(e.message());
    }
    ShapeHistoryGrid(m_view);
    for (int r = 1; r < m_view.rowCount(); ++r)
        if (!m_view.rowIsEmpty(r))
            m_view.setCell(kHisColNumber, r, numberText(r));
    m_view.setCurrentRow(m_view.rowCount() - 1);
    emit reloaded();
    return ok;
}

bool PlayHistory::RecordHistory(int channel, const QString& item, const QString& action) {
    // The empty view's one row takes the first record; after that every record adds a row. A
    // cut-off line loaded from the file is never overwritten: it is a line of the file.
    int row = m_view.rowCount() - 1;
    const bool reused = m_view.rowIsEmpty(row);
    if (!reused)
        m_view.setRowCount(++row + 1);
    // Date and time from one reading of the clock, so a record at midnight cannot carry the new
    // date with the old day's time.
    const QDateTime now = m_clock.now();
    m_view.setRow(row, {numberText(row), QString::number(channel), item, DateText(now.date()),
                        TimeText(now), action});
    try {
        AppendGridRowToText(m_view, row, m_path);
    } catch (const FileError& e) {
        // The view shows what the file holds: the lost record leaves it again.
        if (reused)
            m_view.clearRow(row);
        else
            m_view.setRowCount(row);
        emit writeFailed(e.message());
        return false;
    }
    if (m_sync) {
        const QString error = syncFile(m_path);
        if (!error.isEmpty())
            emit writeFailed(m_path + QStringLiteral(": cannot flush to disk: ") + error);
    }
    m_view.setCurrentRow(row);
    emit recordAdded(row);
    return true;
}

bool PlayHistory::RecordPlayerHistory(int channel, int player, const QString& action) {
    return RecordHistory(channel, playerFile ? playerFile(channel, player) : QString(), action);
}

}  // namespace kavro
