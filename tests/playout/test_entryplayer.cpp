// Scenario tests of playing schedule entries: timed starts and their sequential followers,
// inserts that save and resume the programme, what follows the end of a segment, missing files.
#include "playout/scenariofixture.h"

#include "audio/lockholder.h"
#include "common/textcodec.h"

#include <QTest>

#include <future>
#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {
const QString kStartOfDay = QStringLiteral("2026-05-06 06:59:58.000");

// A busy stretch of one channel: a timed entry cut short by an insert that saves it and
// resumes it fading in, the fade-out before the next timed entry, a follower, ends of play that
// fall between scheduler ticks. Returns every history record with its millisecond and the
// air-check's samples.
struct RunResult {
    QStringList records;
    std::vector<std::int16_t> air;
};
RunResult runBusyStretch() {
    Scenario s(at("2026-05-06 06:59:58.000"));
    s.bind(1);
    s.set("SHUTDOWN", "spFadeOut", "1");
    s.set("SHUTDOWN", "spInResume", "300");
    const QString a = s.tone("a.wav", 440, 4.0), b = s.tone("b.wav", 660, 0.77),
                  c = s.tone("c.wav", 880, 1.3), i = s.tone("i.wav", 1000, 0.61);
    s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:04"},
                   {kTypeTimedFileInsert, i, "07:00:01", "00:00:01"},
                   {kTypeTimedFile, b, "07:00:04"},
                   {kTypeSeqFile, c, {}, "00:00:02", "关闭"}});
    RunResult r;
    if (!s.start())
        return r;
    // Coarse steps: each one crosses worker steps, device periods and scheduler ticks at once.
    s.runUntil(QTime(7, 0, 8), 70);
    for (const auto& h : s.history)
        r.records << timeOf(h) + QLatin1Char(' ') + h.action + QLatin1Char(' ') + h.item;
    s.engine->Shutdown();
    r.air = s.air(1).samples;
    return r;
}
}  // namespace

class TestEntryPlayer : public QObject {
    Q_OBJECT
private slots:
    // The scenario tests judge what went to air by the millisecond; that is only sound when a run
    // is a function of its inputs alone: threads that wake late on a busy machine must not move
    // an end of play, a refill or a fade step to another instant.
    void sameInputsGiveTheSameAirEveryRun() {
        const RunResult first = runBusyStretch();
        QVERIFY(first.records.size() >= 8);
        for (int run = 2; run <= 3; ++run) {
            const RunResult again = runBusyStretch();
            QCOMPARE(again.records, first.records);
            QVERIFY2(again.air == first.air,
                     qPrintable(QStringLiteral("air-check of run %1 differs").arg(run)));
        }
    }

