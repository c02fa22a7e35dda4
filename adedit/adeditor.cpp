/*
 * Holds one channel's ad tables for the editor window and carries out its commands on them.
 * loadChannel replaces the tables and resets the selection. Most edits write into the ad list grid
 * and then call rebuildWorkingList so that slot counts and line-ups follow. selectAd marks the
 * ad's slots while m_filling is set, so the level and weekday setters ignore the changes that
 * causes. Saving and copying write the in-memory tables to one or more channels. Durations come
 * from the injected source, and EngineAdLengthMs provides one backed by the audio engine's reader.
 */
#include "adedit/adeditor.h"

#include "audio/audioerrors.h"
#include "audio/audiofilereader.h"
#include "common/fileerror.h"
#include "common/textcodec.h"
#include "common/timetext.h"

#include <QFileInfo>

#include <algorithm>

namespace kavro {

// arguments[0] is the program name. Only the exact start argument at index 1 passes, and anything
// after it is not checked.
QString CheckSpotwellArguments(const QStringList& arguments) {
    if (arguments.size() < 2)
        return kSpotwellNoArguments;
    if (arguments.at(1) != kSpotwellStartArgument)
        return kSpotwellBadArgument;
    return {};
}

// An EAudioReadError becomes -1, the negative length the duration code treats as undecodable; any
// other exception leaves this function.
qint64 EngineAdLengthMs(const QString& path) {
    try {
        TcbAudioFileReader reader(path);
        return reader.Duration() / 10000;  // the reader counts in 100 ns
    } catch (const EAudioReadError&) {
        return -1;
    }
}

double BarClickFraction(int x, int width) {
    if (width <= 0)
        return -1;
    // Example: x = 150 on a 100-pixel bar gives 1.0, and x = -5 gives 0.0.
    return std::clamp(static_cast<double>(x) / width, 0.0, 1.0);
}

AdEditor::AdEditor(const QString& stationDir, AdDurationSource durations)
    : m_stationDir(stationDir), m_durations(std::move(durations)) {}

void AdEditor::loadChannel(int channel) {
    // If LoadAdTables throws, no member has been changed yet, so the editor keeps its previous
    // channel and tables.
    m_tables = LoadAdTables(m_stationDir, channel, AdReader::Editor);
    m_channel = channel;
    m_slotsDirty = false;
    m_slot = 1;
    selectAd(1);
}

void AdEditor::selectAd(int row) {
    // Row 0 is the header. The result is at most the last data row and never below 1. Example: 5
    // grid rows and row 9 give row 4.
    m_row = std::clamp(row, 1, std::max(1, m_tables.adList.rowCount() - 1));
    m_tables.adList.setCurrentRow(m_row);
    // The flag is set only around marking, so change handlers that fire because of it see
    // filling() true and return early.
    m_filling = true;
    m_tables.markSlotsOfAd(m_row);
    m_filling = false;
}

void AdEditor::selectSlot(int slot) {
    m_slot = std::clamp(slot, 1, kAdSlotCount);
}

QString AdEditor::selectedLevel() const {
    const QString level = m_tables.adList.cell(kAdColLevel, m_row);
    return level.isEmpty() ? QStringLiteral("A") : level;
}

QList<bool> AdEditor::selectedWeekdays() const {
    const QString list = m_tables.adList.cell(kAdColWeekdays, m_row);
    QList<bool> days;
    for (int d = 1; d <= 7; ++d)
        days.append(list.contains(QString::number(d) + QLatin1Char(',')));
    return days;
}

void AdEditor::toggleSlot(int slot) {
    if (slot < 1 || slot > kAdSlotCount)
        return;
    GridTable& grid = m_tables.slotTable;
    // Toggles the plays mark, then rebuilds the slot list from the whole column. Marking 7 and
    // then 3 gives "3,7,", always in ascending order.
    grid.setCell(kSlotColPlays, slot,
                 grid.cell(kSlotColPlays, slot) == kAdMark ? QString() : kAdMark);
    QString list;
    for (int s = 1; s <= kAdSlotCount; ++s) {
        if (grid.cell(kSlotColPlays, s) == kAdMark)
            list += QString::number(s) + QLatin1Char(',');
    }
    m_tables.adList.setCell(kAdColSlots, m_row, list);
    m_tables.rebuildWorkingList();
    m_slot = slot;
}

void AdEditor::toggleTimed(int slot) {
    if (slot < 1 || slot > kAdSlotCount)
        return;
    GridTable& grid = m_tables.slotTable;
    grid.setCell(kSlotColTimed, slot,
                 grid.cell(kSlotColTimed, slot) == kAdMark ? QString() : kAdMark);
    // Timed marks live only in the slot table, so the ad list and working list stay as they are.
    // The dirty flag is what saveSlotTable clears.
    m_slotsDirty = true;
    m_slot = slot;
}

void AdEditor::setLevel(const QString& level) {
    // Returns early while selectAd is filling the controls, so showing an ad never writes its
    // level back.
    if (m_filling)
        return;
    m_tables.adList.setCell(kAdColLevel, m_row, level);
    m_tables.rebuildWorkingList();
}

void AdEditor::setWeekdays(const QList<bool>& checked) {
    if (m_filling)
        return;
    QString list;
    // Bounded by checked.size() as well, so a shorter list is never read past its end. Index 0 is
    // day 1.
    for (int d = 1; d <= 7 && d <= checked.size(); ++d) {
        if (checked.at(d - 1))
            list += QString::number(d) + QLatin1Char(',');
    }
    m_tables.adList.setCell(kAdColWeekdays, m_row, list);
    m_tables.rebuildWorkingList();
}

void AdEditor::moveAd(int from, int to) {
    GridTable& list = m_tables.adList;
    const int last = list.rowCount() - 1;
    if (from < 1 || from > last || to < 1 || to > last || from == to)
        return;
    const QStringList moved = list.row(from);
    // Rows in between shift one step towards from, then the saved row lands at to. Moving 2 to 4
    // copies 3 into 2 and 4 into 3, then puts the old row 2 into 4.
    const int step = to > from ? 1 : -1;
    for (int r = from; r != to; r += step)
        list.setRow(r, list.row(r + step));
    list.setRow(to, moved);
    // Renumbers first, then rebuilds, since list order is play order within a level.
    m_tables.renumberAdList();
    m_tables.rebuildWorkingList();
    selectAd(to);
}

void AdEditor::addAd(const QDate& today) {
    selectAd(m_tables.appendAd(today));
}

void AdEditor::deleteSelected() {
    m_tables.removeAd(m_row);
    // After removal the same index holds the next ad; selectAd clamps it when the last row was
    // removed.
    selectAd(m_row);
}

bool AdEditor::isRegistered(const QString& path) const {
    // Keys are compared rather than raw text, so one file written with "\" or in another letter
    // case counts as registered.
    const QString key = AdFileKey(path);
    for (int r = 1; r < m_tables.adList.rowCount(); ++r) {
        const QString file = m_tables.adList.cell(kAdColFile, r);
        if (!file.trimmed().isEmpty() && AdFileKey(file) == key)
            return true;
    }
    return false;
}

AdChooseReport AdEditor::chooseFiles(const QStringList& paths, const QDate& today) {
    AdChooseReport report;
    GridTable& list = m_tables.adList;
    bool first = true;
    for (const QString& path : paths) {
        if (isRegistered(path)) {
            report.refused.append(QStringLiteral("文件已经登记：") + path);
            continue;
        }
        int unmappable = 0;
        // Only the count of characters the conversion could not map is used; the converted text is
        // discarded.
        toGbk(path, &unmappable);
        if (unmappable > 0) {
            // The tables are GBK: such a path would be stored with "?" and never found again.
            report.refused.append(QStringLiteral("文件名含有无法保存的字符：") + path);
            continue;
        }
        // The first accepted path fills the selected row itself. Each later one inserts a row at
        // m_row and pushes earlier files down, which gives the reversed order.
        if (!first)
            list.insertRow(m_row);
        first = false;
        // A placeholder; renumberAdList after the loop writes the real numbers.
        list.setCell(kAdColNumber, m_row, QStringLiteral(" "));
        list.setCell(kAdColFile, m_row, path);
        // Without a source the length is -1, which AdDurationText turns into an empty cell.
        const qint64 ms = m_durations ? m_durations(path) : -1;
        list.setCell(kAdColDuration, m_row, AdDurationText(ms));
        list.setCell(kAdColEndDate, m_row, DateText(today.addDays(365)));
        // Defaults apply only to empty cells, so a row that already had a level and weekdays keeps
        // them.
        if (list.cell(kAdColLevel, m_row).isEmpty())
            list.setCell(kAdColLevel, m_row, kAdDefaultLevel);
        if (list.cell(kAdColWeekdays, m_row).isEmpty())
            list.setCell(kAdColWeekdays, m_row, kAdAllWeekdays);
        report.added.append(path);
    }
    m_tables.renumberAdList();
    m_tables.rebuildWorkingList();
    selectAd(m_row);
    return report;
}

bool AdEditor::measureRow(int row) {
    const bool ok = MeasureAdDuration(m_tables, row, m_stationDir, m_durations);
    // Rebuilds whether or not the measurement succeeded.
    m_tables.rebuildWorkingList();
    return ok;
}

AdDurationReport AdEditor::recalculate() {
    return RecalculateDurations(m_tables, m_stationDir, m_durations);
}

// Rows must come highest first, so each removal leaves the lower indices still to be removed in
// place.
void AdEditor::removeRows(const QList<int>& rowsDescending) {
    for (int row : rowsDescending)
        m_tables.removeAd(row);
    selectAd(m_row);
}

int AdEditor::purgeMissingFiles() {
    QList<int> rows;
    for (int r = m_tables.adList.rowCount() - 1; r >= 1; --r) {
        const QString file = m_tables.adList.cell(kAdColFile, r);
        // Rows with an empty file cell are removed along with rows whose file is not found.
        if (file.trimmed().isEmpty() || !QFileInfo(ResolveAdFile(m_stationDir, file)).isFile())
            rows.append(r);
    }
    removeRows(rows);
    return static_cast<int>(rows.size());
}

int AdEditor::purgeExpired(const QDate& today) {
    QList<int> rows;
    for (int r = m_tables.adList.rowCount() - 1; r >= 1; --r) {
        // A single blank data row is the placeholder of an empty list. It is skipped here even
        // though its empty end date would count as expired.
        if (m_tables.adList.rowIsBlank(r) && m_tables.adList.rowCount() == 2)
            continue;  // the blank row of an empty list is no ad
        if (IsAdExpired(m_tables.adList.cell(kAdColEndDate, r), today))
            rows.append(r);
    }
    removeRows(rows);
    return static_cast<int>(rows.size());
}

void AdEditor::saveAdList() {
    SaveAdList(m_tables, m_stationDir, m_channel);
}

void AdEditor::saveSlotTable() {
    SaveAdSlots(m_tables, m_stationDir, m_channel);
    m_slotsDirty = false;
}

AdCopyReport AdEditor::copyTo(const QList<int>& channels) {
    AdCopyReport report;
    for (int channel : channels) {
        try {
            // Each channel is tried on its own: a FileError is recorded and the loop goes on. If
            // the list saves but the slots throw, the channel still counts as failed.
            SaveAdList(m_tables, m_stationDir, channel);
            SaveAdSlots(m_tables, m_stationDir, channel);
            report.written.append(channel);
        } catch (const FileError& e) {
            report.failed.append(channel);
            report.errors.append(QStringLiteral("频道%1: %2").arg(channel).arg(e.message()));
        }
    }
    return report;
}

AdCopyReport AdEditor::copyToChannel(int target) {
    // Channels run 1..8. The current channel, or one outside that range, gives an empty report
    // whose ok() is true.
    if (target == m_channel || target < 1 || target > 8)
        return {};
    return copyTo({target});
}

AdCopyReport AdEditor::copyToAllChannels() {
    return copyTo({1, 2, 3, 4, 5, 6, 7, 8});
}

QString AdEditor::selectedFilePath() const {
    const QString file = m_tables.adList.cell(kAdColFile, m_row);
    if (file.trimmed().isEmpty())
        return {};
    const QString path = ResolveAdFile(m_stationDir, file);
    // Resolves as every stored path is, then returns the path only if a regular file exists there.
    return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace kavro
