/*
 * Runs at most one editor process at a time, started from btnEditJMClick. Its start and end are
 * reported through the log callback and the two signals, and terminate, which the destructor
 * calls, ends an editor that is still running.
 */
#include "playout/editorlauncher.h"

#include <QFileInfo>

namespace kavro {

EditorLauncher::EditorLauncher(const QString& program, const QString& stationDir, QObject* parent)
    : QObject(parent), m_program(program), m_stationDir(stationDir) {}

EditorLauncher::~EditorLauncher() {
    terminate();
}

bool EditorLauncher::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

void EditorLauncher::btnEditJMClick() {
    if (isRunning())
        return;
    // A program that cannot be executed is logged, and no process is created.
    if (!QFileInfo(m_program).isExecutable()) {
        if (log)
            log(QStringLiteral(" 启动节目表编辑程序失败:找不到") + m_program);
        return;
    }
    // This is reached only when no editor started here is running, so the object deleted is an
    // ended process or null.
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    // The editor works on the same station folder as the playout program.
    m_process->setArguments({QStringLiteral("--home"), m_stationDir});
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && log)
            log(QStringLiteral(" 启动节目表编辑程序失败:") + m_process->errorString());
    });
    connect(m_process, &QProcess::finished, this, [this] {
        if (log)
            log(QStringLiteral(" 关闭节目表编辑程序"));
        emit editorEnded();
    });
    m_process->start();
    if (m_process->waitForStarted(5000)) {
        if (log)
            log(QStringLiteral(" 启动节目表编辑程序"));
        emit editorStarted();
    }
}

void EditorLauncher::terminate() {
    if (!isRunning())
        return;
    // Disconnecting first means an end during shutdown neither logs nor emits editorEnded.
    m_process->disconnect(this);
    m_process->terminate();
    // The editor is asked to end first; if it has not ended after 3 s, it is killed and given one
    // more second.
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

}  // namespace kavro
