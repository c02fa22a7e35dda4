// Corvane, the schedule editor. The command line (--check, --save) runs without a display.
#include "editor/checkcommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace kavro;

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CorvaneOptions options = ParseCorvaneOptions(args);

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    if (!options.error.isEmpty()) {
        err << "Corvane: " << options.error << '\n' << CorvaneUsageText();
        return kCheckUnreadable;
    }
    if (options.help) {
        out << CorvaneUsageText();
        return 0;
    }
    if (options.version) {
        out << "Corvane " << KAVRO_VERSION << '\n';
        return 0;
    }
    if (options.commandLine()) {
        QCoreApplication app(argc, argv);
        return RunCheckCommand(options, out, err);
    }

    QCoreApplication app(argc, argv);
    err << "Corvane: the editor window is not built yet; use --check FILE (see --help)\n";
    return 0;
}