    void timedEntryStartsOnItsSecondAndFollowersChain() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 1.0), b = s.tone("b.wav", 660, 1.0),
                      c = s.tone("c.wav", 880, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00"},
                       {kTypeSeqFile, b},
                       {kTypeSeqFile, c, {}, "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 4));

        const auto started = s.records(1, "开始播出");
        QCOMPARE(actions(started),
                 QStringList({"开始播出 a.wav", "开始播出 b.wav", "开始播出 c.wav"}));
        QCOMPARE(timeOf(started[0]).left(8), QStringLiteral("07:00:00"));
        QCOMPARE(s.records(1, "播出完毕").size(), 3);

        const Wav w = s.air(1);
        // The first sound is within a device period of the second.
        const std::int64_t first = firstLoud(w, 0, 10, s.frameAt(at("2026-05-06 06:59:59.000")));
        const std::int64_t due = s.frameAt(at("2026-05-06 07:00:00.000"));
        QVERIFY2(
            first >= due && first - due <= 44100 * 15 / 1000,
            qPrintable(QStringLiteral("first sample %1 frames after the second").arg(first - due)));
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:00.600")) / 10), 44);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:01.700")) / 10), 66);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:02.800")) / 10), 88);
        QCOMPARE(s.hzAt(w, at("2026-05-06 07:00:03.500")), 0.0);  // "关闭": silence
    }

    // An insert stops the programme and saves its place; at the end of the insert the programme
    // comes back at that place (so it ends late by the insert's length), fading in.
    void insertSavesAndResumesTheProgramme() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 4.0), i = s.tone("i.wav", 1000, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:04", "关闭"},
                       {kTypeTimedFileInsert, i, "07:00:02", "00:00:01"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 6));

        QCOMPARE(
            actions(s.records(1)),
            QStringList({"开始播出 a.wav", "暂停播出 a.wav", "开始播出 i.wav", "播出完毕 i.wav",
                         "开始播出 a.wav", "恢复播出 a.wav", "播出完毕 a.wav"}));
        const auto end = s.records(1, "播出完毕").last();
        // 4 s of programme + 1 s of insert: the resumed part is the 2 s not yet played.
        QVERIFY2(qAbs(at("2026-05-06 07:00:05.000").msecsTo(end.at)) < 150,
                 qPrintable(timeOf(end)));
        const Wav w = s.air(1);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:02.400")) / 10), 100);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:04.000")) / 10), 44);
        // The 500 ms fade-in of the resumed programme.
        QVERIFY(s.levelAt(w, at("2026-05-06 07:00:03.050")) <
                0.5 * s.levelAt(w, at("2026-05-06 07:00:04.000")));
        QVERIFY(s.logged(QStringLiteral("--频道1恢复现场:定时文件播出")));
    }

    void insertInterruptingAnInsertKeepsTheFirstSavedProgramme() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 6.0), i1 = s.tone("i1.wav", 1000, 2.0),
                      i2 = s.tone("i2.wav", 1500, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:06", "关闭"},
                       {kTypeTimedFileInsert, i1, "07:00:02", "00:00:02"},
                       {kTypeTimedFileInsert, i2, "07:00:03", "00:00:01"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 10));

        QCOMPARE(actions(s.records(1, "开始播出")),
                 QStringList(
                     {"开始播出 a.wav", "开始播出 i1.wav", "开始播出 i2.wav", "开始播出 a.wav"}));
        // a resumed at 07:00:04 with its 4 s left: the first interruption's place was kept.
        const auto end = s.records(1, "播出完毕").last();
        QCOMPARE(end.item, QStringLiteral("a.wav"));
        QVERIFY2(qAbs(at("2026-05-06 07:00:08.000").msecsTo(end.at)) < 150,
                 qPrintable(timeOf(end)));
        QCOMPARE(s.records(1, "恢复播出").size(), 1);
    }

    void segmentEndFollowsColumn13_data() {
        QTest::addColumn<QString>("column13");
        QTest::addColumn<bool>("useFree");
        QTest::addColumn<QStringList>("after");  // history after the end of a.wav
        QTest::newRow("开启 starts filler music")
            << "开启" << false << QStringList{"开始空闲播出 f1.wav"};
        QTest::newRow("关闭 stays silent even with filler in use")
            << "关闭" << true << QStringList{};
        QTest::newRow("循环 starts the segment again at its timed head")
            << "循环" << false << QStringList{"开始播出 a.wav", "播出完毕 a.wav", "开始播出 b.wav"};
        QTest::newRow("empty with filler in use plays filler")
            << "" << true << QStringList{"开始空闲播出 f1.wav"};
        QTest::newRow("empty without filler is silent") << "" << false << QStringList{};
    }

    void segmentEndFollowsColumn13() {
        QFETCH(QString, column13);
        QFETCH(bool, useFree);
        QFETCH(QStringList, after);
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        s.set("START", "chkUseFree", useFree ? "YES" : "NO");
        const QString a = s.tone("a.wav", 440, 1.0), b = s.tone("b.wav", 660, 1.0);
        const QString f1 = s.tone("f1.wav", 1500, 3.0);
        s.tone("f2.wav", 1700, 3.0);
        QFile list(s.st.file("空闲音乐.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(toGbk("   1^^音乐/f1.wav^^\r\n   2^^音乐/f2.wav^^\r\n"));
        list.close();
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:01"},
                       {kTypeSeqFile, b, {}, "00:00:01", column13}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 3, 500));

        QStringList got = actions(s.records(1));
        QCOMPARE(got.mid(0, 4), QStringList({"开始播出 a.wav", "播出完毕 a.wav", "开始播出 b.wav",
                                             "播出完毕 b.wav"}));
        QCOMPARE(got.mid(4), after);
    }

    // A looping segment ("循环") in which nothing can start: a relay row (skipped while relays
    // cannot run) or files that are missing. It must not go round again and again: over a
    // minute the operation log stays short, the channel takes filler music or stays quiet, and
    // the next timed entry starts on its second.
    void loopingSegmentThatCannotPlayDoesNotSpin_data() {
        QTest::addColumn<QString>("head");  // type of the segment's timed head
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fillerList");
        QTest::addColumn<QStringList>("started");
        QTest::newRow("relay row, no filler: quiet until the next timed entry")
            << kTypeTimedRelay << "LINE1" << false << QStringList{"开始播出 b.wav"};
        QTest::newRow("relay row with filler music")
            << kTypeTimedRelay << "LINE1" << true
            << QStringList{"开始空闲播出 f1.wav", "开始播出 b.wav"};
        QTest::newRow("missing files with filler music")
            << kTypeTimedFile << "音乐/缺.wav" << true
            << QStringList{"开始空闲播出 f1.wav", "开始播出 b.wav"};
        QTest::newRow("missing files, no filler")
            << kTypeTimedFile << "音乐/缺.wav" << false << QStringList{"开始播出 b.wav"};
        QTest::newRow("files that cannot be decoded, with filler music")
            << kTypeTimedFile << "音乐/坏.wav" << true
            << QStringList{"开始空闲播出 f1.wav", "开始播出 b.wav"};
    }
    void loopingSegmentThatCannotPlayDoesNotSpin() {
        QFETCH(QString, head);
        QFETCH(QString, file);
        QFETCH(bool, fillerList);
        QFETCH(QStringList, started);
        Scenario s(at("2026-05-06 06:59:58.000"), false);
        s.bind(1);
        const QString b = s.tone("b.wav", 660, 1.0);
        s.tone("f1.wav", 1500, 60.0);
        QFile bad(s.st.file("音乐/坏.wav"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(4096, 'x'));
        bad.close();
        if (fillerList) {
            QFile list(s.st.file("空闲音乐.dat"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(toGbk("   1^^音乐/f1.wav^^\r\n"));
            list.close();
        }
        const QString seq = head == kTypeTimedRelay ? kTypeSeqRelay : kTypeSeqFile;
        s.schedule(1, {{head, file, "07:00:00", "00:00:10"},
                       {seq, file, {}, "00:00:10", "循环"},
                       {kTypeTimedFile, b, "07:00:50", "00:00:01", "关闭"}});
        QVERIFY(s.start());
        const qsizetype before = s.logLines.size();
        s.runUntil(QTime(7, 0, 58), 50);

        QStringList got;
        for (const auto& r : s.records(1))
            if (r.action.startsWith(QStringLiteral("开始")))
                got << r.action + QLatin1Char(' ') + r.item;
        QCOMPARE(got, started);
        const auto b0 = s.records(1, "开始播出").value(0);
        QVERIFY2(qAbs(at("2026-05-06 07:00:50.000").msecsTo(b0.at)) < 100, qPrintable(timeOf(b0)));
        // The segment's start, the reason it does not loop, the filler and b: a few lines, not
        // one batch per event-loop turn.
        QVERIFY2(s.logLines.size() - before < 40,
                 qPrintable(QString::number(s.logLines.size() - before)));
    }

    void fillerPositionIsSharedByChannels() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(2);
        const QString a = s.tone("a.wav", 440, 1.0);
        s.tone("f1.wav", 1500, 5.0);
        s.tone("f2.wav", 1700, 5.0);
        s.set("START", "chkUseFree", "YES");
        QFile list(s.st.file("空闲音乐.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(toGbk("   1^^音乐/f1.wav^^\r\n   2^^音乐/f2.wav^^\r\n"));
        list.close();
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:01", "开启"}});
        s.schedule(2, {{kTypeTimedFile, a, "07:00:01", "00:00:01", "开启"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 3));
        QCOMPARE(s.records(1, "开始空闲播出").value(0).item, QStringLiteral("f1.wav"));
        QCOMPARE(s.records(2, "开始空闲播出").value(0).item, QStringLiteral("f2.wav"));
        QCOMPARE(ReadIniString(s.st.ini(), "Start", "LastMusicPos"), QStringLiteral("2"));
    }

    void missingFileFollowsNoStop_data() {
        QTest::addColumn<bool>("noStop");
        QTest::addColumn<QStringList>("started");
        QTest::newRow("on: the next valid entry plays")
            << true << QStringList{"开始播出 a.wav", "开始播出 b.wav"};
        QTest::newRow("off: filler music")
            << false << QStringList{"开始播出 a.wav", "开始空闲播出 f1.wav"};
    }

    void missingFileFollowsNoStop() {
        QFETCH(bool, noStop);
        QFETCH(QStringList, started);
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        s.set("SHUTDOWN", "NoStop", noStop ? "YES" : "NO");
        const QString a = s.tone("a.wav", 440, 1.0), b = s.tone("b.wav", 660, 1.0);
        s.tone("f1.wav", 1500, 3.0);
        QFile list(s.st.file("空闲音乐.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(toGbk("   1^^音乐/f1.wav^^\r\n"));
        list.close();
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:01"},
                       {kTypeSeqFile, QStringLiteral("音乐/没有这个文件.wav")},
                       {kTypeSeqFile, b, {}, "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 3));
        QStringList got;
        for (const auto& r : s.records(1))
            if (r.action.startsWith(QStringLiteral("开始")))
                got << r.action + QLatin1Char(' ') + r.item;
        QCOMPARE(got, started);
    }

    // A timed entry whose own file is missing must not play the previous entry's file again.
    void missingTimedFileDoesNotReplayThePreviousEntry() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 3.0), b = s.tone("b.wav", 660, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:01", "关闭"},
                       {kTypeTimedFile, QStringLiteral("音乐/缺.wav"), "07:00:01"},
                       {kTypeSeqFile, b, {}, "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 3));
        QCOMPARE(actions(s.records(1, "开始播出")),
                 QStringList({"开始播出 a.wav", "开始播出 b.wav"}));
        QVERIFY(s.logged(QStringLiteral("文件不存在,播出失败:音乐/缺.wav")));
    }

    // A start whose player cannot be driven (its lock held elsewhere) is a failed start: logged,
    // never reported as playing, and the next entry follows as for a file that cannot be opened.
    void startOnABusyPlayerFailsAndTheChainGoesOn() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        s.set("SHUTDOWN", "NoStop", "YES");
        const QString a = s.tone("a.wav", 440, 1.0), b = s.tone("b.wav", 660, 1.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00"}, {kTypeSeqFile, b, {}, "00:00:01", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(6, 59, 59, 500));
        TChannel& c = s.engine->channel(1);
        QVERIFY(c.standby && c.standby->FileName().endsWith(QStringLiteral("a.wav")));
        {
            // a.wav was opened ahead on the standby player, which is busy when a starts.
            LockHolder busy(c.standby);
            s.runUntil(QTime(7, 0, 0, 500));
        }
        s.runUntil(QTime(7, 0, 2));
        QVERIFY(s.logged(QStringLiteral("播出失败:定时文件播出")));
        QVERIFY(s.logged(QStringLiteral("player busy")));
        QVERIFY(!s.logged(QStringLiteral("播放成功:") + a));
        QCOMPARE(actions(s.records(1)), QStringList({"开始播出 b.wav", "播出完毕 b.wav"}));
        const Wav w = s.air(1);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:00.600")) / 10), 66);
    }

    void operatorPauseAndResumeFadeBackIn() {
        Scenario s(at("2026-05-06 06:59:58.000"));
        s.bind(1);
        s.set("SHUTDOWN", "spInResume", "400");
        const QString a = s.tone("a.wav", 440, 5.0);
        s.schedule(1, {{kTypeTimedFile, a, "07:00:00", "00:00:05", "关闭"}});
        QVERIFY(s.start());
        s.runUntil(QTime(7, 0, 1));
        EntryPlayer& e = s.playout().entries();
        e.buttonPauseClick(1);
        QVERIFY(e.ChannelStateText(1).startsWith(QStringLiteral("频道1 ")));
        s.run(1000);
        e.btnRePlayClick(1);
        s.runUntil(QTime(7, 0, 6, 500));
        QCOMPARE(actions(s.records(1)), QStringList({"开始播出 a.wav", "暂停播出 a.wav",
                                                     "恢复播出 a.wav", "播出完毕 a.wav"}));
        const Wav w = s.air(1);
        QCOMPARE(s.hzAt(w, at("2026-05-06 07:00:01.500")), 0.0);
        QVERIFY(s.levelAt(w, at("2026-05-06 07:00:02.000")) <
                0.5 * s.levelAt(w, at("2026-05-06 07:00:03.000")));
        QVERIFY2(qAbs(at("2026-05-06 07:00:06.000").msecsTo(s.records(1).last().at)) < 150,
                 qPrintable(timeOf(s.records(1).last())));
    }
};

QTEST_GUILESS_MAIN(TestEntryPlayer)
#include "test_entryplayer.moc"
