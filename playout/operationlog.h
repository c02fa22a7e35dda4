#pragma once
// The operation log (LogOperation): each message becomes one line "hh:mm:ss.zzz:" + message for
// the operation list on screen (lineAdded) and, when [SHUTDOWN] chkRcdToFile is on, for the day's
// file "操作记录/YYYY-MM-DD.TXT" in the station folder, appended one whole line per write.
// Headless, every line also goes to standard output, so a server's journal shows what played.
// The play history and the day switch build on this class.
//
// Main thread only; lineAdded is emitted synchronously on it.

#include "common/clock.h"
#include "playout/kavrosettings.h"

#include <QDate>
#include <QObject>
#include <QString>

namespace kavro {

class OperationLog : public QObject {
    Q_OBJECT
public:
    OperationLog(const Clock& clock, const KavroSettings& settings, const QString& stationDir,
                 QObject* parent = nullptr);

    // Sets the day whose file the lines go to (start-up: today; later the change of programme day).
    void setLogDate(const QDate& date);
    const QString& logPath() const { return m_logPath; }

    void setEchoToStdout(bool on) { m_echo = on; }

    void LogOperation(const QString& message);

signals:
    void lineAdded(const QString& line);
    // A line that could not be written to the file (full disk, read-only folder); the line itself
    // still reached the list. Reported once per failing path until a write succeeds again.
    void writeFailed(const QString& message);

private:
    const Clock& m_clock;
    const KavroSettings& m_settings;
    QString m_dir;
    QString m_logPath;
    bool m_echo = false;
    bool m_failing = false;
};

}  // namespace kavro
