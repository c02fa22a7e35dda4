/*
 * Reads and writes grid tables as GBK row lines, in INI sections and in text files. Writers encode
 * each cell straight into one byte buffer with gbk::encodeInto or encodeAppend, add "^^" after it
 * and turn CR and LF into blanks. Readers cut the bytes into line spans, size the columns from the
 * first line with countCellsGbk and pass each span to GridTable::setRowFromGbkLine. Separator
 * scans step over whole GBK characters with gbk::charLength and fetch the tables only once a byte
 * of 0x80 or more appears. RowToLine, LineToRow and CountCells do the same on decoded QString
 * text.
 */
#include "common/gridfiles.h"

#include "common/atomicfile.h"
#include "common/gbktable.h"
#include "common/inifile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kavro {

namespace {

// Key prefix of a grid section's numbered values; Row0 holds the header.
const QByteArray kRowPrefix = QByteArrayLiteral("Row");

// A cell with no byte of 0x80 or more is read as Latin-1, which matches GBK for those bytes and
// skips the table lookups.
QString decodeCell(const char* data, qsizetype size, bool ascii) {
    return ascii ? QString::fromLatin1(data, size) : gbk::decode(data, size);
}

// Encodes one cell; line ends become blanks, as a row line is one line.
void appendCellGbk(const QString& cell, QByteArray& out) {
    // Only the bytes added by this call, from at on, are scanned, so line ends already in out are
    // left alone.
    const qsizetype at = out.size();
    gbk::encodeAppend(cell, out);
    char* p = out.data();
    for (qsizetype i = at; i < out.size(); ++i)
        if (p[i] == '\r' || p[i] == '\n')
            p[i] = ' ';
}

}  // namespace

// Every cell, the last included, is followed by the separator: cells "a", "b" give "a^^b^^".
QString RowToLine(const GridTable& grid, int row) {
    QString line;
    for (int c = 0; c < grid.colCount(); ++c) {
        line += grid.cell(c, row);
        line += kCellSeparator;
    }
    return line;
}

// Takes at most colCount() cells. "a^^b^^" with three columns gives "a", "b" and "" (the text
// after the last separator); with two columns it gives "a" and "b".
void LineToRow(const QString& line, GridTable& grid, int row) {
    if (row < 0 || row >= grid.rowCount())
        return;
    QStringList cells;
    QStringView rest(line);
    for (int c = 0; c < grid.colCount(); ++c) {
        const qsizetype sep = rest.indexOf(kCellSeparator);
        if (sep < 0) {
            cells.append(rest.toString());
            break;
        }
        cells.append(rest.left(sep).toString());
        rest = rest.mid(sep + 2);
    }
    grid.setRow(row, cells);
}

int CountCells(const QString& line) {
    int count = 0;
    for (qsizetype i = line.indexOf(kCellSeparator); i >= 0;
         i = line.indexOf(kCellSeparator, i + 2))
        ++count;
    return count;
}

// A '^' that is a valid pair's trail byte is stepped over with its lead byte; ASCII-only lines
// never fetch the tables.
int countCellsGbk(const char* data, qsizetype size) {
    const char* const end = data + size;
    const gbk::Tables* t = nullptr;
    int count = 0;
    for (const char* p = data; p < end;) {
        if (*p == '^' && p + 1 < end && p[1] == '^') {
            ++count;
            p += 2;
        } else if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
        } else {
            if (!t)
                t = &gbk::tables();
            p += gbk::charLength(*t, p, end);
        }
    }
    return count;
}

