/*
 * Loads, checks and saves a channel's ad list and ad slot table as grid tables, and derives the
 * working list and slot line-ups from them. LoadAdTables resolves each file's path, reads it into
 * a grid, and runs ApplyAdListDefaults and ApplyAdSlotDefaults before building the working list.
 * Both defaults passes report findings through a Reporter into an optional AdCorrections list. The
 * ad list is only reported on and never rewritten beyond its number column and header. The slot
 * table is repaired for the editor, but for playout only its missing rows and empty times are
 * filled. AdTables' edit methods renumber and rebuild the working list after each change so that
 * the counts and line-ups follow the ad list.
 */
#include "adedit/adtables.h"

#include "common/gridedit.h"
#include "common/gridfiles.h"
#include "common/stationpaths.h"
#include "common/timetext.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <set>

namespace kavro {

namespace {

// Width of the number column; NumberRows pads 1..n with blanks to this many characters.
constexpr int kNumberWidth = 4;

// Finds `name` in `dir`, exactly or else differing only in case; the exact path when neither.
QString FindInFolder(const QString& dir, const QString& name) {
    // An exact match wins; otherwise the first directory entry, hidden and system files included,
    // whose case-folded name equals the case-folded request is used. When there is no match, the
    // exact path is returned, so saving creates the file under the canonical name.
    const QDir folder(dir);
    const QString exact = folder.filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    const QString folded = name.toCaseFolded();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.toCaseFolded() == folded)
            return folder.filePath(entry);
    }
    return exact;
}

QString Quoted(const QString& text) {
    return u'“' + text + u'”';
}

// Collects findings for one table. With a null list every add is dropped, so the checks can run
// unconditionally whether or not the caller wants the findings.
class Reporter {
public:
    Reporter(AdCorrections* out, AdCorrection::Table table) : m_out(out), m_table(table) {}
    void add(int row, int column, const QString& before, const QString& after,
             const QString& message) {
        if (!m_out)
            return;
        AdCorrection c;
        c.table = m_table;
        c.row = row;
        c.column = column;
        c.before = before;
        c.after = after;
        c.message = message;
        m_out->append(c);
    }

private:
    AdCorrections* m_out;
    AdCorrection::Table m_table;
};

QString RowPrefix(int row) {
    return QStringLiteral("第%1行：").arg(row);
}
QString SlotPrefix(int slot) {
    return QStringLiteral("时段%1：").arg(slot);
}

// The slot list in the form the editor writes: the slots named, ascending, once each.
QString CanonicalSlotList(const QString& text) {
    std::set<int> slotSet;
    for (const QString& piece : text.split(u',')) {
        if (const int s = SlotNumberOf(piece))
            slotSet.insert(s);
    }
    QString out;
    for (int s : slotSet)
        out += QString::number(s) + u',';
    return out;
}

// Bit d of the mask stands for weekday d (bit 0 is not read). For example, bits 1, 2 and 7 give
// "1,2,7,".
QString WeekdayListOf(quint8 mask) {
    QString out;
    for (int d = 1; d <= 7; ++d) {
        if (mask & (1u << d))
            out += QString::number(d) + u',';
    }
    return out;
}

// A time whose one to three fields are all numbers (8:00:00, 8:00, 07:75:00) read the way
// every reader of the tables reads it; nullopt-like empty text for anything else.
QString NormalisedTime(const QString& text) {
    // More than three fields, or any field that is not 1 to 6 digits with optional surrounding
    // spaces, gives empty text, so the caller falls back to the slot's default time.
    const QStringList fields = text.split(u':');
    if (fields.size() > 3)
        return {};
    static const QRegularExpression digits(QStringLiteral("^\\s*\\d{1,6}\\s*$"));
    for (const QString& f : fields) {
        if (!digits.match(f).hasMatch())
            return {};
    }
    return NormaliseTime(text);
}

// Column 0 (the row number) is skipped, so a numbered row with no content still counts as blank.
bool RowIsBlank(const GridTable& grid, int row) {
    for (int c = 1; c < grid.colCount(); ++c) {
        if (!grid.cell(c, row).trimmed().isEmpty())
            return false;
    }
    return true;
}

