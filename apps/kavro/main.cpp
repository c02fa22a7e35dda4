// Kavro, the playout program: with its window, or --headless on a server without one.
#include "adedit/admerge.h"
#include "common/usertable.h"
#include "playout/checkdaycommand.h"
#include "playout/dailycheck.h"
#include "playout/kavrooptions.h"
#include "playout/kavroruntime.h"
#include "playout/playoutengine.h"
#include "playout/playoutnetwork.h"
#include "playout/rehearsal/rehearsal.h"
#include "playout/relays.h"
#include "playout/servicenotify.h"
#include "playout/windows/checkpage.h"
#include "playout/windows/networkpanel.h"
#include "playout/windows/tfrmplay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>

#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace kavro;

namespace {

void printErr(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// SIGTERM and SIGINT end the program through the orderly shutdown, as the operator's exit does.
// The handler only writes a byte; the event loop reads it and quits (nothing else is safe inside
// a signal handler).
int g_signalPipe[2] = {-1, -1};
void onStopSignal(int) {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &b, 1);
}
void watchStopSignals(QObject* parent) {
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char b;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &b, 1);
        QCoreApplication::exit(0);
    });
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
}

int startupFailure(StartupResult r, bool window) {
    switch (r) {
        case StartupResult::Started:
            return 0;
        case StartupResult::SecondInstance:
            // With a window the second start ends without a message box, as it always has; the exit
            // status and a line on standard error tell scripts what happened.
            printErr(QStringLiteral(
                "Kavro: 播出系统已在本机运行 (a playout program already runs on this computer)"));
            return 2;
        case StartupResult::BlockUnavailable:
            printErr(QStringLiteral(
                "Kavro: 无法打开共享内存 (the shared program block cannot be opened)"));
            return 3;
        case StartupResult::TooFewDevices:
            if (window)
                QMessageBox::critical(nullptr, QStringLiteral("Kavro"), TooFewDevicesMessage());
            printErr(TooFewDevicesMessage());
            return 4;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    SetUpLongRunHeap(argv);
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (const CheckDayOptions check = ParseCheckDayOptions(args); check.requested) {
        QCoreApplication app(argc, argv);
        PreAirCheckOptions checkOptions;
        checkOptions.mergeAds = MergeChannelAds;
        return RunCheckDay(check, QCoreApplication::applicationDirPath(), checkOptions, stdout,
                           stderr);
    }
    if (IsRehearsalCommand(args)) {
        QCoreApplication app(argc, argv);
        return RunRehearsalCommand(args, QCoreApplication::applicationDirPath());
    }
    const KavroOptions options = ParseKavroOptions(args);
    if (!options.error.isEmpty()) {
        printErr(QStringLiteral("Kavro: ") + options.error);
        printErr(KavroUsageText());
        return 64;
    }
    if (options.help) {
        std::fputs(KavroUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("Kavro %s\n", KAVRO_VERSION);
        return 0;
    }

    std::unique_ptr<QCoreApplication> app;
    if (options.headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavro"));
    watchStopSignals(app.get());

    if (!options.headless) {
        // Only a shown window needs the room.
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && screen->geometry().width() <= 1024) {
            QMessageBox::critical(nullptr, QStringLiteral("Kavro"),
                                  QStringLiteral("显示器分辨率太小，至少1280*720，调整后再试"));
            return 5;
        }
    }

    KavroRuntime rt = PrepareKavroRuntime(options, QCoreApplication::applicationDirPath());
    for (const QString& n : rt.notices)
        printErr(QStringLiteral("Kavro: ") + n);
    if (!rt.error.isEmpty()) {
        printErr(QStringLiteral("Kavro: ") + rt.error);
        if (!options.headless)
            QMessageBox::critical(nullptr, QStringLiteral("Kavro"), rt.error);
        return 1;
    }

    PlayoutEngine engine(*rt.clock, rt.devices, rt.paths);
    engine.setHeadless(options.headless);
    // The channels checked for ads play their schedules with the day's ads merged in; when the
    // ad tables cannot be read the channel still plays, without them.
    engine.scheduleLoader().mergeAds = [&engine, dir = rt.paths.stationDir](TChannel& c) {
        QString error;
        if (MergeChannelAds(c.schedule, dir, c.number, c.programmeDay, &error))
            return true;
        engine.LogOperation(error);
        return false;
    };
    // The role (main or backup) and the network messages; the window's captions follow the role.
    const NetConfig netConfig = ReadNetConfig(engine.settings(), options);
    if (!netConfig.error.isEmpty()) {
        printErr(QStringLiteral("Kavro: ") + netConfig.error);
        return 64;
    }
    PlayoutNetwork network(engine, netConfig);
    // The main's orderly exit notice ends its backup too.
    QObject::connect(&network.udp(), &KavroNetwork::endRequested, app.get(),
                     [] { QCoreApplication::exit(0); });
    Relays relays(engine, rt.inputs);
    PreAirCheckOptions dailyCheckOptions;
    dailyCheckOptions.mergeAds = MergeChannelAds;
    dailyCheckOptions.relayInputProblem = [&rt](int i) { return RelayInputProblem(rt.inputs, i); };
    DailyCheck dailyCheck(
        *rt.clock, rt.paths.stationDir, [&engine](const QString& m) { engine.LogOperation(m); },
        dailyCheckOptions);
    // The operator's login lives as long as the program; headless runs never ask for one.
    LoginSession session;
    std::unique_ptr<TFrmPlay> window;
    if (!options.headless) {
        window = std::make_unique<TFrmPlay>(engine, session);
        window->attachRelays(relays);
        // The login window asked to end the program; the shutdown has already run.
        QObject::connect(window.get(), &TFrmPlay::endRequested, app.get(),
                         [] { QCoreApplication::exit(0); });
        (new NetworkPanel(network, window.get()))->addTo(window->statusBar());
        window->PageControl1->addTab(
            new CheckPage(dailyCheck, *rt.clock, rt.paths.stationDir,
                          [&engine] { return engine.scheduleLoader().programmeDay(); }),
            QStringLiteral("播前检查"));
        QObject::connect(&network, &PlayoutNetwork::selectChannel, window.get(),
                         &TFrmPlay::selectChannel);
        for (const QString& n : rt.notices)
            QMessageBox::information(window.get(), QStringLiteral("Kavro"), n);
    }
    // Under systemd (Type=notify): ready after start-up, alive on every scheduler tick.
    ServiceNotifier service;
    QObject::connect(&engine, &PlayoutEngine::checkTimeTick, app.get(), [&] { service.alive(); });
    QObject::connect(&engine, &PlayoutEngine::aboutToShutDown, app.get(),
                     [&] { service.stopping(); });
    const StartupResult r = window ? window->FormCreate() : engine.Startup();
    if (r != StartupResult::Started)
        return startupFailure(r, window != nullptr);
    service.ready();

    dailyCheck.start();
    ArmRunFor(engine, options.runForSeconds);
    // An automatic end (end time, power-off) has already run the shutdown sequence.
    QObject::connect(&engine.housekeeping(), &Housekeeping::endRequested, app.get(),
                     [] { QCoreApplication::exit(0); });
    const int code = app->exec();
    if (window)
        window->FormClose();
    engine.Shutdown();
    return code;
}
