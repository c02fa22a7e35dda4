// Takes the README's picture of the playout window: starts the window on a station (virtual
// devices, a fixed simulated time) and saves what it shows. Run under Xvfb:
//   xvfb-run -s "-screen 0 1600x900x24" kavro-screenshot STATION OUT.png
#include "playout/placeholderoutputs.h"
#include "playout/playoutengine.h"
#include "playout/windows/tfrmplay.h"

#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

#include <cstdio>

using namespace kavro;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kavro-screenshot STATION OUT.png\n");
        return 64;
    }
    qputenv("KAVRO_BLOCK", "kavro-screenshot");
    SimulatedClock clock(QDateTime(QDate(2026, 5, 6), QTime(7, 29, 50)), 1.0);
    PlaceholderOutputEngine outputs(PlaceholderOutputEngine::VirtualDeviceNames(9));
    PlayoutEngine engine(clock, outputs,
                         {QString::fromLocal8Bit(argv[1]), QCoreApplication::applicationDirPath()});
    TFrmPlay window(engine);
    if (window.FormCreate() != StartupResult::Started)
        return 1;
    window.move(0, 0);
    window.resize(1400, 820);
    window.show();
    int rc = 0;
    QTimer::singleShot(1500, [&] {
        window.channelGrids[0]->scrollTo(window.channelGrids[0]->model()->index(0, 0));
        if (!window.grab().save(QString::fromLocal8Bit(argv[2])))
            rc = 1;
        // Leave no trace in the station: the layout would otherwise be saved.
        app.quit();
    });
    app.exec();
    SharedProgramBlock::Unlink(QStringLiteral("kavro-screenshot"));
    return rc;
}
