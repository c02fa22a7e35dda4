#pragma once
// The two stored forms of a grid table: a grid section of an INI file (keys Row0, Row1, ...,
// each the row's cells each followed by "^^") and a grid text file (one such line per data row,
// GBK, CR LF). Files rewritten whole are replaced atomically; a write failure throws FileError
// naming the path and leaves the old file intact. Reading a missing file is not an error.
// No shared state: calls on different grids and files may run on different threads.

#include "common/gridtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavro {

class IniFile;

inline const QString kCellSeparator = QStringLiteral("^^");

// Row lines. There is no quoting: a cell holding "^^" splits when read back. Line ends inside a
// cell are written as blanks, as a row line is one line.
QString RowToLine(const GridTable& grid, int row);
// Clears the row, then fills columns 0 .. colCount - 1 from the line; extra cells are dropped.
void LineToRow(const QString& line, GridTable& grid, int row);
// The number of "^^" separators, each match taking two characters ("^^^" holds one).
int CountCells(const QString& line);

// Grid sections of INI files: one read and one write of the file per call.
void SaveGridToIni(const QString& iniPath, const QString& section, const GridTable& grid);
// Leaves the grid as it was when the section has no Row0; else the grid gets exactly the
// section's rows (at least two: a lone Row0 gets an empty data row), its column count grows to
// Row0's cell count, and row 0 comes from the file. Values are read whole.
void LoadGridFromIni(const QString& iniPath, const QString& section, GridTable& grid);
// The same on an IniFile the caller holds (no disk access).
void SaveGridToIni(IniFile& ini, const QString& section, const GridTable& grid);
void LoadGridFromIni(const IniFile& ini, const QString& section, GridTable& grid);

// Grid text files. LoadGridFromText returns how many invalid GBK byte sequences it met (they
// read as U+FFFD). Row 0 is never stored nor touched by a load.
void SaveGridToText(const GridTable& grid, const QString& path);
int LoadGridFromText(GridTable& grid, const QString& path);
// One write() per line; a file whose last line was cut off gets the new line on a fresh line.
void AppendGridRowToText(const GridTable& grid, int row, const QString& path,
                         const QString& extra = QString());
void AppendLineToText(const QString& path, const QString& text);

// The parsers and writers beneath, pure functions over bytes.
// Loads a grid text file's bytes into the grid (as LoadGridFromText); returns the invalid count.
int parseGridText(const QByteArray& bytes, GridTable& grid);
// The bytes of the grid text file of the grid.
QByteArray gridTextBytes(const GridTable& grid);
// Appends the GBK row line of the row to out.
void appendRowLineGbk(const GridTable& grid, int row, QByteArray& out);
// The separator count of a GBK row line (a '^' that is a GBK trail byte is no separator).
int countCellsGbk(const char* data, qsizetype size);
// The cells of a GBK row line split for colCount columns (at most colCount cells; fewer when the
// line has fewer).
QStringList gbkLineToCells(const char* data, qsizetype size, int colCount);

}  // namespace kavro
