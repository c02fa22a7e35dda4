// How long the editor window takes to show a schedule ("打开节目"):
//
// editor_open_2000_rows_ms  read a 2,000-row schedule file into the window and paint the window
//                           offscreen (wall time of the fastest of seven opens, alternating
//                           between two files so that each open reads and shows new rows;
//                           goal: 300 ms)
#include "common/gridfiles.h"
#include "common/scheduletypes.h"
#include "editor/windows/tfrmedit.h"
#include "playout/kavroruntime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace kavro;

namespace {

// Writes a schedule of `rows` entries into rows 1..rows of a grid one row taller, with `tag` in
// each file path so the two files name different songs; every 20th entry, from row 1, is timed,
// e.g. r = 21 gets 6 + 0 hours and 21/2 % 60 = 10 minutes, "06:10:00".
void writeSchedule(const QString& path, int rows, const QString& tag) {
    GridTable g(kScheduleColumns, rows + 1);
    for (int r = 1; r <= rows; ++r) {
        const bool timed = (r - 1) % 20 == 0;
        g.setRow(r,
                 {QString::number(r).rightJustified(4, ' '), timed ? kTypeTimedFile : kTypeSeqFile,
                  QStringLiteral("音乐/%1/歌曲-%2.mp3").arg(tag).arg(r),
                  timed ? QString::asprintf("%02d:%02d:00", 6 + r / 120, r / 2 % 60) : QString(),
                  QStringLiteral("00:03:00"), QStringLiteral("立体声"), QStringLiteral("5000"),
                  QString(), QStringLiteral("06:00:00"), QStringLiteral("备注%1").arg(r),
                  QStringLiteral("06:03:00"), QString(), QString(), QString()});
    }
    SaveGridToIni(path, QStringLiteral("节目内容"), g);
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is only a default, so a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    const QString a = dir.filePath(QStringLiteral("Data/a.W01"));
    const QString b = dir.filePath(QStringLiteral("Data/b.W01"));
    writeSchedule(a, 2000, QStringLiteral("a"));
    writeSchedule(b, 2000, QStringLiteral("b"));

    EditorServices s;
    s.stationDir = dir.path();
    s.settingsPath = dir.filePath(QStringLiteral("Corvane.INI"));
    s.devices = VirtualStationDevices(9, QString());
    s.prompts.showMessage = [](const QString& t) {
        std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
    };
    TFrmEdit window(std::move(s));
    // A window that fails to create ends the run with exit code 1 before anything is timed.
    if (!window.FormCreate())
        return 1;
    window.resize(1400, 860);
    window.show();
    // Handles the events queued by show() before the clock starts, so they are not counted in the
    // first open.
    QApplication::processEvents();

    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        // Even runs open b and odd runs open a, so no two opens in a row load the same file.
        if (!window.OpenSchedule(i % 2 ? a : b))
            return 1;
        // Grabbing paints the window, so the painting falls inside the timed span.
        const QPixmap shown = window.grab();
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (shown.isNull())
            return 1;
    }
    std::printf("editor_open_2000_rows_ms: %.1f\n", best);
    return 0;
}
