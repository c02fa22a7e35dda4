#pragma once
// The rehearsal of a programme day: the station's whole day played on virtual devices as fast as
// the machine goes, on a clock in lock-step with the devices, so that the result is the same on
// a busy machine as on an idle one. The playout runs unchanged (scheduler, entry player, mixer,
// filler music, time signals, ad merge) in a working copy of the station, so the station's own
// files are only read; the shared program block is one of this process alone, no network is
// started, serial commands, power-off and alarm commands are logged and not run. What the day
// leaves (play history, operation log, as-run log, air-check recordings) is moved into the
// rehearsal's folder, and each channel's air is measured for silences.
//
// Main thread only; needs a QCoreApplication.

#include "playout/rehearsal/asrunsummary.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

class PlayoutEngine;

struct RehearsalOptions {
    QString home;           // --home DIR (empty: $KAVRO_HOME, else the program's folder)
    QDate day;              // --rehearse YYYY-MM-DD
    QList<int> channels;    // --channels 1,3 (empty: every channel the station uses)
    QString out;            // --out DIR (empty: a new folder under <station>/rehearsals/)
    bool airCheck = false;  // --aircheck: record each device to <out>/aircheck/device-NN.wav
    QString error;          // not empty: the command line was wrong
};

bool IsRehearsalCommand(const QStringList& arguments);
RehearsalOptions ParseRehearsalOptions(const QStringList& arguments);
QString RehearsalUsageText();

struct RehearsalResult {
    QString error;     // not empty: the rehearsal could not run
    int exitCode = 0;  // 2: the station cannot be read or the folder is taken; 1: it failed
    QString outDir;
    QString asRunPath;
    QString summary;  // the text printed at the end
    RehearsalTotals totals;
    QList<ChannelSilences> silences;
};

class Rehearsal {
public:
    // home: the station folder (absolute); outDir: where the results go (empty: a new folder
    // <home>/rehearsals/YYYY-MM-DD-<n>); an existing non-empty outDir is refused.
    Rehearsal(const QString& home, const RehearsalOptions& options, const QString& binDir);

    // Connects what the program connects to the engine before its start (tests look inside).
    std::function<void(PlayoutEngine&)> beforeStartup;
    // Clock milliseconds per step of the lock-step loop.
    int stepMs = 1000;

    RehearsalResult run();

    // The first <home>/rehearsals/YYYY-MM-DD-<n> (n = 1, 2, ...) that does not exist.
    static QString NewFolder(const QString& home, const QDate& day);

private:
    QString m_home;
    RehearsalOptions m_options;
    QString m_binDir;
};

// The whole command: parses, runs, prints the summary (stdout) or the error (stderr). Returns the
// exit status: 0 when the rehearsal ran (also with skipped entries), 2 for a wrong command line
// or a station that cannot be read.
int RunRehearsalCommand(const QStringList& arguments, const QString& binDir);

}  // namespace kavro
