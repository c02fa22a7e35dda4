// Ads merged into a channel's schedule, heard on the air: a timed slot with two ads before the
// timed programme of the same second plays the ads in their order, then the programme, and the
// history records each as it starts.

#include "adedit/admerge.h"
#include "playout/scenariofixture.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestAdScenario : public QObject {
    Q_OBJECT

private slots:
    void timedSlotPlaysItsAdsBeforeTheEntryAtItsTime() {
        // Starting two seconds before the 08:00:00 slot gives the engine time to load the schedule
        // and merge the ads before the slot comes.
        Scenario s(at("2026-05-06 07:59:58.000"));
        s.bind(1);
        s.set("SelGGChl", "chkGG", "10000000");
        const QString x = s.tone("x.wav", 440, 1.0);
        const QString y = s.tone("y.wav", 660, 1.0);
        const QString p = s.tone("p.wav", 880, 2.0);
        s.schedule(1, {{kTypeTimedFile, p, "08:00:00", "00:00:02", "关闭"}});

        AdTables ads;
        ads.adList.setRowCount(3);
        // Row y carries level B and row x level A, so the expected order below (x, then y) shows
        // that level A plays first.
        const QStringList files = {y, x};  // the levels, not the list, give the order
        const QStringList levels = {"B", "A"};
        for (int i = 0; i < 2; ++i) {
            ads.adList.setCell(kAdColFile, i + 1, files[i]);
            ads.adList.setCell(kAdColDuration, i + 1, QStringLiteral("00:00:01"));
            ads.adList.setCell(kAdColEndDate, i + 1, QStringLiteral("2030-01-01"));
            // Both ads name slot 33, the slot that is marked timed below.
            ads.adList.setCell(kAdColSlots, i + 1, QStringLiteral("33,"));
            ads.adList.setCell(kAdColLevel, i + 1, levels[i]);
            ads.adList.setCell(kAdColWeekdays, i + 1, kAdAllWeekdays);
        }
        for (int slot = 1; slot <= kAdSlotCount; ++slot)
            ads.slotTable.setCell(kSlotColTime, slot, DefaultSlotTime(slot));
        ads.slotTable.setCell(kSlotColTimed, 33, kAdMark);  // 08:00:00
        ads.rebuildWorkingList();
        SaveAdList(ads, s.st.path(), 1);
        SaveAdSlots(ads, s.st.path(), 1);

        const QString station = s.st.path();
        // The hook is installed before Startup, so the schedule the engine loads already contains
        // the merged ads; the engine it captures by reference is owned by the Scenario and
        // outlives the run.
        s.beforeStartup = [station](PlayoutEngine& engine) {
            engine.scheduleLoader().mergeAds = [&engine, station](TChannel& c) {
                QString error;
                if (MergeChannelAds(c.schedule, station, c.number, c.programmeDay, &error))
                    return true;
                engine.LogOperation(error);
                return false;
            };
        };
        QVERIFY(s.start());
        // Timeline: x 08:00:00–01, y 01–02, p 02–04, so the run ends just as p finishes.
        s.runUntil(QTime(8, 0, 4));

        const auto started = s.records(1, "开始播出");
        QCOMPARE(actions(started),
                 QStringList({"开始播出 x.wav", "开始播出 y.wav", "开始播出 p.wav"}));
        QVERIFY2(started[0].at < at("2026-05-06 08:00:00.200"), qPrintable(timeOf(started[0])));
        const Wav air = s.air(1);
        // Dividing by 10 and rounding allows a few hertz of measurement error: 440 Hz gives 44.
        // Each reading is taken 300 ms or more inside its tone's second, away from the boundaries.
        QCOMPARE(qRound(s.hzAt(air, at("2026-05-06 08:00:00.300")) / 10), 44);
        QCOMPARE(qRound(s.hzAt(air, at("2026-05-06 08:00:01.300")) / 10), 66);
        QCOMPARE(qRound(s.hzAt(air, at("2026-05-06 08:00:02.500")) / 10), 88);
    }
};

QTEST_GUILESS_MAIN(TestAdScenario)
#include "test_adscenario.moc"
