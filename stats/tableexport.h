#pragma once
// Writing a table (row 0 the captions, title row included) to files other programs open: CSV
// (UTF-8 with a byte-order mark, so spreadsheets read the Chinese texts), .xlsx (every cell as
// text) and PDF (the printed list pages). Each file is replaced atomically: a failed export
// leaves the old file as it was. Failures throw FileError; things worth telling that did not
// stop the export (a cell cut to the spreadsheet's limit, rows continued on a further sheet)
// are added to the warnings.
// Plain functions; any thread (PDF: the thread must be allowed to use fonts, after a
// QGuiApplication exists).

#include "common/gridtable.h"
#include "stats/tablesource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kavro {

struct PrintLayout;

// The longest cell a spreadsheet holds, in characters, and the rows of one sheet.
inline constexpr int kXlsxMaxCellChars = 32767;
inline constexpr int kXlsxMaxRows = 1048576;

QByteArray CsvBytes(const TableSource& table);
void WriteCsv(const QString& path, const TableSource& table);
// Tables of more than kXlsxLargeRecords records are written row by row (cells inline rather
// than in the shared strings table), so a year of history needs little memory.
inline constexpr int kXlsxLargeRecords = 100000;
void WriteXlsx(const QString& path, const TableSource& table, const QString& sheetName,
               QStringList* warnings);
inline QByteArray CsvBytes(const GridTable& table) {
    return CsvBytes(GridSource(table));
}
inline void WriteXlsx(const QString& path, const GridTable& table, const QString& sheetName,
                      QStringList* warnings) {
    WriteXlsx(path, GridSource(table), sheetName, warnings);
}

enum class ExportFormat { Unknown, Csv, Xlsx, Pdf };
// By the file's extension, in any letter case.
ExportFormat ExportFormatOf(const QString& path);

// Writes the table in the format of the path's extension; the layout titles the sheet and
// lays out the PDF. Throws FileError (also for an unknown extension).
void ExportTable(const QString& path, const TableSource& table, const PrintLayout& layout,
                 const QDateTime& stamp, QStringList* warnings);
inline void ExportTable(const QString& path, const GridTable& table, const PrintLayout& layout,
                        const QDateTime& stamp, QStringList* warnings) {
    ExportTable(path, GridSource(table), layout, stamp, warnings);
}

}  // namespace kavro
