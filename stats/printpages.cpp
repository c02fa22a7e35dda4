/*
 * Turns a table source and a print layout into drawn pages. The constructor clamps the layout's
 * rows per page and margin once. Columns are picked by the layout's print or total flags, and
 * their x edges are scaled from the table's column widths. Each page is laid out on bands of equal
 * height below a top margin. Each draw goes through a recorder that paints the text with
 * DrawFittedText and also appends it, so the caller gets the page's texts in drawing order. The
 * PDF writers draw every list page, or the report, through the same code and commit the file only
 * when all drawing succeeded.
 */
#include "stats/printpages.h"

#include "common/drawhelpers.h"
#include "common/fileerror.h"
#include "common/texthelpers.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kavro {

int ClampRowsPerPage(int rows) {
    return std::clamp(rows, kMinRowsPerPage, kMaxRowsPerPage);
}

int ClampMarginPercent(int percent) {
    return std::clamp(percent, kMinMarginPercent, kMaxMarginPercent);
}

void ResetColumns(PrintLayout& layout, int colCount) {
    layout.alignments = QList<int>(colCount, 0);
    layout.printColumns = QList<bool>(colCount, true);
    layout.sumColumns = QList<bool>(colCount, false);
}

// A rowsPerPage of zero or less counts as 1, and an empty table still has one page: 0 records give
// 1 page, and 81 records at 40 per page give (81 + 39) / 40 = 3.
int PageCount(int records, int rowsPerPage) {
    const int rows = std::max(1, rowsPerPage);
    return std::max(1, (records + rows - 1) / rows);
}

// Stepping past 5 falls back to 3 rather than stopping at 5: 4.5 becomes 5.4 and so 3.0.
double ZoomIn(double zoom) {
    const double z = zoom * 1.2;
    return z > 5 ? 3.0 : z;
}

// Never goes below 1: 1.1 / 1.2 ≈ 0.92 becomes 1.0.
double ZoomOut(double zoom) {
    const double z = zoom / 1.2;
    return z < 1 ? 1.0 : z;
}

namespace {

// Totals and subtotals are printed with exactly two decimals, so 12.5 shows as "12.50".
QString money(double v) {
    return QString::number(v, 'f', 2);
}

// Draws and remembers what was drawn.
struct Recorder {
    QPainter& painter;
    QStringList texts;
    // Every drawn text is appended in order, blank placeholders included, so the returned list
    // follows the page cell by cell.
    void text(const QString& t, int align, bool framed, const QRect& r) {
        DrawFittedText(painter, t, align, framed, r);
        texts.append(t);
    }
};

// Zero-padded to four, two and two digits, giving the form YYYY-MM-DD.
QString dateText(const QDate& d) {
    return QString::asprintf("%4.4d-%2.2d-%2.2d", d.year(), d.month(), d.day());
}

}  // namespace

// m_ownSource is declared before m_table, so the copied grid exists before m_table is bound to it,
// and the pages own the source they read. The clamps keep rowsPerPage in 10..80 and the margin in
// 5..50 whatever the caller passed. A negative record count is taken as 0.
PrintPages::PrintPages(const GridTable& table, const PrintLayout& layout, const QDateTime& stamp)
    : m_ownSource(std::make_unique<GridSource>(table)),
      m_table(*m_ownSource),
      m_layout(layout),
      m_stamp(stamp) {
    m_layout.rowsPerPage = ClampRowsPerPage(m_layout.rowsPerPage);
    m_layout.marginPercent = ClampMarginPercent(m_layout.marginPercent);
    m_records = std::max(0, m_table.recordCount());
}

// Nothing is owned here: m_table refers to the caller's object, which must stay alive as long as
// these pages.
PrintPages::PrintPages(const TableSource& table, const PrintLayout& layout, const QDateTime& stamp)
    : m_table(table), m_layout(layout), m_stamp(stamp) {
    m_layout.rowsPerPage = ClampRowsPerPage(m_layout.rowsPerPage);
    m_layout.marginPercent = ClampMarginPercent(m_layout.marginPercent);
    m_records = std::max(0, m_table.recordCount());
}

