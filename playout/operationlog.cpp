#include "playout/operationlog.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/timetext.h"

#include <QDir>

#include <cstdio>

namespace kavro {

OperationLog::OperationLog(const Clock& clock, const KavroSettings& settings,
                           const QString& stationDir, QObject* parent)
    : QObject(parent), m_clock(clock), m_settings(settings), m_dir(stationDir) {
    setLogDate(clock.now().date());
}

void OperationLog::setLogDate(const QDate& date) {
    m_logPath =
        QDir(m_dir).filePath(QStringLiteral("操作记录/") + DateText(date) + QStringLiteral(".TXT"));
}

void OperationLog::LogOperation(const QString& message) {
    if (!m_settings.chkRcdOper())
        return;
    if (message.isEmpty()) {
        emit lineAdded(QStringLiteral(" "));
        return;
    }
    const QString line = NowTimeTextMs(m_clock) + QLatin1Char(':') + message;
    emit lineAdded(line);
    if (m_echo) {
        const QByteArray out = (line + QLatin1Char('\n')).toUtf8();
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
        std::fflush(stdout);
    }
    if (!m_settings.chkRcdToFile())
        return;
    try {
        AppendLineToText(m_logPath, line);
        m_failing = false;
    } catch (const FileError& e) {
        // The list and standard output still have the line; the station must hear about the
        // file once, not once per line.
        if (!m_failing)
            emit writeFailed(e.message());
        m_failing = true;
    }
}

}  // namespace kavro
