#pragma once
// The two stored forms of a grid table: a grid section of an INI file (keys Row0, Row1, ...,
// each the row's cells each followed by "^^") and a grid text file (one such line per data row,
// GBK, CR LF). Files rewritten whole are replaced atomically; a write failure throws FileError
// naming the path and leaves the old file intact. Reading a missing file is not an error.

#include "common/gridtable.h"

#include <QString>

namespace kavro {

inline const QString kCellSeparator = QStringLiteral("^^");

// Row lines.
QString RowToLine(const GridTable& grid, int row);
void LineToRow(const QString& line, GridTable& grid, int row);
int CountCells(const QString& line);

// Grid sections of INI files.
void SaveGridToIni(const QString& iniPath, const QString& section, const GridTable& grid);
void LoadGridFromIni(const QString& iniPath, const QString& section, GridTable& grid);

// Grid text files. LoadGridFromText returns how many invalid GBK byte sequences it met.
void SaveGridToText(const GridTable& grid, const QString& path);
int LoadGridFromText(GridTable& grid, const QString& path);
void AppendGridRowToText(const GridTable& grid, int row, const QString& path,
                         const QString& extra = QString());
void AppendLineToText(const QString& path, const QString& text);

}  // namespace kavro
