// A main and a backup playout program as real processes on virtual devices, each with its own
// station folder, shared program block and loopback address: the backup takes over after the
// main is killed, the main's orderly exit ends the backup while the same bytes from elsewhere
// do not, and a reload notice is answered without a gap on air.
//
// Every test takes addresses of its own in 127.0.0.0/8 (port 1055 is fixed), so that test
// programs run side by side.
#include "common/textcodec.h"
#include "playout/backupstation.h"
#include "playout/sharedblock.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace kavro;
using namespace kavro::test;

class TestBackupProcess : public QObject {
    Q_OBJECT
private slots:
    void backupTakesOverAKilledMainNearItsPosition() {
        Addresses at;
        Station mainStation;
        QProcess main;
        QByteArray mainOut;
        start(main, mainStation, {"--listen", at.main()});
        QVERIFY2(test::WaitForStarted(main, mainOut), mainOut + main.readAllStandardError());

        Station backupStation;
        backupStation.st.set("Net", "Server", at.main());
        QProcess backup;
        QByteArray backupOut;
        start(backup, backupStation, {"--backup", "--listen", at.backup()});
        QVERIFY2(waitFor(backup, backupOut, QStringLiteral("已连接主播出机")),
                 backupOut.constData());
        // On standby nothing of the backup's own schedule goes to air.
        QVERIFY(!backupOut.contains(QStringLiteral("音频文件播放成功").toUtf8()));

        // Where the main is when it dies: the last frame of its air-check, which the virtual
        // device writes as it plays (the fade-in of its start long over).
        QTRY_VERIFY_WITH_TIMEOUT(secondsOfRamp(mainStation.air()) >= 2, 20000);
        const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
        main.kill();  // SIGKILL: no exit notice
        QVERIFY(main.waitForFinished(10000));
        const Wav mainAir = readWav(mainStation.air());
        const std::int64_t mainLast = mainAir.frames() - 1;
        const qint64 mainAtKill =
            rampFrame(mainAir.at(mainLast, 0), mainAir.at(mainLast, 1)) * 1000 / 44100;

        QVERIFY2(waitFor(backup, backupOut, QStringLiteral("毫秒")), backupOut.constData());
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral(
                    "(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}):01频道接替播出:第1条,位置(\\d+)毫秒"))
                .match(QString::fromUtf8(backupOut));
        QVERIFY2(m.hasMatch(), backupOut.constData());
        const qint64 tookOverAt =
            QDateTime(QDate::currentDate(), QTime::fromString(m.captured(1), "HH:mm:ss.zzz"))
                .toMSecsSinceEpoch();
        const qint64 resumedAt = m.captured(2).toLongLong();
        // The status the backup kept was up to two seconds old when it took over: it resumes
        // where the main would be by then, not where the main was when it last answered.
        const qint64 mainWouldBe = mainAtKill + (tookOverAt - killedAt);
        QVERIFY2(qAbs(resumedAt - mainWouldBe) < 300,
                 qPrintable(QStringLiteral("resumed at %1 ms, the main would be at %2 ms")
                                .arg(resumedAt)
                                .arg(mainWouldBe)));

