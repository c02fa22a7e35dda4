#pragma once
// The statistics program's command line: the same query as the window, without a window or a
// login, for scripts and scheduled reports.
//
//   Tallyra [--home DIR] --from YYYY-MM-DD --to YYYY-MM-DD [--channel OP VALUE]
//           [--file OP TEXT] [--action TEXT] [--time-from HH:MM:SS] [--time-to HH:MM:SS]
//           [--export FILE]
//
// OP is one of = > >= < <= <> 包含. The last line printed is the query's outcome; with --export
// the result goes to FILE (.csv, .xlsx or .pdf; repeat --export for several files), else its rows
// are printed tab-separated. Exit codes: 0 done (also when nothing matched), 1 the export failed, 2
// bad arguments.

#include "stats/historyquery.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kavro {

struct StatsCommand {
    bool help = false;
    bool version = false;
    QString home;
    QStringList exportPaths;  // --export may be given more than once
    StatsQuery query;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadArguments = 2;

// True when the arguments (without the program name) ask for the command line rather than the
// window: any argument at all.
bool WantsCommandLine(const QStringList& args);
// False with *error set when the arguments are not as above.
bool ParseStatsCommand(const QStringList& args, StatsCommand* command, QString* error);
QString StatsUsage();
// Runs a parsed command; the station folder is command.home, already resolved by the caller.
int RunStatsCommand(const StatsCommand& command, QTextStream& out, QTextStream& err);

}  // namespace kavro
