#pragma once
// The playout program's command line. A pure parser: no output, no exit; main() reports.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavro {

struct KavroOptions {
    QString home;                    // --home DIR (empty: $KAVRO_HOME, else the program's folder)
    bool headless = false;           // --headless
    std::optional<QDateTime> clock;  // --clock "YYYY-MM-DD HH:MM:SS" (local time)
    // --speed N; without --clock the simulated clock starts at the current time
    double speed = 1.0;       // --speed N
    int virtualDevices = -1;  // --virtual-devices N (-1: not given)
    QString airCheckDir;      // --aircheck DIR
    // --virtual-inputs "tone:1000:-6,wavin:PATH,silence" (null: not given)
    QString virtualInputs;
    int runForSeconds = -1;  // --run-for SECONDS (-1: run until told to stop)
    bool backup = false;     // --backup: the backup playout computer (also [Net] Backup)
    QString listen;          // --listen ADDRESS (also [Net] ListenAddress)
    bool help = false;
    bool version = false;
    QString error;  // not empty: the command line was wrong
};

KavroOptions ParseKavroOptions(const QStringList& arguments);
QString KavroUsageText();

}  // namespace kavro
