#pragma once
// The pre-air check's result as text lines (the command line, the operation log, the window's
// page) and as one JSON document.
//
// Pure functions; any thread.

#include "playout/preaircheck.h"

#include <QByteArray>
#include <QStringList>

namespace kavro {

// "channel 2, row 15, 07:30:00: missing-file: 音乐/a.mp3 (no such file)"; the station's own
// problems (time signals) start with "station".
QString CheckProblemLine(const CheckProblem& problem);
// "check of 2026-05-06: 3 channels, 120 entries, 85 files opened, 4 problems"
QString CheckSummaryLine(const PreAirReport& report);
// The document's fields: day, station_read, error, channels, entries, media, problems
// (channel, row, time, kind, item, detail each).
QByteArray CheckReportJson(const PreAirReport& report);

}  // namespace kavro
