#pragma once
// Ending and watching other processes by id (the editor a playout program started, the
// downloader whose id the shared program block holds) and ending one's own process.
// Plain functions; any thread.

#include <sys/types.h>

namespace kavro {

// Ends the process at once (SIGKILL: like a forced termination it cannot be ignored and runs no
// clean-up). False when there is no such process, it belongs to someone we may not signal, or
// the id is not a single process (<= 0 would address a whole process group).
bool KillProcess(pid_t pid);

// True when no process of that id runs any more: it does not exist, or it has ended and waits
// only to be reaped (a zombie). Never reaps it: the one that started the child (QProcess) keeps
// its exit status. An id <= 0 names no single process and counts as finished.
bool ProcessFinished(pid_t pid);

// Ends the own process at once with exit code 1, without running exit handlers; output buffers
// are flushed first.
[[noreturn]] void KillSelf();

}  // namespace kavro