// Reports what in an ad row keeps it (or some of its slots or days) off the air. The row stays
// as read: a guess at what the operator meant would put ads on air that were never meant to be.
void CheckAdRow(const GridTable& adList, int row, Reporter& report) {
    const QString prefix = RowPrefix(row);

    const QString level = adList.cell(kAdColLevel, row);
    // A negative index means the level is not one the line-up accepts.
    if (AdLevelIndex(level) < 0) {
        report.add(row, kAdColLevel, level, level,
                   prefix + QStringLiteral("级别%1不是A到G，该广告不播出").arg(Quoted(level)));
    }

    const QString slotText = adList.cell(kAdColSlots, row);
    const QString canonicalSlots = CanonicalSlotList(slotText);
    // Any difference from the canonical form is reported, even order or a missing trailing comma.
    // The cell itself is left unchanged (before equals after).
    if (slotText != canonicalSlots) {
        report.add(row, kAdColSlots, slotText, slotText,
                   prefix + QStringLiteral("广告时段%1中只有%2有效")
                                .arg(Quoted(slotText), Quoted(canonicalSlots)));
    }

    const QString weekdays = adList.cell(kAdColWeekdays, row);
    const quint8 mask = WeekdayMaskOf(weekdays);
    if (weekdays.trimmed().isEmpty()) {
        // Unticking every weekday box stores an empty list: the ad is kept but never due.
        report.add(row, kAdColWeekdays, weekdays, weekdays,
                   prefix + QStringLiteral("播出星期为空，该广告不播出"));
    } else if (!mask) {
        report.add(row, kAdColWeekdays, weekdays, weekdays,
                   prefix + QStringLiteral("播出星期%1无效，该广告不播出").arg(Quoted(weekdays)));
    } else if (weekdays != WeekdayListOf(mask)) {
        report.add(row, kAdColWeekdays, weekdays, weekdays,
                   prefix + QStringLiteral("播出星期%1中只有%2有效")
                                .arg(Quoted(weekdays), Quoted(WeekdayListOf(mask))));
    }

    const QString endDate = adList.cell(kAdColEndDate, row);
    if (!endDate.trimmed().isEmpty() && !AdEndDate(endDate).isValid()) {
        // No date is made up for an advertiser's contract: the operator fixes it.
        report.add(row, kAdColEndDate, endDate, endDate,
                   prefix + QStringLiteral("终止日期%1不是日期").arg(Quoted(endDate)));
    }

    const QString duration = adList.cell(kAdColDuration, row);
    if (!IsCanonicalTime(duration)) {
        // "3:30" may mean minutes or hours; only measuring the file again can tell.
        report.add(row, kAdColDuration, duration, duration,
                   prefix + QStringLiteral("时长%1格式不对，请重算").arg(Quoted(duration)));
    }
}

}  // namespace

QStringList AdListCaptions() {
    return {QStringLiteral("序号"),     QStringLiteral("广告文件名"), QStringLiteral("时长"),
            QStringLiteral("终止日期"), QStringLiteral("广告单位"),   QStringLiteral("广告时段"),
            QStringLiteral("级别"),     QStringLiteral("播出星期")};
}

QStringList AdSlotCaptions() {
    return {QStringLiteral("序号"), QStringLiteral("播出"), QStringLiteral("广告"),
            QStringLiteral("定时"), QStringLiteral("播出时段")};
}

QStringList AdLineUpCaptions() {
    return {QStringLiteral("文件名"), QStringLiteral("时长"), QStringLiteral("时段"),
            QStringLiteral("级别"), QStringLiteral("播出星期")};
}

QString AdListFileName(int channel) {
    return QStringLiteral("节目广告") + QString::number(channel) + QStringLiteral(".jgg");
}

QString AdSlotFileName(int channel) {
    return QStringLiteral("节目广告时段表") + QString::number(channel) + QStringLiteral(".jgs");
}

QString AdListPath(const QString& stationDir, int channel) {
    return FindInFolder(stationDir, AdListFileName(channel));
}

QString AdSlotPath(const QString& stationDir, int channel) {
    return FindInFolder(stationDir, AdSlotFileName(channel));
}

QString DefaultSlotTime(int slot) {
    return SecondsToTime(qint64(slot - 1) * 900);
}

// The ad list starts with the header plus one empty row; the slot table starts with the header
// plus all slots, numbered but without times.
AdTables::AdTables() : adList(kAdListColumns, 2), slotTable(kAdSlotColumns, kAdSlotCount + 1) {
    SetHeaderRow(adList, AdListCaptions());
    SetHeaderRow(slotTable, AdSlotCaptions());
    renumberAdList();
    NumberRows(slotTable, kSlotColNumber, 1, u' ', kNumberWidth);
}

int AdTables::adCount() const {
    // Rows whose file cell is blank after trimming are not counted.
    int n = 0;
    for (int r = 1; r < adList.rowCount(); ++r) {
        if (!adList.cell(kAdColFile, r).trimmed().isEmpty())
            ++n;
    }
    return n;
}

