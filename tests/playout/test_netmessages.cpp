// The network texts and the backup's watch as pure pieces: the status message a main sends and
// what a backup reads from it, cut and forged datagrams, the block message lengths, and the
// takeover rule on a simulated clock.
#include "playout/backupwatch.h"
#include "playout/netmessages.h"

#include <QTest>

using namespace kavro;
using namespace kavro::net;

class TestNetMessages : public QObject {
    Q_OBJECT
private slots:
    // The six fields of each ChannelStatus are built into text and parsed back, and the result
    // must equal the list it came from.
    void statusMessageReadsBackAsItWasBuilt() {
        const QList<ChannelStatus> channels = {
            {0, 12, 83000, kStatePlaying, 0, 0},
            {2, 5, 0, kStateStopped, 0, 0},
            {7, 40, 3599999, kStatePaused, 31, 125000},
        };
        const QString text = BuildStatusMessage(channels);
        // Each channel becomes its six fields joined by ';' and closed by '|', behind the command
        // "N2" and a leading '|'; the states appear as their words.
        QCOMPARE(text, QStringLiteral("N2|0;12;83000;播放;0;0|2;5;0;停止;0;0|"
                                      "7;40;3599999;暂停;31;125000|"));
        // SplitMessage separates the command "N2" from the payload, which carries the pieces.
        const Message m = SplitMessage(text);
        QCOMPARE(m.command, QStringLiteral("N2"));
        QVERIFY(IsCompleteStatus(m.payload));
        QCOMPARE(ParseStatusPieces(m.payload), channels);
        // No channel in use: an empty status is still a whole one.
        QVERIFY(IsCompleteStatus(SplitMessage(BuildStatusMessage({})).payload));
    }

    // Each piece here is 33 UTF-8 bytes: "0;999;3599999;" is 14, the two-character state word 6
    // and ";999;3599999|" 13. Eight of them plus "N2|" make 267 bytes.
    void eightChannelStatusIsLongerThanTheOldBuffer() {
        QList<ChannelStatus> channels;
        for (int i = 0; i < 8; ++i)
            channels << ChannelStatus{i, 999, 3599999, kStatePlaying, 999, 3599999};
        // What a 256-byte receive buffer cut: the status must be read whole.
        QVERIFY(BuildStatusMessage(channels).toUtf8().size() > 256);
    }

