/*
 * Records operator and playout events as timestamped lines on an in-memory list, optionally on
 * standard output, and in a file per day. LogOperation is the single entry point: it applies the
 * settings, stamps the line, and feeds addToList, which bounds the list and signals the screen. It
 * then writes the file. setLogDate only changes which file later lines go to.
 */
#include "playout/operationlog.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/timetext.h"

#include <QDir>

#include <cstdio>

namespace kavro {

namespace {
void printTo(std::FILE* stream, const QString& line) {
    const QByteArray out = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stream);
    // Flushed at once so that a journal reading the stream sees each line as it is logged.
    std::fflush(stream);
}
}  // namespace

QString OperationLogFilePath(const QString& stationDir, const QDate& day) {
    return QDir(stationDir)
        .filePath(QStringLiteral("操作记录/") + DateText(day) + QStringLiteral(".TXT"));
}

OperationLog::OperationLog(const Clock& clock, const KavroSettings& settings,
                           const QString& stationDir, QObject* parent)
    : QObject(parent), m_clock(clock), m_settings(settings), m_dir(stationDir) {
    setLogDate(clock.now().date());
}

void OperationLog::setLogDate(const QDate& date) {
    m_date = date;
    m_logPath = OperationLogFilePath(m_dir, date);
}

void OperationLog::addToList(const QString& line) {
    // At 1000 lines the next one clears the list, which then holds just that line.
    if (m_list.size() >= kMaxOperationListLines) {
        m_list.clear();
        emit listCleared();
    }
    m_list.append(line);
    emit lineAdded(line);
}

void OperationLog::LogOperation(const QString& message) {
    if (!m_settings.chkRcdOper())
        return;
    if (message.isEmpty()) {
        // An empty message puts a single space on the list only; it is not stamped, echoed or
        // written.
        addToList(QStringLiteral(" "));
        return;
    }
    const QString line = NowTimeTextMs(m_clock) + QLatin1Char(':') + message;
    addToList(line);
    if (m_echo)
        printTo(stdout, line);
    if (!m_settings.chkRcdToFile())
        return;
    try {
        AppendLineToText(m_logPath, line);
    } catch (const FileError& e) {
        // Not logged through LogOperation: the file that just failed would be tried again.
        const QString why =
            NowTimeTextMs(m_clock) + QStringLiteral(":操作记录文件写入失败:") + e.message();
        // The reason goes straight to the list and standard error, not back into the file.
        addToList(why);
        printTo(stderr, QStringLiteral("Kavro: ") + why);
        emit writeFailed(e.message());
    }
}

}  // namespace kavro
