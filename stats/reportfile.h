#pragma once
// Report files (".rpt"): a table with everything needed to print it again — the rows (section
// "Grid"), the title, column widths, alignments, printed and totalled columns, rows per page,
// margin, cell frames and orientation. An INI file, replaced atomically on save. Values from a
// file made elsewhere are kept in range on load: rows per page 10–80, margin 5–50 %,
// alignments 0–2, widths not negative. The title-frame switch and the font are not stored.
// Plain functions; throw FileError.

#include "common/gridtable.h"
#include "stats/printpages.h"

#include <QString>

namespace kavro {

struct Report {
    GridTable table;
    PrintLayout layout;
};

// A missing "ColWidth-" key gives the width 2, so such columns share the page equally.
inline constexpr int kReportDefaultColWidth = 2;

void SaveReport(const QString& path, const Report& report);
// Throws FileError when the file cannot be read or holds no "Grid" section.
Report LoadReport(const QString& path);

// The path a save dialog's answer becomes: the extension forced to ".rpt".
QString ReportPathFor(const QString& chosen);

}  // namespace kavro
