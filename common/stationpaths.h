#pragma once
// Where a station's files are: the station folder (Kavro.INI, Data/, Played/, 操作记录/,
// 报时文件/, the advertisement tables), paths read from stored tables that were written on other
// systems ("D:\节目\a.mp3", "报时文件\08点整.WAV"), and each program's own settings file.
// Plain functions on the calling thread; the lookups touch the disk.

#include <QString>

namespace kavro {

// The station folder: `homeOption` (the --home argument) when given, else `envHome` (the
// KAVRO_HOME variable) when set, else `exeFolder`. Relative paths are taken from the current
// folder; the result is absolute and clean, without a trailing slash.
QString StationFolder(const QString& homeOption, const QString& envHome, const QString& exeFolder);
// The same for the running program: $KAVRO_HOME and the executable's folder.
QString StationFolderForApp(const QString& homeOption);

// A path as stored in a table, made usable here: "\" read as "/"; a drive letter ("D:") dropped,
// so a Windows station's D:\节目\a.mp3 is read as <station>/节目/a.mp3; a relative path taken from
// the station folder; an absolute Linux path kept. When no file has the exact name, an entry
// whose name differs only in case is taken, component by component (FindPathIgnoringCase);
// when none exists either, the unresolved path is returned so errors name what was asked for.
QString ResolveStationPath(const QString& stored, const QString& stationFolder);

// The existing path that equals `path` when letter case is ignored in every component (the exact
// name preferred, else the first match in name order); empty when there is none. `path` must be
// absolute.
QString FindPathIgnoringCase(const QString& path);

// A program's own settings file (window places, private options): <station>/<program name>.INI,
// the program name being the executable's file name without extension, case kept. A file of
// that name in another case (KAVRO.INI copied from a Windows station) is used when present.
// For the playout program this is Kavro.INI itself, the shared settings file.
QString DefaultSettingsPath(const QString& stationFolder, const QString& programPath);

}  // namespace kavro
