// How late the dead-air alarm comes: a channel plays a tone, then a silent file; the alarm's
// clock time minus the start of the silence minus the set seconds, over a few runs started at
// different offsets against the watch's 100 ms poll.
//   deadair_detect_delay_s: the largest delay (goal: at most 0.5)

#include "playout/scenariofixture.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kavro;
using namespace kavro::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double worst = 0;
    for (int offsetMs : {0, 30, 70}) {
        Scenario s(at("2026-05-06 07:59:59.000").addMSecs(offsetMs), false);
        s.bind(1);
        const QString tone = s.tone("t.wav", 440, 2.0);
        const QString silent = QStringLiteral("音乐/silent.wav");
        if (!makeTone(s.st.file(silent), 440, 15.0, 0.0).isEmpty())
            return 1;
        s.schedule(1, {{kTypeTimedFile, tone, "08:00:00", "00:00:02", "关闭"},
                       {kTypeSeqFile, silent, {}, "00:00:15", "关闭", "08:00:02"}});
        s.set("Audio", "SilenceSeconds", "5");
        s.keepLog = false;
        if (!s.start())
            return 1;
        QDateTime raised;
        QObject::connect(&s.playout().deadAir(), &DeadAirWatch::alarmRaised, [&](int) {
            if (!raised.isValid())
                raised = s.clock.now();
        });
        s.runUntil(QTime(8, 0, 10));
        const auto started = s.records(1, "开始播出");
        if (!raised.isValid() || started.size() < 2) {
            std::fprintf(stderr, "no alarm\n");
            return 1;
        }
        const double delay = started[1].at.msecsTo(raised) / 1000.0 - 5.0;
        worst = std::max(worst, delay);
    }
    std::printf("deadair_detect_delay_s: %.3f\n", worst);
    return 0;
}
