#pragma once
// The operation log (LogOperation): each message becomes one line "hh:mm:ss.zzz:" + message for
// the operation list on screen (mmHis, lineAdded) and, when [SHUTDOWN] chkRcdToFile is on, for
// the day's file "操作记录/YYYY-MM-DD.TXT" in the station folder, appended one whole line per
// write. With [SHUTDOWN] chkRcdOper off nothing is logged anywhere. Headless, every line also
// goes to standard output, so a server's journal shows what played.
//
// The operation list holds at most a thousand lines: the line that would be the 1001st empties
// it first (listCleared) and starts it anew; the file keeps everything.
//
// A line the file cannot take (full disk, read-only folder) costs that line in the file and
// one line on the list and standard error saying why; the next line tries the file again.
//
// Main thread only; signals are emitted synchronously on it.

#include "common/clock.h"
#include "playout/kavrosettings.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kavro {

inline constexpr int kMaxOperationListLines = 1000;

// stationDir + "/操作记录/" + "YYYY-MM-DD" + ".TXT"
QString OperationLogFilePath(const QString& stationDir, const QDate& day);

class OperationLog : public QObject {
    Q_OBJECT
public:
    OperationLog(const Clock& clock, const KavroSettings& settings, const QString& stationDir,
                 QObject* parent = nullptr);

    // Sets the day whose file the lines go to: the programme day at start-up and at its change.
    void setLogDate(const QDate& date);
    QDate logDate() const { return m_date; }
    const QString& logPath() const { return m_logPath; }

    void setEchoToStdout(bool on) { m_echo = on; }

    void LogOperation(const QString& message);

    // The operation list's lines (what mmHis shows).
    const QStringList& operationList() const { return m_list; }

signals:
    void lineAdded(const QString& line);
    void listCleared();
    // A line that could not be written to the file; the list and standard error already carry
    // the reason.
    void writeFailed(const QString& message);

private:
    void addToList(const QString& line);

    const Clock& m_clock;
    const KavroSettings& m_settings;
    QString m_dir;
    QDate m_date;
    QString m_logPath;
    QStringList m_list;
    bool m_echo = false;
};

}  // namespace kavro