void AdTables::renumberAdList() {
    NumberRows(adList, kAdColNumber, 1, u' ', kNumberWidth);
}

void AdTables::rebuildWorkingList() {
    workingList = BuildWorkingList(adList, &slotTable);
}

void AdTables::markSlotsOfAd(int adRow) {
    std::set<int> slotSet;
    // An out-of-range row leaves the set empty, so every slot's mark is cleared.
    if (adRow >= 1 && adRow < adList.rowCount()) {
        for (const QString& piece : adList.cell(kAdColSlots, adRow).split(u',')) {
            if (const int s = SlotNumberOf(piece))
                slotSet.insert(s);
        }
    }
    for (int k = 1; k <= kAdSlotCount; ++k) {
        // The plays column is rewritten for all slots, so marks left by a previously selected ad
        // disappear.
        slotTable.setCell(kSlotColPlays, k, slotSet.count(k) ? kAdMark : QString());
    }
}

AdLineUp AdTables::lineUp(int slot, const AdLineUpFilter& filter) const {
    return SlotLineUp(workingList, slot, filter);
}

QString AdTables::slotTime(int slot) const {
    // Slots outside 1..kAdSlotCount give empty text instead of reading a row that does not exist.
    return slot >= 1 && slot <= kAdSlotCount ? slotTable.cell(kSlotColTime, slot) : QString();
}

bool AdTables::isTimedSlot(int slot) const {
    return slot >= 1 && slot <= kAdSlotCount && slotTable.cell(kSlotColTimed, slot) == kAdMark;
}

int AdTables::appendAd(const QDate& today) {
    int row;
    // A list holding only one empty row reuses that row rather than leaving a blank row above the
    // new ad.
    if (adList.rowCount() == 2 && adList.cell(kAdColFile, 1).trimmed().isEmpty()) {
        row = 1;
    } else {
        row = adList.rowCount();
        adList.setRowCount(row + 1);
    }
    adList.clearRow(row);
    // 1095 days is the default contract length from today.
    adList.setCell(kAdColEndDate, row, DateText(today.addDays(1095)));
    adList.setCell(kAdColLevel, row, kAdDefaultLevel);
    adList.setCell(kAdColWeekdays, row, kAdAllWeekdays);
    adList.setCurrentRow(row);
    renumberAdList();
    rebuildWorkingList();
    return row;
}

void AdTables::removeAd(int row) {
    if (row < 1 || row >= adList.rowCount())
        return;
    DeleteRow(adList, row);
    renumberAdList();
    rebuildWorkingList();
}

QList<int> AdTables::duplicateRows() const {
    QList<int> rows;
    QSet<QString> seen;
    // The first row that names a file is remembered; only later rows with the same AdFileKey are
    // returned.
    for (int r = 1; r < adList.rowCount(); ++r) {
        const QString file = adList.cell(kAdColFile, r);
        if (file.trimmed().isEmpty())
            continue;
        const QString key = AdFileKey(file);
        if (seen.contains(key)) {
            rows.append(r);
        } else {
            seen.insert(key);
        }
    }
    return rows;
}

void ApplyAdListDefaults(GridTable& adList, AdCorrections* corrections) {
    Reporter report(corrections, AdCorrection::Table::AdList);

    // Columns past the known ones are reported once for the whole table and then cut off by
    // setColCount.
    if (adList.colCount() > kAdListColumns) {
        report.add(0, kAdListColumns, {}, {},
                   QStringLiteral("广告表有%1列，第%2列以后的内容被忽略")
                       .arg(adList.colCount())
                       .arg(kAdListColumns + 1));
    }
    adList.setColCount(kAdListColumns);
    // Guarantees at least one ad row, matching the AdTables invariant.
    if (adList.rowCount() < 2)
        adList.setRowCount(2);

    const int end = AdListEnd(adList);
    QHash<QString, int> firstRowOf;
    // Only rows before AdListEnd are checked. Inside that range, a file cell that trims to empty
    // is reported and skipped, so it is never checked or treated as a duplicate.
    for (int r = 1; r < end; ++r) {
        const QString file = adList.cell(kAdColFile, r);
        if (file.trimmed().isEmpty()) {
            report.add(r, kAdColFile, file, file,
                       RowPrefix(r) + QStringLiteral("广告文件名只有空格，该行不能播出"));
            continue;
        }
        CheckAdRow(adList, r, report);
        const QString key = AdFileKey(file);
        // Duplicates are reported against the first row holding the same key. Both rows stay in
        // the table.
        if (const auto it = firstRowOf.constFind(key); it != firstRowOf.constEnd()) {
            report.add(
                r, kAdColFile, file, file,
                RowPrefix(r) +
                    QStringLiteral("广告文件与第%1行重复，同一时段只播一次").arg(it.value()));
        } else {
            firstRowOf.insert(key, r);
        }
    }

    // Stations park ads below a blank row; they stay in the table but never play.
    int parked = 0;
    // Rows after the end row that hold any content are counted and reported once, at the end row
    // itself.
    for (int r = end + 1; r < adList.rowCount(); ++r) {
        if (!RowIsBlank(adList, r))
            ++parked;
    }
    if (parked > 0) {
        report.add(
            end, kAdColFile, {}, {},
            RowPrefix(end) +
                QStringLiteral("没有广告文件名，广告表到此为止，以下%1行不播出").arg(parked));
    }

    // Row numbers and captions are rewritten regardless of what the file held in column 0 and row
    // 0.
    NumberRows(adList, kAdColNumber, 1, u' ', kNumberWidth);
    SetHeaderRow(adList, AdListCaptions());
}

