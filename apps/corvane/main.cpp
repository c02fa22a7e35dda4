// Corvane, the schedule editor: its window, or the command line (--check, --save) that runs
// without a display.
#include "editor/checkcommand.h"
#include "editor/windows/editorstart.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace kavro;

int main(int argc, char** argv) {
    // Unlike Fernlow, argv[0] is included, so the parser sees the program name first.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CorvaneOptions options = ParseCorvaneOptions(args);

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    // Wrong options print the reason and the usage to standard error and end with
    // kCheckUnreadable.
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
    // --check and --save run with a QCoreApplication only, so no display is needed.
    if (options.commandLine()) {
        QCoreApplication app(argc, argv);
        return RunCheckCommand(options, out, err);
    }
    // Otherwise the editor window opens on options.home.
    return RunEditorWindow(argc, argv, options.home);
}