    // In these rows every complete payload ends in '|' and every incomplete one does not; a cut
    // piece is still parsed.
    void statusPieces_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("firstRow");
        QTest::newRow("whole") << "|0;1;500;播放;0;0|" << true << 1 << 0 << 1;
        // The cut second piece still counts, so 2 pieces.
        QTest::newRow("cut inside the last piece")
            << "|0;1;500;播放;0;0|1;4;12" << false << 2 << 0 << 1;
        QTest::newRow("cut before the first close") << "|0;1;5" << false << 1 << 0 << 1;
        // Text that is no status gives one piece whose index reads -1 and whose row reads 1.
        QTest::newRow("not a status") << "备份机" << false << 1 << -1 << 1;
        // An index that is not a number reads -1 while the row is still read, 3.
        QTest::newRow("index not a number") << "|x;3;0;播放;0;0|" << true << 1 << -1 << 3;
        // A missing row reads as 1.
        QTest::newRow("row missing") << "|4;;0;播放;0;0|" << true << 1 << 4 << 1;
        // Empty pieces between bars are skipped, so the one real piece comes first.
        QTest::newRow("empty pieces skipped") << "|||3;7;65000;暂停;0;0||" << true << 1 << 3 << 7;
    }
    void statusPieces() {
        QFETCH(QString, payload);
        QFETCH(bool, complete);
        QFETCH(int, pieces);
        QFETCH(int, firstIndex);
        QFETCH(int, firstRow);
        QCOMPARE(IsCompleteStatus(payload), complete);
        const QList<ChannelStatus> p = ParseStatusPieces(payload);
        QCOMPARE(p.size(), pieces);
        // Every row yields at least one piece, so first() always has something to read.
        QCOMPARE(p.first().index, firstIndex);
        QCOMPARE(p.first().row, firstRow);
    }

    // Lengths from 1 to 1024 are taken; 0 and anything larger are refused.
    void blockLengths_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("taken");
        QTest::newRow("empty") << qint64(0) << false;
        QTest::newRow("one byte") << qint64(1) << true;
        QTest::newRow("the whole area") << qint64(1024) << true;
        QTest::newRow("past the area") << qint64(1025) << false;
        // A negative length must be refused rather than wrap to a huge unsigned one.
        QTest::newRow("negative read as unsigned would be huge") << qint64(-1) << false;
    }
    void blockLengths() {
        QFETCH(qint64, length);
        QFETCH(bool, taken);
        QCOMPARE(IsValidBlockLength(length), taken);
    }

    // The answer must be the whole notice followed by the answer suffix, nothing more; an answer
    // to "N1" does not stand for one to a channel notice like "N403".
    void answerMatchesTheWholeText_data() {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("matches");
        QTest::newRow("all") << "N1"
                             << "N1收到" << true;
        QTest::newRow("own channel") << "N403"
                                     << "N403收到" << true;
        QTest::newRow("another channel's answer") << "N403"
                                                  << "N405收到" << false;
        QTest::newRow("the notice itself") << "N403"
                                           << "N403" << false;
        QTest::newRow("answer with more after it") << "N403"
                                                   << "N403收到了" << false;
        QTest::newRow("all for one") << "N403"
                                     << "N1收到" << false;
    }
    void answerMatchesTheWholeText() {
        QFETCH(QString, notice);
        QFETCH(QString, answer);
        QFETCH(bool, matches);
        QCOMPARE(IsAnswerTo(notice, answer), matches);
    }

    // The digits after "N4" give the channel, so "N403" is 3 and "N412" is 12; a bare "N4" gives
    // 1.
    void reloadNoticeChannel() {
        QCOMPARE(ReloadNoticeChannel(QStringLiteral("N403")), 3);
        QCOMPARE(ReloadNoticeChannel(QStringLiteral("N412")), 12);
        QCOMPARE(ReloadNoticeChannel(QStringLiteral("N4")), 1);
    }

    void signedTexts_data() {
        QTest::addColumn<QString>("attack");
        QTest::newRow("unsigned") << "unsigned";
        QTest::newRow("wrong key") << "wrong key";
        QTest::newRow("text changed") << "text changed";
        QTest::newRow("replayed") << "replayed";
        QTest::newRow("replayed from another address") << "other address";
    }
    void signedTexts() {
        QFETCH(QString, attack);
        const QHostAddress main(QStringLiteral("127.0.0.1"));
        // Both sides share the key "secret"; the two differ only in the second argument.
        MessageSigner sender("secret", 1000);
        MessageSigner receiver("secret", 5000);
        const QByteArray text = QStringLiteral("N3播出机").toUtf8();
        const QByteArray wire = sender.sign(text);
        // A datagram signed with the shared key passes once and gives back the text as it was.
        QCOMPARE(receiver.verify(wire, main, kKavroPort), std::optional<QByteArray>(text));

        QByteArray forged;
        QHostAddress from = main;
        if (attack == QLatin1String("unsigned")) {
            forged = text;
        } else if (attack == QLatin1String("wrong key")) {
            // Signed with a different key, so it must fail.
            MessageSigner stranger("guess", 2000000);
            forged = stranger.sign(text);
        } else if (attack == QLatin1String("text changed")) {
            forged = sender.sign(text);
            // Overwrites the first two bytes of the signed datagram after signing, so the
            // signature no longer covers what arrives.
            forged.replace(0, 2, "N1");
        } else if (attack == QLatin1String("replayed")) {
            // The same datagram that already passed at the first check is offered again.
            forged = wire;
        } else {
            // Another address has a counter of its own, but a copy of the main's datagram is
            // still the main's signature over the main's counter: it passes the check once.
            // What keeps it from ending a backup is the Server address check.
            QVERIFY(receiver.verify(wire, QHostAddress(QStringLiteral("127.0.0.9")), kKavroPort));
            forged = wire;
        }
        // Each forged datagram is refused from the main's own address.
        QVERIFY(!receiver.verify(forged, from, kKavroPort));
        // The next real one still passes.
        QVERIFY(receiver.verify(sender.sign(text), main, kKavroPort));
    }

    // A signer made without a key passes texts through unchanged both ways.
    void withoutKeyTextsGoAsTheyAre() {
        MessageSigner none;
        QCOMPARE(none.sign("N2备份机"), QByteArray("N2备份机"));
        QCOMPARE(none.verify("N2备份机", QHostAddress::LocalHost, kKavroPort),
                 std::optional<QByteArray>("N2备份机"));
    }

    // The watch on a simulated clock: ms of each status the main sends, -1 for one lost.
    void takeoverRule_data() {
        QTest::addColumn<QList<qint64>>("statusAt");
        QTest::addColumn<qint64>("runUntil");
        QTest::addColumn<qint64>("takeoverAt");  // -1: none
        // One lost answer used to put both computers on air.
        QTest::newRow("one lost answer") << QList<qint64>{0, 250, 750, 1000, 1250, 1500, 1750, 2000}
                                         << qint64(2000) << qint64(-1);
        // Statuses 1750 ms apart are late but never 2000 ms apart, so the backup never takes over.
        QTest::newRow("answers a little late")
            << QList<qint64>{0, 1750, 3500, 5250} << qint64(6000) << qint64(-1);
        // The last status is at 500 ms and the takeover comes at 2500 ms, 2000 ms later.
        QTest::newRow("main dies") << QList<qint64>{0, 250, 500} << qint64(5000) << qint64(2500);
        // With no status ever seen, the backup never takes over.
        QTest::newRow("never answered") << QList<qint64>{} << qint64(10000) << qint64(-1);
    }
    void takeoverRule() {
        QFETCH(QList<qint64>, statusAt);
        QFETCH(qint64, runUntil);
        QFETCH(qint64, takeoverAt);
        BackupWatch w;
        w.link();
        qint64 took = -1;
        // A status is delivered only when its listed time falls on one of the tick times.
        for (qint64 t = 0; t <= runUntil; t += BackupWatch::kPollMs) {
            if (statusAt.contains(t))
                w.onStatus(QStringLiteral("|0;1;0;播放;0;0|"), t);
            if (w.tick(t) == BackupWatch::Action::TakeOver) {
                // TakeOver is returned at most once in a run.
                QCOMPARE(took, -1);  // asked for once
                took = t;
            }
        }
        QCOMPARE(took, takeoverAt);
        // The backup stays on standby exactly when no takeover happened.
        QCOMPARE(w.standby(), takeoverAt < 0);
    }

    void onAirNeverStepsBackAndAlarmsOnce() {
        BackupWatch w;
        w.link();
        w.onStatus(QStringLiteral("|0;1;0;播放;0;0|"), 0);
        qint64 t = 0;
        while (w.tick(t) != BackupWatch::Action::TakeOver)
            t += BackupWatch::kPollMs;
        QVERIFY(!w.standby());
        // Still polling after the takeover.
        QCOMPARE(w.tick(t + 250), BackupWatch::Action::Poll);
        // The first status after the takeover reports the main as back; the next one, 250 ms
        // later, is ignored, so it is reported once.
        QCOMPARE(w.onStatus(QStringLiteral("|0;1;9;播放;0;0|"), t + 300),
                 BackupWatch::StatusResult::MainBack);
        QCOMPARE(w.onStatus(QStringLiteral("|0;1;9;播放;0;0|"), t + 550),
                 BackupWatch::StatusResult::Ignored);
        QVERIFY(!w.standby());
        // The kept status stays the last one from before the takeover; statuses that came later do
        // not replace it.
        QCOMPARE(w.keptStatus(), QStringLiteral("|0;1;0;播放;0;0|"));
        // Silent again, then back again: reported again.
        for (qint64 s = t + 750; s <= t + 3000; s += BackupWatch::kPollMs)
            QCOMPARE(w.tick(s), BackupWatch::Action::Poll);
        // After a silence from t + 750 to t + 3000 ms, a status reports the main back once more.
        QCOMPARE(w.onStatus(QStringLiteral("|0;1;9;播放;0;0|"), t + 3100),
                 BackupWatch::StatusResult::MainBack);
        // A disconnect does not take a backup on air off the air either.
        w.unlink();
        // Unlinking leaves a backup that has taken over on the air.
        QVERIFY(!w.standby());
    }

    // Once unlinked, the watch neither polls nor takes over, even though a status had been seen
    // before.
    void unlinkedBackupNeitherPollsNorTakesOver() {
        BackupWatch w;
        w.link();
        w.onStatus(QStringLiteral("|0;1;0;播放;0;0|"), 0);
        w.unlink();
        for (qint64 t = 0; t < 10000; t += BackupWatch::kPollMs)
            QCOMPARE(w.tick(t), BackupWatch::Action::None);
        QVERIFY(w.standby());
    }
};

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication that runs every slot of
// TestNetMessages.
QTEST_GUILESS_MAIN(TestNetMessages)
#include "test_netmessages.moc"