// ascii is reset after each separator, so each cell is decoded by itself, as Latin-1 or through
// gbk::decode. "a^^b^^" with colCount 3 gives "a", "b" and an empty last cell, as LineToRow does.
QStringList gbkLineToCells(const char* data, qsizetype size, int colCount) {
    QStringList cells;
    cells.reserve(colCount);
    const char* const end = data + size;
    const gbk::Tables* t = nullptr;
    const char* start = data;
    const char* p = data;
    bool ascii = true;
    while (cells.size() < colCount) {
        // The next "^^" that starts on a character of its own.
        const char* sep = nullptr;
        while (p < end) {
            const auto b = static_cast<unsigned char>(*p);
            if (b == '^') {
                if (p + 1 < end && p[1] == '^') {
                    sep = p;
                    break;
                }
                ++p;
            } else if (b < 0x80) {
                ++p;
            } else {
                ascii = false;
                if (!t)
                    t = &gbk::tables();
                p += gbk::charLength(*t, p, end);
            }
        }
        if (!sep) {
            cells.append(decodeCell(start, end - start, ascii));
            break;
        }
        cells.append(decodeCell(start, sep - start, ascii));
        p = sep + 2;
        start = p;
        ascii = true;
    }
    return cells;
}

// A blank row becomes colCount() separators without reading its cells. Otherwise the worst case,
// two bytes per UTF-16 unit plus two for the separator, is made room for, as encodeInto requires;
// capacity at least doubles, so many appended rows stay linear. The buffer is then cut back to the
// bytes written.
void appendRowLineGbk(const GridTable& grid, int row, QByteArray& out) {
    if (grid.rowIsBlank(row)) {
        for (int c = 0; c < grid.colCount(); ++c)
            out.append("^^", 2);
        return;
    }
    const QStringList& cells = grid.rowCells(row);
    qsizetype need = 0;
    for (const QString& cell : cells)
        need += 2 * cell.size() + 2;
    const qsizetype at = out.size();
    if (out.capacity() < at + need)
        out.reserve(std::max(at + need, 2 * out.capacity()));
    out.resize(at + need);
    char* const begin = out.data() + at;
    char* o = begin;
    for (const QString& cell : cells) {
        o = gbk::encodeInto(cell, o);
        *o++ = '^';
        *o++ = '^';
    }
    // A row line is one line: line ends inside cells become blanks.
    for (char* p = begin; p < o; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    out.resize(o - out.constData());
}

// Every Row<r>= line is built in one buffer and the section replaced at once; a row whose first
// cell starts with a blank or tab is quoted, as in Row3=" 007^^x^^".
void SaveGridToIni(IniFile& ini, const QString& section, const GridTable& grid) {
    QByteArray lines;
    lines.reserve(grid.rowCount() * (grid.colCount() * 8 + 16));
    char key[32];
    for (int r = 0; r < grid.rowCount(); ++r) {
        const int n = std::snprintf(key, sizeof key, "Row%d=", r);
        lines.append(key, n);
        // A value's surrounding blanks are not part of it unless quoted (a row line never ends
        // in one, but a padded serial number starts with them).
        const QString first = grid.rowIsBlank(r) ? QString() : grid.rowCells(r).front();
        const bool quote = first.startsWith(u' ') || first.startsWith(u'\t');
        if (quote)
            lines.append('"');
        appendRowLineGbk(grid, r, lines);
        if (quote)
            lines.append('"');
        lines.append("\r\n", 2);
    }
    ini.replaceSectionLines(section, lines);
}

// The column count comes from Row0's separators and only grows; fixedRows is read before the
// resize and set back after it, so a load leaves it unchanged. Each value found becomes one row,
// in order.
void LoadGridFromIni(const IniFile& ini, const QString& section, GridTable& grid) {
    const std::vector<IniFile::RawValue> values = ini.numberedValues(section, kRowPrefix);
    if (values.empty())
        return;
    const int fixedRows = grid.fixedRows();
    const IniFile::RawValue& header = values.front();
    const int cols = countCellsGbk(header.bytes.constData() + header.offset, header.length);
    if (grid.colCount() < cols)
        grid.setColCount(cols);
    // No writer stores a lone Row0, but a table keeps at least its header and one data row.
    const int rows = static_cast<int>(values.size());
    grid.setRowCount(rows < 2 ? 2 : rows);
    for (int r = 0; r < rows; ++r)
        grid.setRowFromGbkLine(r, values[r].bytes, values[r].offset, values[r].length);
    if (rows < 2)
        grid.clearRow(1);
    grid.setFixedRows(fixedRows);
}

void SaveGridToIni(const QString& iniPath, const QString& section, const GridTable& grid) {
    UpdateIniFile(iniPath, [&](IniFile& ini) {
        SaveGridToIni(ini, section, grid);
        return true;
    });
}

void LoadGridFromIni(const QString& iniPath, const QString& section, GridTable& grid) {
    LoadGridFromIni(IniFile::load(iniPath), section, grid);
}

// Row 0 is left as it is; line i of the bytes becomes row i + 1. Cutting to two rows first keeps
// no rows from earlier content when the file is empty.
int parseGridText(const QByteArray& bytes, GridTable& grid) {
    grid.setRowCount(2);
    const char* const base = bytes.constData();
    const qsizetype size = bytes.size();
    // Lines end at CR LF, LF or a lone CR; a last line without its line end still counts.
    struct Span {
        qsizetype offset;
        qsizetype length;
    };
    std::vector<Span> lines;
    lines.reserve(static_cast<size_t>(size / 64 + 1));
    qsizetype pos = 0;
    while (pos < size) {
        // Finds the next LF, then looks for a CR only before it: a CR right before the LF ends the
        // line as CR LF, an earlier one alone. "a\rb\r\n" gives "a" and "b"; a final line end adds
        // no empty line, since pos then equals size.
        const void* lf = std::memchr(base + pos, '\n', static_cast<size_t>(size - pos));
        const qsizetype lfAt = lf ? static_cast<const char*>(lf) - base : size;
        const void* cr = std::memchr(base + pos, '\r', static_cast<size_t>(lfAt - pos));
        if (!cr) {
            lines.push_back({pos, lfAt - pos});
            pos = lfAt + 1;
            continue;
        }
        const qsizetype crAt = static_cast<const char*>(cr) - base;
        lines.push_back({pos, crAt - pos});
        pos = (crAt + 1 == lfAt) ? lfAt + 1 : crAt + 1;
    }
    if (lines.empty()) {
        grid.clearRow(1);
        return 0;
    }
    const int cols = countCellsGbk(base + lines[0].offset, lines[0].length);
    if (cols > grid.colCount())
        grid.setColCount(cols);
    grid.setRowCount(static_cast<int>(lines.size()) + 1);
    for (size_t i = 0; i < lines.size(); ++i)
        grid.setRowFromGbkLine(static_cast<int>(i) + 1, bytes, lines[i].offset, lines[i].length);
    // The invalid count is taken over all the bytes in one pass, line ends included.
    return gbk::countInvalid(base, size);
}

// Row 0 is not written; the reservation of eight bytes per cell is only a starting size.
QByteArray gridTextBytes(const GridTable& grid) {
    QByteArray out;
    out.reserve((grid.rowCount() - 1) * (grid.colCount() * 8 + 2));
    for (int r = 1; r < grid.rowCount(); ++r) {
        appendRowLineGbk(grid, r, out);
        out.append("\r\n", 2);
    }
    return out;
}

void SaveGridToText(const GridTable& grid, const QString& path) {
    writeFileAtomically(path, gridTextBytes(grid));
}

int LoadGridFromText(GridTable& grid, const QString& path) {
    return parseGridText(readWholeFile(path), grid);
}

// extra, when given, becomes one more cell after the row's own, with its separator.
void AppendGridRowToText(const GridTable& grid, int row, const QString& path,
                         const QString& extra) {
    QByteArray line;
    appendRowLineGbk(grid, row, line);
    if (!extra.isEmpty()) {
        appendCellGbk(extra, line);
        line.append("^^", 2);
    }
    appendLineBytes(path, line);
}

// Only line ends are changed; no separator is added, so the text stays one line as written.
void AppendLineToText(const QString& path, const QString& text) {
    QByteArray line;
    appendCellGbk(text, line);
    appendLineBytes(path, line);
}

}  // namespace kavro
