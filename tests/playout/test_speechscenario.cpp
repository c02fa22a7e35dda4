// Spoken text entries on the air of a stepped station: a text is heard from its second for about
// the length its measured reading speed gives, and the schedule goes on after it; a text with
// nothing to say moves on at once, on the channel that had it; an insert stops a text at a word
// and the text resumes from that word.

#include "common/textcodec.h"
#include "playout/scenariofixture.h"
#include "playout/speechtext.h"

#include <QFile>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
void writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// First frame at or after `from` whose level is above the noise floor.
std::int64_t firstSound(const Wav& w, std::int64_t from) {
    return firstLoud(w, 0, 300, from);
}
}  // namespace

class TestSpeechScenario : public QObject {
    Q_OBJECT

private slots:
    void textIsHeardForItsMeasuredLengthThenTheNextEntry() {
        Scenario s(at("2026-05-06 07:59:58.000"));
        s.bind(1);
        const QString text =
            QStringLiteral("今天白天晴转多云，气温十八到二十五度。明天有小雨，请注意带伞。");
        QDir(s.st.path()).mkpath(QStringLiteral("文本"));
        writeText(s.st.file(QStringLiteral("文本/天气.txt")), toGbk(text));
        const QString p = s.tone("p.wav", 880, 1.0);
        Entry speech(kTypeTimedFile, QStringLiteral("文本/天气.txt"), "08:00:00");
        speech.remark = QStringLiteral("0,100,");
        s.schedule(1, {speech, Entry(kTypeSeqFile, p, {}, "00:00:01", "关闭", "08:00:20")});
        QVERIFY(s.start());
        QList<int> words;
        QObject::connect(&s.playout().speech(), &SpeechPlayout::wordReached,
                         [&words](int, int position, int, int) { words << position; });

        // The reading speed as the editor measures it gives the length the text should take.
        const QString voice = s.playout().speechSynth().voices().value(0).identifier;
        const double rate = MeasureReadingRate(s.playout().speechSynth(), voice, 0);
        const qint64 predicted = SpokenLengthMs(GbkBytes(text), rate);
        QVERIFY2(predicted > 3000, qPrintable(QString::number(predicted)));

        s.runUntil(QTime(8, 0, 0).addMSecs(int(predicted * 1.25) + 2000));

        const auto started = s.records(1, "开始播出");
        QVERIFY(started.size() >= 2);
        QCOMPARE(started[0].item, QStringLiteral("天气.txt"));
        QVERIFY2(started[0].at < at("2026-05-06 08:00:00.200"), qPrintable(timeOf(started[0])));
        const auto ended = s.records(1, "播出完毕");
        QVERIFY(!ended.isEmpty());
        QCOMPARE(ended[0].item, QStringLiteral("天气.txt"));
        const qint64 heard = started[0].at.msecsTo(ended[0].at);
        qInfo("heard %lld ms, the measured rate predicts %lld ms", heard, predicted);
        QVERIFY2(
            heard > predicted * 0.75 && heard < predicted * 1.25,
            qPrintable(QStringLiteral("heard %1 ms, predicted %2 ms").arg(heard).arg(predicted)));
        QCOMPARE(started[1].item, QStringLiteral("p.wav"));
        QVERIFY(started[1].at.msecsTo(ended[0].at) <= 0);
        QVERIFY(ended[0].at.msecsTo(started[1].at) < 200);

        // On the air: the voice from its second on, then the tone.
        const Wav air = s.air(1);
        const std::int64_t from = s.frameAt(at("2026-05-06 08:00:00.000"));
        const std::int64_t first = firstSound(air, from);
        QVERIFY2(first >= from && first - from < 44100 / 2,
                 qPrintable(QString::number((first - from) * 1000 / 44100)));
        QCOMPARE(qRound(s.hzAt(air, started[1].at.addMSecs(300)) / 10), 88);
        // The words heard went forward through the text.
        QVERIFY(words.size() > 10);
        QVERIFY(std::is_sorted(words.begin(), words.end()));
        QVERIFY(words.last() > text.size() / 2);
        // Character positions: bytes of the GBK text would run past its end.
        QVERIFY(words.last() < text.size());
    }

