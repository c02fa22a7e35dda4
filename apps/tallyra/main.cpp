/*
 * Starts the statistics program in one of two ways. When the arguments ask for a command run, it
 * runs that command; otherwise it opens a window, but only after a login succeeds.
 */
#include "common/stationpaths.h"
#include "stats/statscli.h"
#include "stats/windows/tfrmtallyra.h"

#include <QApplication>
#include <QTextStream>

using namespace kavro;

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (WantsCommandLine(args)) {
        StatsCommand command;
        QString error;
        // A bad command line fails with kExitBadArguments and the usage text before any Qt
        // application object exists.
        if (!ParseStatsCommand(args, &command, &error)) {
            err << "Tallyra: " << error << "\n" << StatsUsage();
            return kExitBadArguments;
        }
        // The command line needs fonts for PDF pages but never a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(KAVRO_VERSION));
        command.home = StationFolderForApp(command.home);
        return RunStatsCommand(command, out, err);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("播出统计"));
    const QString station = StationFolderForApp(QString());
    LoginSession session;
    TFrmTallyra window(station, session,
                       DefaultSettingsPath(station, QCoreApplication::applicationFilePath()));
    // When login() returns false, the program exits with status 0 and never shows the window.
    if (!window.login())
        return 0;
    window.show();
    return app.exec();
}
