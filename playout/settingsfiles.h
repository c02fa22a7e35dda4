#pragma once
// The small files the settings window edits or lists besides Kavro.INI: the power-off time
// table's "运行关机时间表" tidy-up, the operation-record files, the colour scheme files and the
// filler music list.
//
// Main thread only. Disk errors throw FileError.

#include "common/gridtable.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

// Rows whose start is not before their end: kept, but they can never switch the computer off.
QList<int> InvalidShutdownRows(const GridTable& table);

// "运行关机时间表": rows with a blank mask or only one time are cleared, times rewritten as
// hh:mm:ss, the filled rows sorted by start and moved to the top, rows renumbered "001".."048".
// Returns the invalid rows after sorting.
QList<int> TidyShutdownTable(GridTable& table);

// The "TXT" files of the folder "操作记录" of the station, by name.
QStringList OperationRecordFiles(const QString& stationDir);
QString OperationRecordPath(const QString& stationDir, const QString& name);

// The ".CCF" files of the station folder, by name.
QStringList ColorSchemeFiles(const QString& stationDir);
// The file name a scheme is saved under: the name part of what was typed, with ".CCF".
QString ColorSchemeFileName(const QString& typed);

// "空闲音乐.dat": header "序号", "音频文件名"; rows numbered with width 3.
void SaveFillerList(const QString& path, const QStringList& paths);
QStringList LoadFillerList(const QString& path);

}  // namespace kavro
