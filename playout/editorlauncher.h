#pragma once
// Starts the schedule editor Corvane from the playout program's own bin folder and watches it:
// one editor at a time, its end noticed and logged, a still running editor ended when the playout
// program shuts down. A missing or failing editor program is an operation-log line, never a crash.
//
// Main thread only; the process signals arrive there.

#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>

namespace kavro {

class EditorLauncher : public QObject {
    Q_OBJECT
public:
    EditorLauncher(const QString& program, const QString& stationDir, QObject* parent = nullptr);
    ~EditorLauncher() override;

    std::function<void(const QString& message)> log;

    // btnEditJMClick: starts the editor unless one started here is still running.
    void btnEditJMClick();
    bool isRunning() const;
    // Ends a still running editor (shutdown).
    void terminate();

    const QString& program() const { return m_program; }

signals:
    void editorStarted();
    void editorEnded();

private:
    QString m_program;
    QString m_stationDir;
    QProcess* m_process = nullptr;
};

}  // namespace kavro