void ApplyAdSlotDefaults(GridTable& slotTable, bool fileFound, AdReader reader,
                         AdCorrections* corrections) {
    Reporter report(corrections, AdCorrection::Table::SlotTable);
    const bool repair = reader == AdReader::Editor;

    int rowsRead = 0;
    if (fileFound) {
        // Rows are counted before any resizing so that surplus or missing rows can be reported.
        rowsRead = slotTable.rowCount() - 1;
        // The grid starts with one empty row, so a file that yields nothing leaves that lone blank
        // row. It counts as zero rows read.
        if (rowsRead == 1 && RowIsBlank(slotTable, 1) && slotTable.cell(0, 1).isEmpty()) {
            rowsRead = 0;
        }
    }
    if (slotTable.colCount() > kAdSlotColumns) {
        report.add(0, kAdSlotColumns, {}, {},
                   QStringLiteral("时段表有%1列，第%2列以后的内容被忽略")
                       .arg(slotTable.colCount())
                       .arg(kAdSlotColumns + 1));
    }
    slotTable.setColCount(kAdSlotColumns);
    if (!fileFound) {
        report.add(0, -1, {}, {}, QStringLiteral("没有时段表文件，使用默认时段"));
    } else if (rowsRead > kAdSlotCount) {
        report.add(0, -1, {}, {},
                   QStringLiteral("时段表有%1行，只用前%2行").arg(rowsRead).arg(kAdSlotCount));
    } else if (rowsRead < kAdSlotCount) {
        report.add(0, -1, {}, {},
                   QStringLiteral("时段表只有%1行，已补足%2行").arg(rowsRead).arg(kAdSlotCount));
    }
    // Surplus rows are dropped and missing ones are added, leaving exactly kAdSlotCount slots.
    slotTable.setRowCount(kAdSlotCount + 1);
    NumberRows(slotTable, kSlotColNumber, 1, u' ', kNumberWidth);
    // Added rows are cleared explicitly so that the loops below see them as empty rather than as
    // rows that were read.
    for (int k = 1; k <= kAdSlotCount; ++k) {
        if (k > rowsRead) {
            // Rows missing from the file; the 广告 count is recomputed anyway.
            for (int c = 1; c < kAdSlotColumns; ++c)
                slotTable.setCell(c, k, QString());
        }
    }

    for (int k = 1; k <= kAdSlotCount; ++k) {
        const bool wasRead = k <= rowsRead;
        const QString prefix = SlotPrefix(k);
        const QString time = slotTable.cell(kSlotColTime, k);
        const QString timed = slotTable.cell(kSlotColTimed, k);

        if (repair) {
            // The editor's grid: a quarter-hour slot, timed on the hour and half hour.
            if (time.trimmed().isEmpty()) {
                slotTable.setCell(kSlotColTime, k, DefaultSlotTime(k));
                // Odd slots fall on the hour and half hour: slot 1 at zero minutes, slot 3 at 30
                // minutes.
                if (k % 2 == 1)
                    slotTable.setCell(kSlotColTimed, k, kAdMark);
                if (wasRead) {
                    report.add(
                        k, kSlotColTime, time, DefaultSlotTime(k),
                        prefix + QStringLiteral("没有播出时段，已设为%1").arg(DefaultSlotTime(k)));
                }
            } else if (!IsCanonicalTime(time)) {
                // A time that cannot be normalised falls back to the slot's default time. Either
                // way the change is reported with its new value.
                const QString normal = NormalisedTime(time);
                const QString fixed = normal.isEmpty() ? DefaultSlotTime(k) : normal;
                slotTable.setCell(kSlotColTime, k, fixed);
                report.add(k, kSlotColTime, time, fixed,
                           prefix + QStringLiteral("播出时段%1已改为%2").arg(Quoted(time), fixed));
            }
            if (!timed.isEmpty() && timed != kAdMark) {
                slotTable.setCell(kSlotColTimed, k, QString());
                report.add(k, kSlotColTimed, timed, {},
                           prefix + QStringLiteral("定时标记%1无效，已清除").arg(Quoted(timed)));
            }
            continue;
        }

        // Playout: the file's rows stay as read. Rows the file lacks get the same grid as a
        // missing file (one timed slot per hour, at half past); a read row without a time gets
        // its default time so that its ads have a place in the day.
        if (!wasRead) {
            slotTable.setCell(kSlotColTime, k, DefaultSlotTime(k));
            // Slots 3, 7, 11 and so on are timed: 0:30, 1:30, 2:30, one per hour at half past.
            slotTable.setCell(kSlotColTimed, k, (k - 1) % 4 == 2 ? kAdMark : QString());
            continue;
        }
        if (time.trimmed().isEmpty()) {
            slotTable.setCell(kSlotColTime, k, DefaultSlotTime(k));
            report.add(k, kSlotColTime, time, DefaultSlotTime(k),
                       prefix + QStringLiteral("没有播出时段，按%1播出").arg(DefaultSlotTime(k)));
        } else if (!IsCanonicalTime(time)) {
            // Playout reports a malformed time but keeps it as read.
            report.add(k, kSlotColTime, time, time,
                       prefix + QStringLiteral("播出时段%1格式不对").arg(Quoted(time)));
        }
        if (!timed.isEmpty() && timed != kAdMark) {
            report.add(k, kSlotColTimed, timed, timed,
                       prefix + QStringLiteral("定时标记%1无效，按不定时处理").arg(Quoted(timed)));
        }
    }
    SetHeaderRow(slotTable, AdSlotCaptions());
}