// Flags shorter than the table count as false and flags past the last column are ignored, so the
// result holds only valid column indexes in ascending order.
QList<int> PrintPages::printedColumns(const QList<bool>& flags) const {
    QList<int> cols;
    for (int c = 0; c < m_table.colCount(); ++c)
        if (flags.value(c, false))
            cols.append(c);
    return cols;
}

// Each edge is x0 plus the truncated running share of width, and negative widths count as 0.
// Widths 100 and 300 spread over 800 from x0 = 50 give scale 2 and edges 50, 250, 850.
QList<int> PrintPages::columnEdges(const QList<int>& cols, int x0, double width) const {
    long long sum = 0;
    for (int c : cols)
        sum += std::max(0, m_table.colWidth(c));
    // Widths that add up to nothing share the page equally.
    const bool equal = sum <= 0;
    const double scale = width / (equal ? cols.size() : sum);
    QList<int> edges{x0};
    long long acc = 0;
    for (int c : cols) {
        acc += equal ? 1 : std::max(0, m_table.colWidth(c));
        edges.append(static_cast<int>(std::trunc(scale * acc)) + x0);
    }
    return edges;
}

// Records are rows 1 .. m_records, and each cell goes through StrToFloatDef with default 0. The
// list page calls this once per totalled column on its last page, and each call rescans every
// record.
double PrintPages::columnTotal(int col) const {
    double total = 0;
    for (int r = 1; r <= m_records; ++r)
        total += StrToFloatDef(m_table.cell(col, r), 0);
    return total;
}

