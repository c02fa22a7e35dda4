// How long a day template takes from the menu item to the disk:
//
// template_4_openings_ms  generate the four-openings template (192 rows), then save it as the
//                         channel's schedule (the check and one atomic write) with its 96
//                         time-signal texts (wall time of the fastest of seven runs, each into a
//                         fresh station folder; goal: 200 ms)
#include "common/scheduletypes.h"
#include "editor/scheduledocument.h"
#include "editor/scheduletemplate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace kavro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 best = -1;
    for (int run = 0; run < 7; ++run) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Data"));
        QDir(dir.path()).mkpath(QStringLiteral("MP3"));
        QFile filler(QDir(dir.path()).filePath(kTemplateFiller));
        if (!filler.open(QIODevice::WriteOnly))
            return 1;
        filler.close();

        QElapsedTimer t;
        t.start();
        const ScheduleTemplate tpl =
            GenerateTemplate(4, dir.path(), 2, QStringLiteral("5,80,cmn"), 100);
        QString error;
        if (!EnsureTimeSignalFolder(dir.path(), &error))
            return 1;
        const TimeSignalWriteResult texts = WriteTimeSignalTexts(tpl.texts, nullptr);
        ScheduleDocument doc(dir.path());
        doc.setChannel(2);
        doc.startUnsaved(tpl.path, tpl.grid);
        const SaveOutcome out = doc.save(QStringLiteral("bench"), QDateTime::currentDateTime());
        const qint64 ms = t.elapsed();
        if (!out.saved() || !texts.ok() || texts.written != 96) {
            std::fprintf(stderr, "template save failed: %s\n",
                         qPrintable(out.check.report.join(QLatin1Char('\n')) + out.error));
            return 1;
        }
        best = best < 0 ? ms : std::min(best, ms);
    }
    std::printf("template_4_openings_ms: %lld\n", static_cast<long long>(best));
    return 0;
}
