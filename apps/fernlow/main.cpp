#include "common/stationpaths.h"
#include "downloader/fernlowcommand.h"
#include "downloader/stationdownload.h"
#include "playout/sharedblock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QThread>

using namespace kavro;

namespace {

// "N4" + the two-digit channel: the playout program reloads that channel's schedule. The block
// holds one message, so the next notice waits (a few seconds at most) until this one was taken.
void NotifyPlayout(int channel) {
    SharedProgramBlock block;
    QString error;
    if (!block.open(SharedProgramBlock::DefaultName(), &error)) {
        QTextStream(stderr) << "Fernlow: " << error << Qt::endl;
        return;
    }
    QDeadlineTimer wait(3000);
    while (block.byte(SharedProgramBlock::kMessageFlag) != 0 && !wait.hasExpired())
        QThread::msleep(50);
    block.writeMessage("N4" + QByteArray::number(channel).rightJustified(2, '0'));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (!IsFernlowCommand(args)) {
        out << (args.isEmpty() ? "节目下载程序只能从Kavro播出系统中启动" : "启动参数不对！")
            << Qt::endl
            << "usage: Fernlow --home DIR --download YYYY-MM-DD --channels 1,3 [--notify]"
            << Qt::endl;
        return 2;
    }
    FernlowOptions options;
    QString error;
    if (!ParseFernlowOptions(args, &options, &error)) {
        out << error << Qt::endl;
        return 2;
    }
    const QString station = StationFolderForApp(options.home);
    const QString settings = DefaultSettingsPath(station, QCoreApplication::applicationFilePath());
    return RunFernlowCommand(options, settings, out, &NotifyPlayout);
}
