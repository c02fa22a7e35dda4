// A shortened soak: eight channels for two simulated hours, a timed entry a minute on each, an
// insert every ten minutes that interrupts it, and the half-hourly time signals on all channels.
// No timed entry may be missed and every history record must be in place.
#include "playout/scenariofixture.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestPlayoutSoak : public QObject {
    Q_OBJECT
private slots:
    // The clock starts ten seconds before 07:00, so the first entries, at 07:00:0n, are reached
    // within the first run steps.
    void eightChannelsTwoHours() {
        Scenario s(at("2026-05-06 06:59:50.000"), false);
        s.bind(8);
        s.set("SelObject", "chkChl", "11111111");
        // The programme tone lasts 30 s and the insert tone 1 s, so an insert at second 10+n lands
        // ten seconds into the programme that started at second n.
        const QString prog = s.tone("prog.wav", 440, 30.0);
        const QString ins = s.tone("ins.wav", 1000, 1.0);
        QDir().mkpath(s.st.file("报时文件"));
        for (const char* name : {"07点30.Wav", "08点整.Wav", "08点30.Wav"})
            QVERIFY(makeTone(s.st.file(QStringLiteral("报时文件/") + name), 1500, 0.5).isEmpty());
        // Row r of the grid stands for the half hour starting (r-1)×30 minutes after midnight, so
        // rows 1 to 48 tick every half hour of the day.
        GridTable bs(3, 49);
        for (int r = 1; r <= 48; ++r)
            bs.setCell(1, r, QStringLiteral("√"));
        SaveGridToIni(s.st.ini(), QStringLiteral("BS"), bs);
        for (int n = 1; n <= 8; ++n) {
            QList<Entry> rows;
            for (int m = 0; m < 120; ++m) {
                // Each channel's entries sit n seconds into the minute, for example channel 3 at
                // minute 75 gives "08:15:03", so no two channels start together.
                const QString t = QString::asprintf("%02d:%02d:%02d", 7 + m / 60, m % 60, n);
                rows << Entry(kTypeTimedFile, prog, t, "00:00:30", "关闭");
                // Minutes 0, 10, … 110 give twelve inserts per channel, at second 10+n.
                if (m % 10 == 0)
                    rows << Entry(kTypeTimedFileInsert, ins,
                                  QString::asprintf("%02d:%02d:%02d", 7 + m / 60, m % 60, 10 + n),
                                  "00:00:01");
            }
            s.schedule(n, rows);
        }
        QVERIFY(s.start());
        s.runUntil(QTime(9, 0, 0), 200);

        for (int n = 1; n <= 8; ++n) {
            int programmes = 0, inserts = 0;
            for (const auto& r : s.records(n, "开始播出")) {
                const QTime t = r.at.time();
                if (r.item == QLatin1String("ins.wav")) {
                    ++inserts;
                    QCOMPARE(t.second(), 10 + n);
                    QVERIFY(t.minute() % 10 == 0);
                } else if (t.second() == n) {
                    ++programmes;
                    QVERIFY2(t.msec() < 5, qPrintable(r.at.toString("HH:mm:ss.zzz")));
                }
            }
            QCOMPARE(programmes, 120);
            QCOMPARE(inserts, 12);
            QCOMPARE(s.records(n, "暂停播出").size(), 12);
            QCOMPARE(s.records(n, "恢复播出").size(), 12);
            QCOMPARE(s.records(n, "播出完毕").size(), 120 + 12);
            QCOMPARE(s.records(n, "报时").size(), 3);  // 07:30, 08:00, 08:30
        }
        // Every record reached the day's history file, in the order made.
        GridTable his(6, 2);
        // Row 0 holds the header, so history[i] is row i+1; the first, middle and last records are
        // checked.
        LoadGridFromText(his, s.st.file("Played/2026-05-06.His"));
        QCOMPARE(his.rowCount() - 1, int(s.history.size()));
        for (int i : {0, int(s.history.size()) / 2, int(s.history.size()) - 1}) {
            const HistoryRecord& r = s.history[i];
            QCOMPARE(his.cell(1, i + 1).toInt(), r.channel);
            QCOMPARE(QFileInfo(his.cell(2, i + 1)).fileName(), r.item);
            QCOMPARE(his.cell(4, i + 1), r.at.toString("HH:mm:ss"));
            QCOMPARE(his.cell(5, i + 1), r.action);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayoutSoak)
#include "test_playoutsoak.moc"