// The printable height (1 - t) * H is split into R + 3 bands of height p, starting at y0, which is
// half the margin below the page top. With H = 1000, t = 0.2 and R = 40, p ≈ 18.6 and y0 = 100.
// The title takes band 0 plus half a band above it and the captions take band 1. Record rows start
// at band 2, followed by the subtotal row, the total row on the last page, and the footer right
// below the last row drawn.
QStringList PrintPages::drawListPage(QPainter& painter, const QRect& page, int n) const {
    Recorder rec{painter, {}};
    painter.fillRect(page, Qt::white);
    const QList<int> cols = printedColumns(m_layout.printColumns);
    if (cols.isEmpty())
        return rec.texts;
    const int R = m_layout.rowsPerPage;
    const double t = m_layout.marginPercent / 100.0;
    const int W = page.width();
    const int H = page.height();
    const double p = (1 - t) * H / (R + 3);
    const int y0 = static_cast<int>(std::trunc(t * H / 2)) + page.top();
    auto y = [&](int k) { return k == 0 ? y0 : static_cast<int>(std::trunc(k * p)) + y0; };
    const int x0 = static_cast<int>(std::trunc(t * W / 2)) + page.left();
    const QList<int> x = columnEdges(cols, x0, (1 - t) * W);
    const int xEnd = x.last();
    const int pages = pageCount();
    // An out-of-range page number draws the nearest real page instead.
    n = std::clamp(n, 1, pages);
    const bool grid = m_layout.printGrid;
    auto band = [&](int i, int top, int bottom) {
        return QRect(x[i], top, x[i + 1] - x[i], bottom - top);
    };

    QFont font = painter.font();
    QFont titleFont = font;
    // The title is drawn at 1.5 times the painter's point size, and the original font is restored
    // for the rest of the page.
    titleFont.setPointSize(static_cast<int>(font.pointSize() * 1.5));
    painter.setFont(titleFont);
    rec.text(m_layout.title, kAlignCenter, m_layout.printTitleGrid,
             QRect(x0, y0 - static_cast<int>(std::trunc(p / 2)), xEnd - x0,
                   y(1) - (y0 - static_cast<int>(std::trunc(p / 2)))));
    painter.setFont(font);

    for (int i = 0; i < cols.size(); ++i)
        rec.text(m_table.cell(cols[i], 0), m_layout.alignments.value(cols[i], 0), grid,
                 band(i, y(1), y(2)));

    QList<double> pageSum(cols.size(), 0.0);
    int onPage = 0;
    bool last = false;
    for (int r = 0; r < R; ++r) {
        // Records are numbered from 1 in the source; with R = 40, page 2 shows records 41 .. 80.
        const int record = R * (n - 1) + r + 1;
        // A page that runs out of records before R rows is the last. With no records at all, page
        // 1 draws no rows, is the last, and shows subtotals and totals of 0.00.
        if (record > m_records) {
            last = true;
            break;
        }
        for (int i = 0; i < cols.size(); ++i) {
            const QString text = m_table.cell(cols[i], record);
            rec.text(text, m_layout.alignments.value(cols[i], 0), grid,
                     band(i, y(r + 2), y(r + 3)));
            if (m_layout.sumColumns.value(cols[i], false))
                pageSum[i] += StrToFloatDef(text, 0);
        }
        ++onPage;
        // A page that ends exactly on the final record is also the last, so the total row and the
        // total count are drawn on it.
        if (record == m_records)
            last = true;
    }

    // The subtotal row follows the last drawn row rather than the page's last band, so a short
    // page keeps its rows together at the top. Columns that are not totalled get a blank text, so
    // their cells are still drawn and framed when the grid is on.
    int k = onPage + 2;
    for (int i = 0; i < cols.size(); ++i) {
        const bool sum = m_layout.sumColumns.value(cols[i], false);
        rec.text(sum ? QStringLiteral("小记:") + money(pageSum[i]) : QStringLiteral(" "),
                 m_layout.alignments.value(cols[i], 0), grid, band(i, y(k), y(k + 1)));
    }
    ++k;
    if (last) {
        for (int i = 0; i < cols.size(); ++i) {
            const bool sum = m_layout.sumColumns.value(cols[i], false);
            rec.text(
                sum ? QStringLiteral("共记:") + money(columnTotal(cols[i])) : QStringLiteral(" "),
                m_layout.alignments.value(cols[i], 0), grid, band(i, y(k), y(k + 1)));
        }
        ++k;
    }
    // The footer is split into thirds: the page's record count on the left, the total count in the
    // middle only on the last page, and the stamp's date with the page number on the right.
    const int third = (xEnd - x0) / 3;
    const int top = y(k);
    const int height = y(k + 1) - top;
    rec.text(QStringLiteral("本页记录:%1条").arg(onPage), kAlignLeft, false,
             QRect(x0, top, third, height));
    if (last)
        rec.text(QStringLiteral("共有记录:%1条").arg(m_records), kAlignCenter, false,
                 QRect(x0 + third, top, third, height));
    rec.text(dateText(m_stamp.date()) + QStringLiteral(" 第%1页，共%2页").arg(n).arg(pages),
             kAlignRight, false, QRect(x0 + 2 * third, top, xEnd - (x0 + 2 * third), height));
    return rec.texts;
}

