// The corrupt-media sweep over 10,000 damaged files of every format (see
// tests/audio/corruptsweep.h): each decoded for a second in a child process, then played on a
// player on the `null` device and followed by a good file.
//   corrupt_sweep_crashes, corrupt_sweep_hangs (goal: 0 and 0)
//   corrupt_sweep_next_good_late: good files after a damaged one not heard within one refill
//     (goal: 0)
//   corrupt_sweep_errors: files the reader refused with an error (information)

#include "audio/corruptsweep.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavro::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    QString error;
    const QStringList good = makeSweepFixtures(dir.path(), &error);
    if (good.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const SweepResult r = runSweep(good, dir.path(), count, 2026, true);
    for (const QString& p : r.crashed + r.hung + r.late)
        std::fprintf(stderr, "damaged file: %s\n", qPrintable(p));
    if (!r.crashed.isEmpty() || !r.hung.isEmpty() || !r.late.isEmpty())
        dir.setAutoRemove(false);
    std::printf("corrupt_sweep_files: %d\n", r.files);
    std::printf("corrupt_sweep_crashes: %d\n", r.crashes);
    std::printf("corrupt_sweep_hangs: %d\n", r.hangs);
    std::printf("corrupt_sweep_errors: %d\n", r.errors);
    std::printf("corrupt_sweep_next_good_late: %d\n", r.nextGoodLate);
    return 0;
}
