/*
 * Writes a TableSource as CSV, as .xlsx through libxlsxwriter, or as a PDF, with ExportTable
 * choosing the writer by the path's extension. Row 0 is the caption row and rows 1..recordCount
 * the records. The .xlsx writer builds the workbook under path + ".part" and renames it over the
 * target only after a complete write. On any failure it removes the partial file and throws
 * FileError. Non-fatal notes are appended to the caller's warnings.
 */
#include "stats/tableexport.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "stats/printpages.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cstdio>

namespace kavro {

namespace {

void appendCsvField(const QString& text, QByteArray& out) {
    // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
    // doubled; a"b becomes "a""b".
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') &&
        !utf8.contains('\r')) {
        out.append(utf8);
        return;
    }
    out.append('"');
    for (char c : utf8) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

// The first `limit` characters, never splitting a surrogate pair.
QString cutToChars(const QString& text, int limit, bool* cut) {
    int units = 0;
    int chars = 0;
    // A high surrogate with a following unit counts as one character of two units; a lone high
    // surrogate at the end counts as one unit.
    while (units < text.size() && chars < limit) {
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
        ++chars;
    }
    *cut = units < text.size();
    return text.left(units);
}

void check(lxw_error error, const QString& path, const char* what) {
    // Turns a libxlsxwriter error into a FileError that names the step that failed.
    if (error != LXW_NO_ERROR)
        throw FileError(path, QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                                           QString::fromUtf8(lxw_strerror(error))));
}

}  // namespace

QByteArray CsvBytes(const TableSource& table) {
    // Starts with the UTF-8 byte-order mark. The loop runs to recordCount inclusive, giving the
    // caption row plus every record, each ended by CRLF.
    QByteArray out("\xEF\xBB\xBF");
    for (int r = 0; r <= table.recordCount(); ++r) {
        for (int c = 0; c < table.colCount(); ++c) {
            if (c > 0)
                out.append(',');
            appendCsvField(table.cell(c, r), out);
        }
        out.append("\r\n");
    }
    return out;
}

void WriteCsv(const QString& path, const TableSource& table) {
    writeFileAtomically(path, CsvBytes(table));
}

void WriteXlsx(const QString& path, const TableSource& table, const QString& sheetName,
               QStringList* warnings) {
    const QString temp = path + QStringLiteral(".part");
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook_options options{};
    // Above kXlsxLargeRecords the workbook is written in libxlsxwriter's constant-memory mode.
    options.constant_memory = table.recordCount() > kXlsxLargeRecords ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book)
        throw FileError(path, QStringLiteral("cannot start the workbook"));
    try {
        const int records = table.recordCount();
        // The caption row repeats on every sheet.
        const int perSheet = kXlsxMaxRows - 1;
        const int sheets = std::max(1, (records + perSheet - 1) / perSheet);
        // The 25-character base plus a -N suffix stays inside the spreadsheet's 31-character
        // sheet-name limit; characters that sheet names forbid become underscores.
        QString base = sheetName.left(25).trimmed();
        for (QChar bad : QStringLiteral("[]:*?/\\"))
            base.replace(bad, QLatin1Char('_'));
        if (base.isEmpty())
            base = QStringLiteral("Sheet");
        if (sheets > 1 && warnings)
            warnings->append(QStringLiteral("记录超过一张表格的行数，分为%1张表格").arg(sheets));
        for (int s = 0; s < sheets; ++s) {
            const QByteArray name =
                (s == 0 ? base : base + QStringLiteral("-%1").arg(s + 1)).toUtf8();
            lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
            if (!sheet)
                throw FileError(path,
                                QStringLiteral("cannot add the sheet ") + QString::fromUtf8(name));
            for (int c = 0; c < table.colCount(); ++c) {
                // The source width divided by 7 and clamped to 2..255; a width of 300 gives about
                // 42.9.
                const double width = std::clamp(table.colWidth(c) / 7.0, 2.0, 255.0);
                check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c),
                                           static_cast<lxw_col_t>(c), width, nullptr),
                      path, "column width");
            }
            // Records of sheet s; for s = 1, first is 1,048,576 and last is at most 2,097,150.
            const int first = s * perSheet + 1;
            const int last = std::min(records, first + perSheet - 1);
            auto writeRow = [&](int sourceRow, lxw_row_t target) {
                for (int c = 0; c < table.colCount(); ++c) {
                    bool cut = false;
                    const QString text =
                        cutToChars(table.cell(c, sourceRow), kXlsxMaxCellChars, &cut);
                    if (cut && warnings)
                        warnings->append(QStringLiteral("第%1行第%2列的内容超过%3个字符，已截断")
                                             .arg(sourceRow)
                                             .arg(c + 1)
                                             .arg(kXlsxMaxCellChars));
                    // Empty cells are skipped, not written as empty strings.
                    if (text.isEmpty())
                        continue;
                    const QByteArray utf8 = text.toUtf8();
                    check(worksheet_write_string(sheet, target, static_cast<lxw_col_t>(c),
                                                 utf8.constData(), nullptr),
                          path, "cell");
                }
            };
            writeRow(0, 0);
            lxw_row_t target = 1;
            for (int r = first; r <= last; ++r)
                writeRow(r, target++);
        }
    } catch (...) {
        // The workbook is closed to free it before the partial file is removed, then the error is
        // rethrown.
        workbook_close(book);
        QFile::remove(temp);
        throw;
    }
    // Closing is what writes the file, so a write error only shows up here.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temp);
        check(closed, path, "write");
    }
    // The old file is replaced only by a fully written workbook; if the rename fails, the partial
    // file is removed.
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        throw FileError(path, QStringLiteral("cannot replace the file"));
    }
}

ExportFormat ExportFormatOf(const QString& path) {
    // Only the last suffix counts, in any letter case: report.tar.CSV is CSV.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (ext == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    if (ext == QLatin1String("pdf"))
        return ExportFormat::Pdf;
    return ExportFormat::Unknown;
}

void ExportTable(const QString& path, const TableSource& table, const PrintLayout& layout,
                 const QDateTime& stamp, QStringList* warnings) {
    // Unknown falls out of the switch to the throw below.
    switch (ExportFormatOf(path)) {
        case ExportFormat::Csv:
            WriteCsv(path, table);
            return;
        case ExportFormat::Xlsx:
            WriteXlsx(path, table, layout.title, warnings);
            return;
        case ExportFormat::Pdf:
            WriteListPdf(path, table, layout, stamp);
            return;
        case ExportFormat::Unknown:
            break;
    }
    throw FileError(path, QStringLiteral("unknown export format (use .csv, .xlsx or .pdf)"));
}

}  // namespace kavro
