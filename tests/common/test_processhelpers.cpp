#include "common/processhelpers.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

using namespace kavro;

namespace {
// A child that waits for a signal.
pid_t startSleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            ::pause();
    }
    return pid;
}

// Blocks until the child has ended without reaping it, so it stays a zombie.
bool waitEndedNotReaped(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0;
}
}  // namespace

class TestProcessHelpers : public QObject {
    Q_OBJECT
private slots:
    void killedChildIsFinishedEvenBeforeItIsReaped() {
        const pid_t pid = startSleeper();
        QVERIFY(pid > 0);
        QVERIFY(!ProcessFinished(pid));
        QVERIFY(KillProcess(pid));
        QVERIFY(waitEndedNotReaped(pid));
        QVERIFY(ProcessFinished(pid));  // a zombie has ended
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(ProcessFinished(pid));  // gone altogether
        QVERIFY(!KillProcess(pid));
    }

    void idsThatNameNoSingleProcess() {
        // kill(0, ...) and kill(-1, ...) would signal whole groups: never.
        QVERIFY(!KillProcess(0));
        QVERIFY(!KillProcess(-1));
        QVERIFY(ProcessFinished(0));
        QVERIFY(!ProcessFinished(::getpid()));
    }

    void killSelfEndsWithExitCodeOne() {
        const pid_t pid = ::fork();
        if (pid == 0)
            KillSelf();
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
    }
};

QTEST_GUILESS_MAIN(TestProcessHelpers)
#include "test_processhelpers.moc"
