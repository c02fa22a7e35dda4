// Dead air heard on the air: a channel whose programme stays silent past the set seconds raises
// the alarm, runs the alarm command, carries out the chosen action and clears the alarm when
// sound returns; silence the operator chose raises nothing.

#include "playout/scenariofixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// Clock times of channel 1's alarm signals, filled by watch so the tests can check when each one
// fired.
struct AlarmTimes {
    QList<QDateTime> raised, cleared;
};

// Channel 1: a 30-second silent file at 08:00:00, then a 660 Hz tone.
void silentSchedule(Scenario& s, const QString& action, int seconds = 4) {
    s.bind(1);
    const QString silent = QStringLiteral("音乐/silent.wav");
    // The 0.0 argument makes this the silent file, and its whole 30 s carry no sound.
    QVERIFY(makeTone(s.st.file(silent), 440, 30.0, 0.0).isEmpty());
    const QString tone = s.tone("after.wav", 660, 3.0);
    // The tone follows as a sequential entry at 08:00:30, so sound returns as soon as the silent
    // file ends.
    s.schedule(1, {{kTypeTimedFile, silent, "08:00:00", "00:00:30", "关闭"},
                   {kTypeSeqFile, tone, {}, "00:00:03", "关闭", "08:00:30"}});
    // seconds defaults to 4, so with silence from 08:00:00 the alarm is due at about 08:00:04.
    s.set("Audio", "SilenceSeconds", QString::number(seconds));
    s.set("Audio", "SilenceAction", action);
}

void watch(Scenario& s, AlarmTimes& t) {
    DeadAirWatch& w = s.playout().deadAir();
    // Only channel 1 is recorded; s and t are captured by reference, so both must live as long as
    // the connections fire.
    QObject::connect(&w, &DeadAirWatch::alarmRaised, [&s, &t](int n) {
        if (n == 1)
            t.raised << s.clock.now();
    });
    QObject::connect(&w, &DeadAirWatch::alarmCleared, [&s, &t](int n) {
        if (n == 1)
            t.cleared << s.clock.now();
    });
}

// Both ends of the window are inclusive.
bool within(const QDateTime& t, const char* from, const char* to) {
    return t >= at(from) && t <= at(to);
}

}  // namespace

class TestDeadAir : public QObject {
    Q_OBJECT

private slots:
    void silenceRaisesAfterTheSetSecondsAndSoundClears() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        silentSchedule(s, "none");
        QTemporaryDir dir;
        const QString out = dir.filePath("alarm.txt");
        const QString script = dir.filePath("alarm.sh");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written whole, then renamed, so the test never reads it half-written.
        f.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                    .arg(out)
                    .toUtf8());
        f.close();
        // The owner-execute bit lets the script be run as the alarm command.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        s.set("Audio", "SilenceCommand", script);
        // watch is connected after start and before the run, so every alarm of the run is seen.
        QVERIFY(s.start());
        AlarmTimes t;
        watch(s, t);
        s.runUntil(QTime(8, 0, 31));

        QCOMPARE(t.raised.size(), 1);
        // Raised between 4.0 and 4.5 s into the silence, matching the 4 seconds set.
        QVERIFY2(within(t.raised[0], "2026-05-06 08:00:04.000", "2026-05-06 08:00:04.500"),
                 qPrintable(t.raised[0].toString()));
        QVERIFY(s.logged(QStringLiteral("频道1静音报警")));
        QCOMPARE(t.cleared.size(), 1);
        // Cleared within 600 ms of the tone starting at 08:00:30.
        QVERIFY2(within(t.cleared[0], "2026-05-06 08:00:30.000", "2026-05-06 08:00:30.600"),
                 qPrintable(t.cleared[0].toString()));
        QVERIFY(s.logged(QStringLiteral("频道1静音报警解除")));
        // The silent file played on to its end: no action was asked for.
        QCOMPARE(actions(s.records(1, "开始播出")),
                 QStringList({"开始播出 silent.wav", "开始播出 after.wav"}));
        // The command ran with the channel's number.
        QTRY_VERIFY(QFileInfo::exists(out));
        QFile o(out);
        QVERIFY(o.open(QIODevice::ReadOnly));
        // The script wrote its first argument, the channel number 1.
        QCOMPARE(o.readAll().trimmed(), QByteArray("1"));
    }

    // With the next action, the alarm at four seconds ends the silent entry early and the
    // following tone starts at once.
    void actionNextEndsTheSilentEntry() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        silentSchedule(s, "next");
        QVERIFY(s.start());
        AlarmTimes t;
        watch(s, t);
        s.runUntil(QTime(8, 0, 6));

        const auto started = s.records(1, "开始播出");
        QCOMPARE(actions(started), QStringList({"开始播出 silent.wav", "开始播出 after.wav"}));
        QVERIFY2(within(started[1].at, "2026-05-06 08:00:04.000", "2026-05-06 08:00:04.500"),
                 qPrintable(timeOf(started[1])));
        // hzAt divided by 10 and rounded gives 66 for the 660 Hz tone, allowing a small error in
        // the measured pitch.
        QCOMPARE(qRound(s.hzAt(s.air(1), at("2026-05-06 08:00:05.000")) / 10), 66);
        QCOMPARE(t.raised.size(), 1);
        QCOMPARE(t.cleared.size(), 1);
    }

    // With the filler action, idle play starts at the alarm and the 880 Hz filler is heard one
    // second later.
    void actionFillerPlaysFillerMusic() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        silentSchedule(s, "filler");
        const QString filler = s.tone("filler.wav", 880, 20.0);
        QVERIFY(s.start());
        // The filler list is set only after start, on the running playout.
        s.playout().filler().SetList({filler});
        AlarmTimes t;
        watch(s, t);
        s.runUntil(QTime(8, 0, 6));

        const auto idle = s.records(1, "开始空闲播出");
        QCOMPARE(idle.size(), 1);
        QVERIFY2(within(idle[0].at, "2026-05-06 08:00:04.000", "2026-05-06 08:00:04.500"),
                 qPrintable(timeOf(idle[0])));
        QCOMPARE(qRound(s.hzAt(s.air(1), at("2026-05-06 08:00:05.000")) / 10), 88);
        QCOMPARE(t.cleared.size(), 1);
    }

    // Channel 1 is stopped by the stop button at 08:00:01, so the silence that follows is chosen
    // and no alarm may be raised by 08:00:10.
    void stoppedChannelRaisesNothing() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        silentSchedule(s, "next");
        const QString tone = s.tone("t.wav", 660, 30.0);
        QVERIFY(s.start());
        AlarmTimes t;
        watch(s, t);
        s.runUntil(QTime(8, 0, 1));
        s.playout().entries().buttonStopClick(1);
        s.runUntil(QTime(8, 0, 10));
        QVERIFY(t.raised.isEmpty());
        QVERIFY(!s.logged(QStringLiteral("静音报警")));
        // Only the silent file started; after the stop the sequential tone never follows.
        QCOMPARE(s.records(1, "开始播出").size(), 1);
        Q_UNUSED(tone);
    }
};

QTEST_GUILESS_MAIN(TestDeadAir)
#include "test_deadair.moc"