    void textWithNothingToSayMovesOnWithinASecond_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file stayed silent for ever") << QByteArray();
        QTest::newRow("blank lines only") << QByteArray("\r\n  \r\n");
        QTest::newRow("byte-order mark and nothing else") << QByteArray("\xEF\xBB\xBF");
    }
    void textWithNothingToSayMovesOnWithinASecond() {
        QFETCH(QByteArray, content);
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(2);
        writeText(s.st.file(QStringLiteral("音乐/空.txt")), content);
        const QString p = s.tone("p.wav", 660, 1.0);
        s.schedule(1, {});
        // Channel 2: the end must be recorded for the channel that spoke.
        s.schedule(2, {Entry(kTypeTimedFile, QStringLiteral("音乐/空.txt"), "08:00:00"),
                       Entry(kTypeSeqFile, p, {}, "00:00:01", "关闭", "08:00:10")});
        QVERIFY(s.start());
        s.runUntil(QTime(8, 0, 2));

        QVERIFY(s.records(1).isEmpty());
        const auto ended = s.records(2, "播出完毕");
        QVERIFY(!ended.isEmpty());
        QCOMPARE(ended[0].item, QStringLiteral("空.txt"));
        const auto started = s.records(2, "开始播出");
        QCOMPARE(actions(started), QStringList({"开始播出 空.txt", "开始播出 p.wav"}));
        QVERIFY2(started[1].at < at("2026-05-06 08:00:01.000"), qPrintable(timeOf(started[1])));
    }

    void fileStillPlayingDoesNotEndATextStartedOverIt() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        const QString a = s.tone("a.wav", 440, 4.0);
        const QString p = s.tone("p.wav", 880, 1.0);
        writeText(s.st.file(QStringLiteral("音乐/通知.txt")),
                  toGbk(QStringLiteral("请注意，今天下午三点停电检修，请大家做好准备。")));
        s.schedule(1, {Entry(kTypeTimedFile, a, "08:00:00", "00:00:04", "关闭"),
                       Entry(kTypeTimedFile, QStringLiteral("音乐/通知.txt"), "08:00:02"),
                       Entry(kTypeSeqFile, p, {}, "00:00:01", "关闭", "08:00:12")});
        QVERIFY(s.start());
        // New entries do not stop what plays: the file must still not sound on under the text,
        // nor its end move the schedule on while the text is read.
        s.playout().settings().setForceStopCB(false);
        s.runUntil(QTime(8, 0, 6));
        QVERIFY(s.playout().speech().Speaking(1));
        QVERIFY(s.records(1, "开始播出").size() == 2);
        const Wav air = s.air(1);
        QVERIFY(s.hzAt(air, at("2026-05-06 08:00:01.000")) > 400);
        QVERIFY(qRound(s.hzAt(air, at("2026-05-06 08:00:03.000")) / 10) != 44);
    }

    void resumePointPastAnEditedTextMovesOn() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        writeText(s.st.file(QStringLiteral("音乐/短.txt")), toGbk(QStringLiteral("短文本。")));
        const QString p = s.tone("p.wav", 660, 1.0);
        s.schedule(1, {Entry(kTypeSeqFile, QStringLiteral("音乐/短.txt"), {}, "00:00:05", "关闭",
                             "09:00:00"),
                       Entry(kTypeSeqFile, p, {}, "00:00:01", "关闭", "09:00:05")});
        QVERIFY(s.start());
        s.runUntil(QTime(8, 0, 0));
        // Saved at character 500 of a text that has since become four characters long.
        QVERIFY(s.playout().entries().StartEntry(1, 1, 500));
        s.run(1000);
        QCOMPARE(actions(s.records(1)),
                 QStringList({"开始播出 短.txt", "播出完毕 短.txt", "开始播出 p.wav"}));
    }

    void synthesisFailureEndsTheText() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        QVERIFY(s.start());
        TSpeechSynth& synth = s.playout().speechSynth();
        const auto job = synth.createJob(QStringLiteral("天气预报"), 0,
                                         QStringLiteral("no/such-voice"), 175, 44100);
        synth.start(job);
        QTRY_VERIFY(job->finished());
        QVERIFY(job->failed());
        QVERIFY(!job->failure().isEmpty());
    }

    void insertStopsTheTextAtAWordAndItResumesThere() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        const QString text = QStringLiteral(
            "the quick brown fox jumps over the lazy dog while seven clever monkeys count "
            "their bananas under the warm summer sun and nobody minds at all today");
        writeText(s.st.file(QStringLiteral("音乐/story.txt")), text.toLatin1());
        const QString jingle = s.tone("jingle.wav", 440, 1.0);
        s.schedule(1, {Entry(kTypeTimedFile, QStringLiteral("音乐/story.txt"), "08:00:00"),
                       Entry(kTypeTimedFileInsert, jingle, "08:00:03", "00:00:01")});
        QVERIFY(s.start());
        s.runUntil(QTime(8, 0, 3, 500));

        const SavedProgramme saved = s.engine->channel(1).play.savedProgramme;
        QVERIFY(saved.saved);
        const int at3 = saved.position;
        QVERIFY2(at3 > 0 && at3 < text.size(), qPrintable(QString::number(at3)));
        QVERIFY2(text[at3 - 1] == QLatin1Char(' ') && text[at3] != QLatin1Char(' '),
                 qPrintable(text.mid(at3 - 3, 8)));
        // Silent while the jingle plays: the text stopped.
        QVERIFY(!s.playout().speech().Speaking(1));

        s.runUntil(QTime(8, 0, 4, 300));
        QVERIFY(s.playout().speech().Speaking(1));
        // The resumed text starts from the saved word, not from the beginning.
        QCOMPARE(s.playout().speech().Position(1), at3);
        const auto resumed = s.records(1, "恢复播出");
        QCOMPARE(resumed.size(), 1);
        QCOMPARE(resumed[0].item, QStringLiteral("story.txt"));
        s.runUntil(QTime(8, 0, 6));
        QVERIFY(s.playout().speech().Position(1) > at3);
    }
};

QTEST_GUILESS_MAIN(TestSpeechScenario)
#include "test_speechscenario.moc"
