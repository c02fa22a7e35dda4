#pragma once
// The printed pages of a table: a paged list with a title, a header, subtotals "小记:" per page,
// the total "共记:" and the record count on the last page and a footer on every page, or the
// one-page statistics report of the totalled columns. The same painter draws the preview, the
// printer's pages and PDF files; each drawing call returns the texts it drew, in order, so what
// a page shows can be checked without looking at pixels.
// Plain data and QPainter; whatever thread owns the paint device.

#include "common/gridtable.h"
#include "stats/tablesource.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

namespace kavro {

inline constexpr int kMinRowsPerPage = 10;
inline constexpr int kMaxRowsPerPage = 80;
inline constexpr int kDefaultRowsPerPage = 40;
inline constexpr int kMinMarginPercent = 5;
inline constexpr int kMaxMarginPercent = 50;
inline constexpr int kDefaultMarginPercent = 20;
inline constexpr int kTitleMaxLength = 100;
inline const QString kDefaultPrintTitle = QStringLiteral("表格打印");

int ClampRowsPerPage(int rows);
int ClampMarginPercent(int percent);

// How a table is printed. Per-column lists shorter than the table count as 0 / false.
struct PrintLayout {
    QString title = kDefaultPrintTitle;
    int rowsPerPage = kDefaultRowsPerPage;
    int marginPercent = kDefaultMarginPercent;
    bool printGrid = false;       // frame every cell
    bool printTitleGrid = false;  // frame the title
    bool portrait = false;
    QFont font;
    QList<int> alignments;     // 0 left, 1 centre, 2 right
    QList<bool> printColumns;  // printed in the list
    QList<bool> sumColumns;    // totalled
};

// Every column printed, none totalled, alignments 0: the layout a fresh table starts with.
void ResetColumns(PrintLayout& layout, int colCount);

// Records / rows per page rounded up, at least 1.
int PageCount(int records, int rowsPerPage);

// Zoom steps of the preview: ×1.2 (above 5 becomes 3), ÷1.2 (below 1 becomes 1), full = 1.
double ZoomIn(double zoom);
double ZoomOut(double zoom);
inline constexpr double kZoomFull = 1.0;

class PrintPages {
public:
    // table: row 0 the captions, rows 1.. the records; a last row that is wholly empty is the
    // empty table's placeholder and no record. stamp: the date (and time) printed on the pages.
    PrintPages(const GridTable& table, const PrintLayout& layout, const QDateTime& stamp);
    // The same over any source; the source must outlive the pages.
    PrintPages(const TableSource& table, const PrintLayout& layout, const QDateTime& stamp);

    int recordCount() const { return m_records; }
    int pageCount() const { return PageCount(m_records, m_layout.rowsPerPage); }

    // Fills the page white and draws list page n (1 .. pageCount()); returns the texts drawn.
    QStringList drawListPage(QPainter& painter, const QRect& page, int n) const;
    // Fills the page white and draws the statistics report; nothing more without a totalled
    // column.
    QStringList drawReport(QPainter& painter, const QRect& page) const;

    // The total of column col over all records ("共记:" shows it).
    double columnTotal(int col) const;

    // The x edges of the given columns spread over width from x0 by their screen widths (the
    // first edge is x0); columns whose widths add up to nothing share the width equally.
    QList<int> columnEdges(const QList<int>& cols, int x0, double width) const;

private:
    QList<int> printedColumns(const QList<bool>& flags) const;

    std::unique_ptr<GridSource> m_ownSource;
    const TableSource& m_table;
    PrintLayout m_layout;
    QDateTime m_stamp;
    int m_records = 0;
};

// Writes every list page to a PDF file (replaced atomically); throws FileError.
void WriteListPdf(const QString& path, const TableSource& table, const PrintLayout& layout,
                  const QDateTime& stamp);
void WriteListPdf(const QString& path, const GridTable& table, const PrintLayout& layout,
                  const QDateTime& stamp);
// The statistics report page as a one-page PDF file; throws FileError.
void WriteReportPdf(const QString& path, const GridTable& table, const PrintLayout& layout,
                    const QDateTime& stamp);

}  // namespace kavro
