#pragma once
// The editor's command line for scripts and servers: `Corvane --check FILE` runs the check that
// "保存" runs and prints its report; `--save` also writes the checked schedule as "保存" does.
// No window, no display, no sound device. The parser is pure; RunCheckCommand does the work and
// returns the exit status.

#include <QString>
#include <QStringList>

class QTextStream;

namespace kavro {

struct CorvaneOptions {
    QString home;       // --home DIR (empty: $KAVRO_HOME, else the program's folder)
    QString checkFile;  // --check FILE
    bool save = false;  // --save
    QString user;       // --user NAME (empty: the system user name)
    bool help = false;
    bool version = false;
    QString error;  // not empty: the command line was wrong
    // True when the program runs as a command (no window).
    bool commandLine() const { return help || version || !error.isEmpty() || !checkFile.isEmpty(); }
};

// Exit statuses of the command line.
enum CheckExit {
    kCheckSaveable = 0,     // the schedule may be saved (and was, with --save)
    kCheckRefused = 1,      // the check refuses it; nothing written
    kCheckUnreadable = 2,   // the file cannot be read, or the command line is wrong
    kCheckWriteFailed = 3,  // --save: the checked schedule could not be written
};

CorvaneOptions ParseCorvaneOptions(const QStringList& arguments);
QString CorvaneUsageText();

// The editor name for a save without --user: $USER, else the account's name.
QString SystemUserName();

// Runs --check (and --save): report lines on out, one per line; failures on err.
int RunCheckCommand(const CorvaneOptions& options, QTextStream& out, QTextStream& err);

}  // namespace kavro
