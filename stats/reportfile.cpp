/*
 * Stores a report as INI sections: the grid rows under Grid, the title, column widths, flags and
 * page settings under Table, and column alignments under Align. Loading reads the keys back for
 * exactly the loaded table's columns. Missing or non-numeric values fall back to defaults, and the
 * rest are clamped into range.
 */
#include "stats/reportfile.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/texthelpers.h"

#include <QFileInfo>

#include <algorithm>

namespace kavro {

namespace {
const QString kGrid = QStringLiteral("Grid");
const QString kTable = QStringLiteral("Table");
const QString kAlign = QStringLiteral("Align");

// The value is trimmed first; an absent or non-numeric value gives def, so " 45 " gives 45 and
// "abc" gives def.
int intValue(const IniFile& ini, const QString& section, const QString& key, int def) {
    bool ok = false;
    const int v = ini.value(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}
}  // namespace

void SaveReport(const QString& path, const Report& report) {
    IniFile ini;
    SaveGridToIni(ini, kGrid, report.table);
    const PrintLayout& l = report.layout;
    ini.setValue(kTable, QStringLiteral("Title"), l.title);
    for (int c = 0; c < report.table.colCount(); ++c) {
        ini.setValue(kTable, QStringLiteral("ColWidth-%1").arg(c),
                     QString::number(report.table.colWidth(c)));
        // Flag lists shorter than the table are saved as no for the missing columns.
        ini.setValue(kTable, QStringLiteral("PrintCol-%1").arg(c), YesNo(l.printColumns.value(c)));
        ini.setValue(kTable, QStringLiteral("TJCol-%1").arg(c), YesNo(l.sumColumns.value(c)));
    }
    ini.setValue(kTable, QStringLiteral("RowsPerPage"), QString::number(l.rowsPerPage));
    ini.setValue(kTable, QStringLiteral("PrintLap"), QString::number(l.marginPercent));
    ini.setValue(kTable, QStringLiteral("chkPrintGrid"), YesNo(l.printGrid));
    ini.setValue(kTable, QStringLiteral("poPortrait"), YesNo(l.portrait));
    for (int c = 0; c < report.table.colCount(); ++c)
        ini.setValue(kAlign, QStringLiteral("Col-%1").arg(c),
                     QString::number(l.alignments.value(c, 0)));
    ini.save(path);
}

Report LoadReport(const QString& path) {
    const IniFile ini = IniFile::load(path);
    if (!ini.hasSection(kGrid))
        throw FileError(path, QStringLiteral("not a report file (no [Grid] section)"));
    Report report;
    report.table = GridTable(1, 2);
    LoadGridFromIni(ini, kGrid, report.table);
    const int cols = report.table.colCount();
    PrintLayout& l = report.layout;
    // Titles longer than 100 characters are cut.
    l.title = ini.value(kTable, QStringLiteral("Title")).left(kTitleMaxLength);
    // The lists are rebuilt with exactly one entry per loaded column, whatever the file holds for
    // other column numbers.
    l.alignments.clear();
    l.printColumns.clear();
    l.sumColumns.clear();
    for (int c = 0; c < cols; ++c) {
        // A negative width becomes 0. An alignment of 7 becomes 2 and -1 becomes 0.
        report.table.setColWidth(
            c, std::max(0, intValue(ini, kTable, QStringLiteral("ColWidth-%1").arg(c),
                                    kReportDefaultColWidth)));
        l.alignments.append(
            std::clamp(intValue(ini, kAlign, QStringLiteral("Col-%1").arg(c), 0), 0, 2));
        l.printColumns.append(IsYes(ini.value(kTable, QStringLiteral("PrintCol-%1").arg(c))));
        l.sumColumns.append(IsYes(ini.value(kTable, QStringLiteral("TJCol-%1").arg(c))));
    }
    l.rowsPerPage =
        ClampRowsPerPage(intValue(ini, kTable, QStringLiteral("RowsPerPage"), kDefaultRowsPerPage));
    l.marginPercent = ClampMarginPercent(
        intValue(ini, kTable, QStringLiteral("PrintLap"), kDefaultMarginPercent));
    // printTitleGrid and the font are not read and keep their PrintLayout defaults.
    l.printGrid = IsYes(ini.value(kTable, QStringLiteral("chkPrintGrid")));
    l.portrait = IsYes(ini.value(kTable, QStringLiteral("poPortrait")));
    return report;
}

// Only the last suffix is replaced: "a.RPT" gives "a.rpt", "a" gives "a.rpt" and "a.b.txt" gives
// "a.b.rpt".
QString ReportPathFor(const QString& chosen) {
    const QFileInfo info(chosen);
    if (info.suffix().compare(QLatin1String("rpt"), Qt::CaseInsensitive) == 0)
        return chosen.left(chosen.size() - 4) + QStringLiteral(".rpt");
    if (info.suffix().isEmpty())
        return chosen + QStringLiteral(".rpt");
    return chosen.left(chosen.size() - info.suffix().size()) + QStringLiteral("rpt");
}

}  // namespace kavro
