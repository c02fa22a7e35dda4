#pragma once
// `Kavro --home DIR --check-day YYYY-MM-DD [--json]`: the pre-air check of a programme day from
// the command line. No window, no sound device, no network port, no shared program block: it
// may run beside the playout on the same station.

#include "playout/preaircheck.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace kavro {

struct CheckDayOptions {
    bool requested = false;  // --check-day was given: the program runs as this command
    QString home;
    QDate day;
    bool json = false;
    QString error;  // not empty: the command line was wrong
};

enum CheckDayExit { kCheckDayClean = 0, kCheckDayProblems = 1, kCheckDayUnreadable = 2 };

// The check of line-in relay inputs for a station, listed as the playout lists them from its
// Kavro.INI.
std::function<QString(int captureIndex)> StationRelayInputs(const QString& home);

// Pure: no output.
CheckDayOptions ParseCheckDayOptions(const QStringList& arguments);

// Runs the check and prints one line per problem and a summary (or the JSON document) on out,
// failures on err. Returns a CheckDayExit value.
int RunCheckDay(const CheckDayOptions& options, const QString& exeFolder,
                const PreAirCheckOptions& checkOptions, std::FILE* out, std::FILE* err);

}  // namespace kavro
