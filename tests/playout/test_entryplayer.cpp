// Scenario tests of playing schedule entries: timed starts and their sequential followers,
// inserts that save and resume the programme, what follows the end of a segment, missing files.
#include "playout/scenariofixture.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
const QString kStartOfDay = QStringLiteral("2026-05-06 06:59:58.000");

QString timeOf(const HistoryRecord& r) {
    return r.at.toString(QStringLiteral("HH:mm:ss.zzz"));
}

QStringList actions(const QList<HistoryRecord>& records) {
    QStringList out;
    for (const auto& r : records)
        out << r.action + QLatin1Char(' ') + r.item;
    return out;
}
}  // namespace

class TestEntryPlayer : public QObject {
    Q_OBJECT
private slots:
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
        QCOMPARE(actions(started), QStringList({"开始播出 a.wav", "开始播出 b.wav",
                                                "开始播出 c.wav"}));
        QCOMPARE(timeOf(started[0]).left(8), QStringLiteral("07:00:00"));
        QCOMPARE(s.records(1, "播出完毕").size(), 3);

        const Wav w = s.air(1);
        // The first sound is within a device period of the second.
        const std::int64_t first = firstLoud(w, 0, 10, s.frameAt(at("2026-05-06 06:59:59.000")));
        const std::int64_t due = s.frameAt(at("2026-05-06 07:00:00.000"));
        QVERIFY2(first >= due && first - due <= 44100 * 15 / 1000,
                 qPrintable(QStringLiteral("first sample %1 frames after the second")
                                .arg(first - due)));
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:00.600")) / 10), 44);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:01.700")) / 10), 66);
        QCOMPARE(qRound(s.hzAt(w, at("2026-05-06 07:00:02.800")) / 10), 88);
        QCOMPARE(s.hzAt(w, at("2026-05-06 07:00:03.500")), 0.0);  // "关闭": silence
    }
};

QTEST_GUILESS_MAIN(TestEntryPlayer)
#include "test_entryplayer.moc"
