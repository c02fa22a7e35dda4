#include "common/processhelpers.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace kavro {

namespace {

// The state letter of /proc/<pid>/stat: the field after the command name in parentheses (which
// may itself hold blanks and parentheses, hence the last ')').
char processState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '\0';
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return '\0';
    return line.at(close + 2);
}

}  // namespace

bool KillProcess(pid_t pid) {
    if (pid <= 0)
        return false;
    return ::kill(pid, SIGKILL) == 0;
}

bool ProcessFinished(pid_t pid) {
    if (pid <= 0)
        return true;
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;  // EPERM: it exists, owned by someone else
    const char state = processState(pid);
    if (state == '\0')  // /proc unreadable, or the process vanished in between
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    return state == 'Z' || state == 'X';  // ended, waiting to be reaped
}

void KillSelf() {
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace kavro
