// Feeds arbitrary bytes, read as the lines of an ad list and an ad slot table, through both
// readers' defaults, the working list and every slot's line-up. The loader must never crash, never
// change a stored ad list cell, and must always leave 192 slots whose counts match the working
// list.

#include "adedit/adtables.h"
#include "common/textcodec.h"

#include <cstdint>
#include <cstdlib>

using namespace kavro;

namespace {

// Cells of a row line: each cell followed by "^^"; what follows the last "^^" is one more cell.
void FillRow(GridTable& grid, int row, const QString& line) {
    const QStringList cells = line.split(QStringLiteral("^^"));
    if (row == 1 && cells.size() - 1 > grid.colCount())
        grid.setColCount(cells.size() - 1);
    for (int c = 0; c < cells.size() && c < grid.colCount(); ++c)
        grid.setCell(c, row, cells[c]);
}

GridTable GridOf(const QStringList& lines, int columns) {
    GridTable grid(columns, qMax(2, static_cast<int>(lines.size()) + 1));
    for (int i = 0; i < lines.size(); ++i)
        FillRow(grid, i + 1, lines[i]);
    return grid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fromGbk(reinterpret_cast<const char*>(data), qsizetype(size));
    // A form feed splits the input into the two files.
    const QStringList parts = text.split(u'\f');
    const QStringList listLines = parts.value(0).split(QStringLiteral("\r\n"));
    const QStringList slotLines = parts.value(1).split(QStringLiteral("\r\n"));

    for (const AdReader reader : {AdReader::Editor, AdReader::Playout}) {
        AdTables t;
        AdCorrections found;
        t.adList = GridOf(listLines, kAdListColumns);
        const GridTable stored = t.adList;
        ApplyAdListDefaults(t.adList, &found);
        // The loader reports what it finds in the ad list but never changes a stored cell.
        for (int r = 1; r < stored.rowCount(); ++r) {
            for (int c = 1; c < kAdListColumns; ++c) {
                if (t.adList.cell(c, r) != stored.cell(c, r))
                    std::abort();
            }
        }
        t.slotTable = GridOf(slotLines, kAdSlotColumns);
        ApplyAdSlotDefaults(t.slotTable, parts.size() > 1, reader, &found);
        if (t.slotTable.rowCount() != kAdSlotCount + 1)
            std::abort();
        if (t.adList.colCount() != kAdListColumns)
            std::abort();
        t.rebuildWorkingList();
        for (int slot = 0; slot <= kAdSlotCount + 1; ++slot) {
            for (int weekday = 0; weekday <= 7; weekday += 7) {
                AdLineUpFilter filter;
                filter.weekday = weekday;
                const AdLineUp lineUp = t.lineUp(slot, filter);
                if (lineUp.totalSeconds < 0)
                    std::abort();
                if (lineUp.entries.size() > t.slotTable.cell(kSlotColAds, slot).toInt() &&
                    slot >= 1 && slot <= kAdSlotCount) {
                    std::abort();
                }
            }
            if (slot >= 1 && slot <= kAdSlotCount && reader == AdReader::Editor &&
                !IsCanonicalTime(t.slotTime(slot))) {
                std::abort();
            }
        }
        t.markSlotsOfAd(1);
        t.appendAd(QDate(2026, 1, 1));
        t.removeAd(1);
    }
    return 0;
}
