/*
 * Checks the block that SharedProgramBlock handles share: each test opens its handles by the
 * StationFixture's block name, so a byte written through one handle is read through another. The
 * first three tests work in-process on the byte layout and on flag claims, where a set flag byte
 * counts only while a live owner holds it. The last two start the program with StartKavro and
 * check its exit code, its output and the running flag it leaves in the block.
 */
#include "playout/kavroprocess.h"
#include "playout/sharedblock.h"
#include "playout/stationfixture.h"

#include <QTest>

#include <csignal>

using namespace kavro;

class TestSharedBlock : public QObject {
    Q_OBJECT
private slots:
    void blockIsCreatedZeroFilledWithItsSize() {
        test::StationFixture st;
        SharedProgramBlock b;
        QVERIFY(b.open(st.blockName()));
        // A newly created block reads zero at every offset below kSize.
        for (int i = 0; i < SharedProgramBlock::kSize; ++i)
            QCOMPARE(b.byte(i), 0);
        // "N1" sets the message flag to 1 and the length byte to 2; the text starts at
        // kMessageText, so '1' sits one byte after it.
        b.writeMessage("N1");
        QCOMPARE(b.byte(SharedProgramBlock::kMessageFlag), 1);
        QCOMPARE(b.byte(SharedProgramBlock::kMessageLength), 2);
        QCOMPARE(b.byte(SharedProgramBlock::kMessageText + 1), '1');
    }

    void secondOwnerOfAFlagIsRefused() {
        test::StationFixture st;
        SharedProgramBlock first, second;
        QVERIFY(first.open(st.blockName()));
        QVERIFY(second.open(st.blockName()));
        QVERIFY(first.claimFlag(SharedProgramBlock::kKavroMainRunning));
        QVERIFY(second.isFlagLive(SharedProgramBlock::kKavroMainRunning));
        // Both handles see the same byte, so the second handle finds a live owner and is refused.
        QVERIFY(!second.claimFlag(SharedProgramBlock::kKavroMainRunning));
        first.close();  // clears its own byte at exit
        // After close the byte reads 0 from the second handle, which may then claim the flag.
        QCOMPARE(second.byte(SharedProgramBlock::kKavroMainRunning), 0);
        QVERIFY(second.claimFlag(SharedProgramBlock::kKavroMainRunning));
    }

    void flagWithoutALiveOwnerCountsAsClear() {
        test::StationFixture st;
        SharedProgramBlock crashed, next;
        QVERIFY(crashed.open(st.blockName()));
        // What a crashed program leaves: the byte set, nobody holding it.
        crashed.setByte(SharedProgramBlock::kKavroMainRunning, 1);
        QVERIFY(next.open(st.blockName()));
        QCOMPARE(next.byte(SharedProgramBlock::kKavroMainRunning), 1);
        // The byte still reads 1, but with no holder it is not live, and the claim takes it over.
        QVERIFY(!next.isFlagLive(SharedProgramBlock::kKavroMainRunning));
        QVERIFY(next.claimFlag(SharedProgramBlock::kKavroMainRunning));
    }

    void secondInstanceEndsWhileTheFirstKeepsTheBlock() {
        test::StationFixture st;
        QProcess first;
        QByteArray out;
        test::StartKavro(first, st.path(), {});
        QVERIFY2(test::WaitForStarted(first, out), out.constData());

        QProcess second;
        test::StartKavro(second, st.path(), {"--run-for", "60"});
        QVERIFY(second.waitForFinished(120000));
        // Exit code 2 and no start-up completion line mean the second instance ended without
        // finishing start-up, well inside its 60 s --run-for.
        QCOMPARE(second.exitCode(), 2);
        QVERIFY(
            !second.readAllStandardOutput().contains(QStringLiteral("播出机启动完成!").toUtf8()));

        SharedProgramBlock probe;
        QVERIFY(probe.open(st.blockName()));
        QVERIFY(probe.isFlagLive(SharedProgramBlock::kKavroMainRunning));
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();  // SIGTERM: the orderly shutdown
        QVERIFY(first.waitForFinished(120000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // SIGTERM lets the first instance exit with code 0 and clear its running byte.
        QCOMPARE(probe.byte(SharedProgramBlock::kKavroMainRunning), 0);
    }

    void killedInstanceDoesNotBlockTheNextStart() {
        test::StationFixture st;
        QProcess first;
        QByteArray out;
        test::StartKavro(first, st.path(), {});
        QVERIFY2(test::WaitForStarted(first, out), out.constData());
        first.kill();  // SIGKILL: no shutdown runs, the byte stays set
        QVERIFY(first.waitForFinished(120000));

        SharedProgramBlock probe;
        QVERIFY(probe.open(st.blockName()));
        QCOMPARE(probe.byte(SharedProgramBlock::kKavroMainRunning), 1);

        QProcess next;
        // With the stale 1 still set, --run-for 0 lets the next instance finish start-up and exit
        // at once; code 0 and the completion line show it was not refused.
        test::StartKavro(next, st.path(), {"--run-for", "0"});
        QVERIFY(next.waitForFinished(120000));
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(next.readAllStandardOutput().contains(QStringLiteral("播出机启动完成!").toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestSharedBlock)
#include "test_sharedblock.moc"
