/*
 * Runs the downloader in one of two modes chosen from the arguments. With at least four arguments
 * that are not a one-shot command, ServeRequests takes a per-station lock and opens the shared
 * program block. It writes its process number into the block, then lets FernlowService serve
 * requests until it reports finished; a window is added only when a display exists. Otherwise main
 * parses a one-shot task and runs it through RunFernlowCommand. The task is given NotifyPlayout,
 * which writes reload messages into the same shared block.
 */
#include "common/clock.h"
#include "common/stationpaths.h"
#include "downloader/fernlow/downloadrequest.h"
#include "downloader/fernlow/fernlowservice.h"
#include "downloader/fernlow/fernlowsettings.h"
#include "downloader/fernlow/windows/fernlowwindow.h"
#include "downloader/fernlowcommand.h"
#include "downloader/stationdownload.h"
#include "playout/sharedblock.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

#include <cstring>

using namespace kavro;

namespace {

const char* const kUsage =
    "Fernlow: fetches a remote station's schedules, ads and audio from its FTP server.\n"
    "\n"
    "  Fernlow Kavro 2129 Net FTP\n"
    "      Serves the playout program's download requests (it starts the downloader this way):\n"
    "      a request is taken from the shared program block every second and queued, one task\n"
    "      runs after another, and the playout program is told to reload each channel that\n"
    "      arrived whole. One downloader serves a station folder ($KAVRO_HOME, else the\n"
    "      program's folder); a second one ends at once with exit code 3.\n"
    "\n"
    "  Fernlow --home DIR --download YYYY-MM-DD --channels 1,3 [--notify]\n"
    "      Runs one task without a window and without the block request, prints one line per\n"
    "      file and a summary, and exits 0 only when every file of the task arrived whole\n"
    "      (1 when some did not, 2 for wrong arguments). --notify tells the playout program to\n"
    "      reload each channel that arrived whole.\n"
    "\n"
    "The server, account, station root and local folders are read from Fernlow.INI in the\n"
    "station folder, section [Start].\n";

// "N4" + the two-digit channel: the playout program reloads that channel's schedule. The block
// holds one message, so the next notice waits (a few seconds at most) until this one was taken.
void NotifyPlayout(int channel) {
    SharedProgramBlock block;
    QString error;
    if (!block.open(SharedProgramBlock::DefaultName(), &error)) {
        QTextStream(stderr) << "Fernlow: " << error << Qt::endl;
        return;
    }
    // Polls every 50 ms for the message flag to clear, for up to 3000 ms. Once the time is up the
    // message is written even if the flag is still set.
    QDeadlineTimer wait(3000);
    while (block.byte(SharedProgramBlock::kMessageFlag) != 0 && !wait.hasExpired())
        QThread::msleep(50);
    // Channel 3 gives "N403" and channel 12 gives "N412". A channel number is padded to two digits
    // and never cut short.
    block.writeMessage("N4" + QByteArray::number(channel).rightJustified(2, '0'));
}

// A window needs a display; without one (a server's session) the requests are served all the same.
bool HasDisplay() {
    // A set QT_QPA_PLATFORM, such as offscreen, also counts as a display.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int ServeRequests(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (HasDisplay())
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    const QString station = StationFolderForApp(QString());
    DownloaderLock lock;
    QString error;
    if (!lock.tryLock(station, &error)) {
        out << (error.isEmpty() ? QStringLiteral("下载程序已经在运行 ") + station : error)
            << Qt::endl;
        // A failed lock with no error text means another downloader holds this station's lock,
        // which exits with 3. Any other lock error exits with 1.
        return error.isEmpty() ? 3 : 1;
    }
    SharedProgramBlock block;
    if (!block.open(SharedProgramBlock::DefaultName(), &error)) {
        out << "Fernlow: " << error << Qt::endl;
        return 1;
    }
    // Kept for the programs that show it; nothing signals a process by this number.
    const auto pid = static_cast<qint32>(::getpid());
    // The process number is copied into the block at kDownloaderPid in native byte order.
    std::memcpy(block.data() + SharedProgramBlock::kDownloaderPid, &pid, sizeof pid);

    WallClock clock;
    const QString settingsPath =
        DefaultSettingsPath(station, QCoreApplication::applicationFilePath());
    FernlowSettings settings(settingsPath);
    FernlowService service(clock, block, settingsPath);
    QObject::connect(&service, &FernlowService::logLine, app.get(),
                     [&out](const QString& line) { out << line << Qt::endl; });
    std::unique_ptr<FernlowWindow> window;
    // The window is created only when a QApplication was made, that is, when a display exists.
    if (qobject_cast<QApplication*>(app.get())) {
        window = std::make_unique<FernlowWindow>(service, settings, QStringLiteral("Kavro"));
        window->show();
    }
    // The lambda captures the window by reference, so the place it saves is the window's state
    // when the service finishes. The service's code becomes the exit status.
    QObject::connect(&service, &FernlowService::finished, app.get(), [&](int code) {
        if (window)
            window->savePlace();
        QCoreApplication::exit(code);
    });
    service.start();
    return app->exec();
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // argv[0] is excluded here, so "Fernlow Kavro 2129 Net FTP" gives four arguments and serves
    // requests. The full argv is passed on to the application.
    if (!IsFernlowCommand(args) && !args.contains(QLatin1String("--help")) &&
        !args.contains(QLatin1String("-h")) && args.size() >= 4)
        return ServeRequests(argc, argv);

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << kUsage;
        return 0;
    }
    if (!IsFernlowCommand(args)) {
        // No arguments and wrong arguments print different first lines, but both show the usage
        // and exit with 2.
        out << (args.isEmpty() ? "节目下载程序只能从Kavro播出系统中启动" : "启动参数不对！")
            << Qt::endl
            << kUsage;
        return 2;
    }
    FernlowOptions options;
    QString error;
    if (!ParseFernlowOptions(args, &options, &error)) {
        out << error << Qt::endl;
        return 2;
    }
    // With no --home, the station folder is found the same way as in serve mode.
    const QString station = StationFolderForApp(options.home);
    const QString settings = DefaultSettingsPath(station, QCoreApplication::applicationFilePath());
    return RunFernlowCommand(options, settings, out, &NotifyPlayout);
}