AdTables LoadAdTables(const QString& stationDir, int channel, AdReader reader,
                      AdCorrections* corrections) {
    AdTables tables;

    const QString listPath = AdListPath(stationDir, channel);
    GridTable list(kAdListColumns, 2);
    // The count of invalid characters is reported as one whole-table finding, with row 0 and
    // column -1 left at their defaults.
    const int badList = LoadGridFromText(list, listPath);
    if (badList > 0 && corrections) {
        AdCorrection c;
        c.message = QStringLiteral("%1中有%2处无效字符").arg(AdListFileName(channel)).arg(badList);
        corrections->append(c);
    }
    ApplyAdListDefaults(list, corrections);
    tables.adList = list;

    const QString slotPath = AdSlotPath(stationDir, channel);
    GridTable slotGrid(kAdSlotColumns, 2);
    const int badSlots = LoadGridFromText(slotGrid, slotPath);
    if (badSlots > 0 && corrections) {
        AdCorrection c;
        c.table = AdCorrection::Table::SlotTable;
        c.message = QStringLiteral("%1中有%2处无效字符").arg(AdSlotFileName(channel)).arg(badSlots);
        corrections->append(c);
    }
    // The existence check uses the resolved path, so a file found under a different case counts as
    // found.
    ApplyAdSlotDefaults(slotGrid, QFileInfo::exists(slotPath), reader, corrections);
    tables.slotTable = slotGrid;

    // Both grids select their first data row after loading.
    tables.adList.setCurrentRow(1);
    tables.slotTable.setCurrentRow(1);
    // Built last, from the checked grids, so the slot counts and line-ups reflect the final
    // tables.
    tables.rebuildWorkingList();
    return tables;
}

void SaveAdList(const AdTables& tables, const QString& stationDir, int channel) {
    // Works on a copy so that trimming the columns does not alter the caller's tables.
    GridTable grid = tables.adList;
    grid.setColCount(kAdListColumns);
    SaveGridToText(grid, AdListPath(stationDir, channel));
}

void SaveAdSlots(const AdTables& tables, const QString& stationDir, int channel) {
    GridTable grid = tables.slotTable;
    // Resizes to exactly kAdSlotCount rows plus the header before writing.
    grid.resize(kAdSlotColumns, kAdSlotCount + 1);
    SaveGridToText(grid, AdSlotPath(stationDir, channel));
}

}  // namespace kavro
