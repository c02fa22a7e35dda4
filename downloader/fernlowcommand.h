#pragma once
// The operator's and scripts' way to run one download task without a window:
//   Fernlow --home DIR --download YYYY-MM-DD --channels 1,3 [--notify]
// The server, account, station root and local folders come from the program's own settings file
// (section "Start"). One line per file and a summary go to `out`; the exit code is 0 only when
// every file of the task arrived whole, 1 when some did not, 2 for wrong arguments.

#include "downloader/ftpclient.h"
#include "downloader/stationdownload.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace kavro {

struct FernlowOptions {
    QString home;
    QString date;
    QString channels;
    bool notify = false;
};

// Reads the options after the program name; false with *error set when they are not a task.
bool ParseFernlowOptions(const QStringList& args, FernlowOptions* options, QString* error);

// True when the arguments ask for a command-line task (they contain --download).
bool IsFernlowCommand(const QStringList& args);

// The server and the folders of a station from the program's own settings file; false with
// *error set when no server is named.
bool ReadFernlowSettings(const QString& settingsPath, FtpSettings* ftp,
                         StationDownloadFolders* folders, QString* error);

// Runs the task. `settingsPath` is the program's own settings file; `notify` is called for each
// channel whose schedule is in place when the options ask for it.
int RunFernlowCommand(const FernlowOptions& options, const QString& settingsPath, QTextStream& out,
                      const std::function<void(int channel)>& notify);

}  // namespace kavro
