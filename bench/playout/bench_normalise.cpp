// How close normalised files come to the target on the air: five 1 kHz stereo tones from -35
// to -8 LUFS played in turn with Normalise on; each one's level in the air-check (a 1 kHz stereo
// sine reads its peak level in LUFS) against -23 LUFS.
//   normalised_level_error_lu: the largest distance (goal: at most 1)

#include "playout/scenariofixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

using namespace kavro;
using namespace kavro::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Scenario s(at("2026-05-06 07:59:58.000"));
    s.bind(1);
    const double levels[] = {-35, -30, -20, -12, -8};
    QList<Entry> rows;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        const QString rel = QStringLiteral("音乐/t%1.wav").arg(i);
        if (!makeTone(s.st.file(rel), 1000, 3.0, std::pow(10.0, levels[i] / 20)).isEmpty())
            return 1;
        paths << s.st.file(rel);
        const QString start = QStringLiteral("08:00:%1").arg(i * 3, 2, 10, QLatin1Char('0'));
        rows << Entry(kTypeTimedFile, rel, start, QStringLiteral("00:00:03"),
                      QStringLiteral("关闭"));
    }
    s.schedule(1, rows);
    s.set("Audio", "Normalise", "YES");
    if (!s.start())
        return 1;
    QElapsedTimer wait;
    wait.start();
    for (const QString& p : paths)
        while (!s.playout().loudness().Lookup(p)) {
            if (wait.elapsed() > 60000)
                return 1;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    s.runUntil(QTime(8, 0, 16));
    double worst = 0;
    const Wav air = s.air(1);
    for (int i = 0; i < 5; ++i) {
        const QDateTime t = at("2026-05-06 08:00:01.500").addSecs(i * 3);
        const double heard = 20 * std::log10(s.levelAt(air, t));
        std::fprintf(stderr, "%.0f LUFS file heard at %.2f\n", levels[i], heard);
        worst = std::max(worst, std::abs(heard + 23.0));
    }
    std::printf("normalised_level_error_lu: %.2f\n", worst);
    return 0;
}
