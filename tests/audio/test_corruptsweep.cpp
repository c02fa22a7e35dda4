// A short corrupt-media sweep: a few hundred damaged files of every format, none of which may
// crash or hang the reader or a player (a reported error is the right answer for most of them),
// and after each of which a good file on the same player is heard within one refill.

#include "corruptsweep.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestCorruptSweep : public QObject {
    Q_OBJECT

private slots:
    void damagedFilesNeitherCrashNorHangNorHoldUpTheNext() {
        QTemporaryDir dir;
        QString error;
        const QStringList good = makeSweepFixtures(dir.path(), &error);
        QVERIFY2(!good.isEmpty(), qPrintable(error));
        const SweepResult r = runSweep(good, dir.path(), 300, 26, true);
        qInfo("%d files: %d played, %d errors", r.files, r.played, r.errors);
        QVERIFY2(r.crashes == 0, qPrintable(r.crashed.join(QLatin1Char(' '))));
        QVERIFY2(r.hangs == 0, qPrintable(r.hung.join(QLatin1Char(' '))));
        QVERIFY2(r.nextGoodLate == 0, qPrintable(r.late.join(QLatin1Char(' '))));
        QVERIFY(r.errors > 0);  // the damage did reach the reader
    }
};

QTEST_GUILESS_MAIN(TestCorruptSweep)
#include "test_corruptsweep.moc"