// Draws only the totalled columns, on a fixed 30 bands of printable height whatever the rows per
// page. The title spans bands 0 and 1, the captions are centred in band 2, each column's total
// sits in band 3 and the footer in band 4.
QStringList PrintPages::drawReport(QPainter& painter, const QRect& page) const {
    Recorder rec{painter, {}};
    painter.fillRect(page, Qt::white);
    const QList<int> cols = printedColumns(m_layout.sumColumns);
    if (cols.isEmpty())
        return rec.texts;
    const double t = m_layout.marginPercent / 100.0;
    const int W = page.width();
    const int H = page.height();
    const double p = (1 - t) * H / 30;
    const int y0 = static_cast<int>(std::trunc(t * H / 2)) + page.top();
    auto y = [&](int k) { return k == 0 ? y0 : static_cast<int>(std::trunc(k * p)) + y0; };
    const int x0 = static_cast<int>(std::trunc(t * W / 2)) + page.left();
    const QList<int> x = columnEdges(cols, x0, (1 - t) * W);
    const int xEnd = x.last();
    const bool grid = m_layout.printGrid;
    auto band = [&](int i, int top, int bottom) {
        return QRect(x[i], top, x[i + 1] - x[i], bottom - top);
    };

    QFont font = painter.font();
    QFont titleFont = font;
    titleFont.setPointSize(static_cast<int>(font.pointSize() * 1.5));
    painter.setFont(titleFont);
    rec.text(m_layout.title, kAlignCenter, m_layout.printTitleGrid,
             QRect(x0, y0, xEnd - x0, y(2) - y0));
    painter.setFont(font);
    for (int i = 0; i < cols.size(); ++i)
        rec.text(m_table.cell(cols[i], 0), kAlignCenter, grid, band(i, y(2), y(3)));
    for (int i = 0; i < cols.size(); ++i)
        rec.text(QStringLiteral("共记:") + money(columnTotal(cols[i])), kAlignCenter, grid,
                 band(i, y(3), y(4)));
    const int third = (xEnd - x0) / 3;
    rec.text(QStringLiteral("共有记录:%1条").arg(m_records), kAlignLeft, false,
             QRect(x0, y(4), third, y(5) - y(4)));
    // Unlike the list pages, the report footer also carries the stamp's time, zero-padded as
    // hh:mm:ss.
    const QTime now = m_stamp.time();
    rec.text(dateText(m_stamp.date()) +
                 QString::asprintf(" %2.2d:%2.2d:%2.2d", now.hour(), now.minute(), now.second()),
             kAlignRight, false, QRect(x0 + 2 * third, y(4), xEnd - (x0 + 2 * third), y(5) - y(4)));
    return rec.texts;
}

namespace {

// QSaveFile writes to a temporary file and replaces path only on commit, so a throw anywhere below
// leaves any earlier file at path untouched.
void writePdf(const QString& path, const TableSource& table, const PrintLayout& layout,
              const QDateTime& stamp, bool report) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(path, file.errorString());
    {
        // The writer and painter live in this inner scope, so the PDF is finished and the writer
        // destroyed before commit.
        QPdfWriter writer(&file);
        writer.setTitle(layout.title);
        writer.setCreator(QStringLiteral("Tallyra"));
        // Pages are A4 at 150 dots per inch with no page margins. The layout's margin percentage
        // alone sets the blank border, measured on the writer's pixel size.
        writer.setResolution(150);
        writer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4),
            layout.portrait ? QPageLayout::Portrait : QPageLayout::Landscape, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw FileError(path, QStringLiteral("cannot start the PDF"));
        // A pen width of 0 draws cosmetic lines. Bold and italic are cleared from the layout font,
        // so every page uses its plain form.
        painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
        QFont font = layout.font;
        font.setBold(false);
        font.setItalic(false);
        painter.setFont(font);
        const PrintPages pages(table, layout, stamp);
        const QRect rect(0, 0, writer.width(), writer.height());
        if (report) {
            pages.drawReport(painter, rect);
        } else {
            // A new page is requested only before pages 2 and on, since the writer already holds
            // the first page.
            for (int n = 1; n <= pages.pageCount(); ++n) {
                if (n > 1 && !writer.newPage())
                    throw FileError(path, QStringLiteral("cannot add a page"));
                pages.drawListPage(painter, rect, n);
            }
        }
        if (!painter.end())
            throw FileError(path, QStringLiteral("cannot finish the PDF"));
    }
    if (!file.commit())
        throw FileError(path, file.errorString());
}

}  // namespace

void WriteListPdf(const QString& path, const TableSource& table, const PrintLayout& layout,
                  const QDateTime& stamp) {
    writePdf(path, table, layout, stamp, false);
}

void WriteListPdf(const QString& path, const GridTable& table, const PrintLayout& layout,
                  const QDateTime& stamp) {
    // The temporary GridSource lives until the end of this statement, which covers the whole
    // write.
    writePdf(path, GridSource(table), layout, stamp, false);
}

void WriteReportPdf(const QString& path, const GridTable& table, const PrintLayout& layout,
                    const QDateTime& stamp) {
    // Uses the same temporary source but draws the single report page instead of the list.
    writePdf(path, GridSource(table), layout, stamp, true);
}

}  // namespace kavro