        // The backup's air carries the main's file from that place on.
        // A start fades in over a few hundred milliseconds; the ramp is read a second later.
        QTRY_VERIFY_WITH_TIMEOUT(secondsOfRamp(backupStation.air()) >= 2, 20000);
        backup.terminate();
        QVERIFY(backup.waitForFinished(30000));
        backupOut += backup.readAllStandardOutput();
        const Wav w = readWav(backupStation.air());
        // The first sound of all: the fade-in starts from nearly nothing, but never from 0.
        const std::int64_t first = firstLoud(w, 0, 0);
        QVERIFY2(first >= 0, backupOut.constData());
        const std::int64_t frame =
            rampFrame(w.at(first + 44100, 0), w.at(first + 44100, 1)) - 44100;
        QVERIFY2(qAbs(frame * 1000 / 44100 - resumedAt) < 200,
                 qPrintable(QStringLiteral("air from %1 ms, resumed at %2 ms")
                                .arg(frame * 1000 / 44100)
                                .arg(resumedAt)));
    }

    void orderlyExitOfTheMainEndsTheBackupAndNoStrangerDoes() {
        Addresses at;
        Station mainStation;
        QProcess main;
        QByteArray mainOut;
        start(main, mainStation, {"--listen", at.main()});
        QVERIFY2(test::WaitForStarted(main, mainOut), mainOut + main.readAllStandardError());
        Station backupStation;
        backupStation.st.set("Net", "Backup", "YES");
        backupStation.st.set("Net", "ListenAddress", at.backup());
        backupStation.st.set("Start", "Server", at.main());
        QProcess backup;
        QByteArray backupOut;
        start(backup, backupStation, {});
        QVERIFY2(waitFor(backup, backupOut, QStringLiteral("已连接主播出机")),
                 backupOut.constData());

        // The same bytes from another address: refused, the backup stays.
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(at.other()), 0));
        stranger.writeDatagram(toGbk(QStringLiteral("N3播出机")), QHostAddress(at.backup()), 1055);
        QVERIFY2(waitFor(backup, backupOut, QStringLiteral("忽略退出通知")), backupOut.constData());
        QCOMPARE(backup.state(), QProcess::Running);

        main.terminate();  // orderly: the exit notices go out
        QVERIFY(main.waitForFinished(30000));
        QCOMPARE(main.exitCode(), 0);
        QVERIFY2(backup.waitForFinished(30000), backupOut.constData());
        backupOut += backup.readAllStandardOutput();
        QVERIFY(backupOut.contains(QStringLiteral("主播出机正常退出").toUtf8()));
        // It ended on the notice, not by taking over.
        QVERIFY(!backupOut.contains(QStringLiteral("启动备份播放").toUtf8()));
    }

    void keyRefusesNoticesForgedFromTheMainsAddress() {
        Addresses at;
        Station mainStation;
        mainStation.st.set("Net", "Key", "shared secret");
        QProcess main;
        QByteArray mainOut;
        start(main, mainStation, {"--listen", at.main()});
        QVERIFY2(test::WaitForStarted(main, mainOut), mainOut + main.readAllStandardError());
        Station backupStation;
        backupStation.st.set("Net", "Key", "shared secret");
        backupStation.st.set("Net", "Server", at.main());
        QProcess backup;
        QByteArray backupOut;
        start(backup, backupStation, {"--backup", "--listen", at.backup()});
        // Signed statuses are followed.
        QVERIFY2(waitFor(backup, backupOut, QStringLiteral("已连接主播出机")),
                 backupOut.constData());

        // The plain exit notice, even from the main's own address, is refused under a key.
        QUdpSocket forger;
        QVERIFY(forger.bind(QHostAddress(at.main()), 0));
        forger.writeDatagram(toGbk(QStringLiteral("N3播出机")), QHostAddress(at.backup()), 1055);
        QVERIFY2(waitFor(backup, backupOut, QStringLiteral("拒绝未通过验证")),
                 backupOut.constData());
        QCOMPARE(backup.state(), QProcess::Running);

        // The main's own signed notice ends it.
        main.terminate();
        QVERIFY(main.waitForFinished(30000));
        QVERIFY2(backup.waitForFinished(30000), backupOut.constData());
        backupOut += backup.readAllStandardOutput();
        QVERIFY(backupOut.contains(QStringLiteral("主播出机正常退出").toUtf8()));
    }

    void reloadNoticesAreAnsweredWithoutAGapOnAir() {
        Addresses at;
        Station s;
        QProcess main;
        QByteArray out;
        start(main, s, {"--listen", at.main()});
        QVERIFY2(test::WaitForStarted(main, out), out + main.readAllStandardError());
        QVERIFY2(waitFor(main, out, QStringLiteral("音频文件播放成功")), out.constData());

        // Over the network: N1 from an editor, answered on the editor's port 1056.
        QUdpSocket editor;
        QVERIFY(editor.bind(QHostAddress(at.other()), 1056));
        editor.writeDatagram(toGbk(QStringLiteral("N1编辑机")), QHostAddress(at.main()), 1055);
        QVERIFY(editor.waitForReadyRead(10000));
        const QNetworkDatagram answer = editor.receiveDatagram();
        QCOMPARE(fromGbk(answer.data()), QStringLiteral("N1 收到了"));
        QCOMPARE(answer.senderPort(), 1055);

        // Through the shared program block: one channel, answered in the block.
        SharedProgramBlock block;
        QVERIFY(block.open(s.st.blockName()));
        block.writeMessage("N401");
        QTRY_COMPARE_WITH_TIMEOUT(block.messageText(block.messageLength()),
                                  toGbk(QStringLiteral("N401收到")), 10000);
        QVERIFY2(waitFor(main, out, QStringLiteral("开始重新加载单个节目表")), out.constData());
        // Start-up, N1 and N401: three loads, the last two seconds after the one before.
        QVERIFY2(waitForCount(main, out, QStringLiteral("01频道装入节目表"), 3), out.constData());
        // A few seconds of air after the last reload.
        QTRY_VERIFY_WITH_TIMEOUT(secondsOfRamp(s.air()) >= 6, 30000);
        main.terminate();
        QVERIFY(main.waitForFinished(30000));

        // The ramp went on through both reloads: every frame follows the one before.
        const Wav w = readWav(s.air());
        // From the end of the fade-in on.
        const std::int64_t first = firstLoud(w, 0, 500) + 44100;
        const std::int64_t last = lastLoud(w, 0, 500);
        QVERIFY(first >= 44100 && last > first + 44100);
        std::int64_t previous = rampFrame(w.at(first, 0), w.at(first, 1));
        for (std::int64_t i = first + 1; i <= last; ++i) {
            const std::int64_t f = rampFrame(w.at(i, 0), w.at(i, 1));
            if (f != previous + 1)
                QFAIL(qPrintable(QStringLiteral("the air jumps at %1 s: %2 after %3")
                                     .arg(double(i) / 44100)
                                     .arg(f)
                                     .arg(previous)));
            previous = f;
        }
    }
};

QTEST_GUILESS_MAIN(TestBackupProcess)
#include "test_backupprocess.moc"
