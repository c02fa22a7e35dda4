#pragma once
// The editing operations every window applies to its grid tables: clearing, numbering, copying,
// inserting and deleting rows and columns, filtering, sorting and totals. They keep the table's
// invariants (never fewer than two rows; an empty table is the header plus one empty data row;
// "empty" judged by column 1 of row 1) and move the current row the way the lists expect.
// Text comparisons (sorting, filters) go by the byte order of the stored GBK texts, so a sorted
// table reads in the same order as the files the stations already have.
// Plain functions on plain data: call them from the thread that owns the grids.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

namespace kavro {

void ClearGrid(GridTable& grid);
void SetHeaderRow(GridTable& grid, const QStringList& captions);
void SetFirstColumn(GridTable& grid, const QStringList& texts);
// Writes firstNumber + r - 1 into each data row r, padded on the left with pad to width.
void NumberRows(GridTable& grid, int col, int firstNumber, QChar pad, int width);

// Copies the cells of the source row's columns (the source's column count); target cells beyond
// them keep their texts, source cells beyond the target's columns are dropped.
void CopyRow(const GridTable& source, int sourceRow, GridTable& target, int targetRow);
void CopyRowWithin(GridTable& grid, int fromRow, int toRow);
void SwapRows(GridTable& grid, int a, int b);
void CopyGridRows(const GridTable& source, GridTable& target);
// As CopyGridRows, also the column count and widths.
void CopyGrid(const GridTable& source, GridTable& target);

void AppendEmptyRow(GridTable& grid);
// Does nothing when the row at index is empty (column 1) or is the header.
void InsertEmptyRow(GridTable& grid, int index);
void DeleteRow(GridTable& grid, int index);
void AppendGridRows(const GridTable& source, GridTable& target);

// The target gets the source's header and every data row whose cell in col equals value; when no
// row matches, one empty data row (a table never has fewer than two rows).
void FilterRowsEqual(const GridTable& source, GridTable& target, int col, const QString& value);
// As FilterRowsEqual with one of the operators "=", ">", ">=", "<", "<=", "包含" (contains),
// "<>"; an unknown operator matches nothing.
void FilterRowsByCondition(const GridTable& source, GridTable& target, int col, const QString& op,
                           const QString& value);

// Sorts rows first .. last by the cells of col (GBK byte order). Equal keys keep no particular
// order.
void SortRowsAscending(GridTable& grid, int col, int firstRow, int lastRow);
void SortRowsDescending(GridTable& grid, int col, int firstRow, int lastRow);

// The total of the durations (h:m:s) in col over rows first .. last, as a duration text
// ("%2.2d:%2.2d:%2.2d", hours not wrapped at 24).
QString SumDurations(const GridTable& grid, int col, int firstRow, int lastRow);
// The total of the data rows' cells in col read as decimal numbers; a cell that is not a number
// adds 0.
double SumNumbers(const GridTable& grid, int col);

void AddColumn(GridTable& grid);
void InsertColumn(GridTable& grid, int index);
// With one column left, clears it.
void DeleteColumn(GridTable& grid, int index);
void CopyColumn(GridTable& grid, int fromCol, int toCol);

// The captions of row 0, for the check list a window fills with them.
QStringList HeaderToCheckList(const GridTable& grid);
// Widens (or narrows) col so that all columns together fill the grid's width.
void FitColumn(GridTable& grid, int col);

}  // namespace kavro
