#pragma once
// The behaviour of the advertisement editor (Spotwell) without its window: one channel's ad
// tables being edited, the selected ad and slot, and every command of the window (slots, level,
// weekdays, files, durations, saving, copying, purging). The window only forwards clicks and
// shows what this class holds.
//
// Stored paths are always resolved against the station folder; the process's working folder is
// never changed, since the audio engine's threads open files at the same time.
//
// Main thread only.

#include "adedit/addurations.h"
#include "adedit/adtables.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

inline const QString kSpotwellStartArgument = QStringLiteral("LoadFromCorvane");
inline const QString kSpotwellNoArguments =
    QStringLiteral("广告编辑程序中只能从节目编辑程序中启动");
inline const QString kSpotwellBadArgument = QStringLiteral("启动参数不对！");

// The start-up rule: the message to show and end with, or an empty text when the first argument
// (after the program name) is the one the schedule editor passes.
QString CheckSpotwellArguments(const QStringList& arguments);

// The engine's file reader as duration source: the decoded length in milliseconds, -1 when the
// file cannot be decoded.
qint64 EngineAdLengthMs(const QString& path);

// Where a click at x on a bar `width` pixels wide seeks, as a fraction 0..1; -1 for a bar
// without width (a hidden or collapsed bar) so that no seek happens.
double BarClickFraction(int x, int width);

// What copying the tables to several channels did, channel by channel.
struct AdCopyReport {
    QList<int> written;
    QList<int> failed;
    QStringList errors;  // one per failed channel: "频道n: reason"
    bool ok() const { return failed.isEmpty(); }
};

// What choosing files did: the paths registered, and a message per refused path.
struct AdChooseReport {
    QStringList added;
    QStringList refused;
};

class AdEditor {
public:
    AdEditor(const QString& stationDir, AdDurationSource durations);

    const QString& stationDir() const { return m_stationDir; }
    int channel() const { return m_channel; }
    AdTables& tables() { return m_tables; }
    const AdTables& tables() const { return m_tables; }

    // Loads channel 1..8 from its files (unsaved edits are dropped), selects the first ad and
    // slot. Throws FileError when a file cannot be read.
    void loadChannel(int channel);

    // The selected ad row (1..) and slot (1..192).
    int selectedRow() const { return m_row; }
    int selectedSlot() const { return m_slot; }
    // Selects an ad: marks its slots in the plays column and fills the level and weekdays the
    // window shows. While this runs `filling()` is true, so the controls' change handlers ignore
    // the changes it causes.
    void selectAd(int row);
    void selectSlot(int slot);
    bool filling() const { return m_filling; }
    void setFilling(bool on) { m_filling = on; }
    // The level the level combo shows for the selected ad ("A" for an empty level) and the
    // weekdays checked for it.
    QString selectedLevel() const;
    QList<bool> selectedWeekdays() const;  // index 0 = Monday

    // Clicking the plays cell of a slot: toggles it, rebuilds the selected ad's slot list from
    // the marked slots (ascending, "n,") and the working list, selects the slot.
    void toggleSlot(int slot);
    // Clicking the timed cell of a slot; the slot table then needs saving.
    void toggleTimed(int slot);
    bool slotTableDirty() const { return m_slotsDirty; }
    void setSlotTableDirty(bool on) { m_slotsDirty = on; }

    // The level combo and weekday boxes; ignored while filling().
    void setLevel(const QString& level);
    void setWeekdays(const QList<bool>& checked);

    // Dragging the ad at row `from` to row `to` (its play priority); the moved ad stays selected.
    void moveAd(int from, int to);

    // "增加" and "删除".
    void addAd(const QDate& today);
    void deleteSelected();

    // Double click on a file cell: registers the files in order into the selected row, each
    // further file into a new row inserted above it (three files A, B, C give rows C, B, A).
    // Refused: a path already registered ("文件已经登记：" + path) and a path the GBK tables
    // cannot hold. A new row gets end date today + 365 and, when it has none yet, level "B" and
    // every weekday, so that a file chosen into the blank row plays like one added with "增加".
    AdChooseReport chooseFiles(const QStringList& paths, const QDate& today);
    // Double click on a duration cell.
    bool measureRow(int row);
    // "重算".
    AdDurationReport recalculate();

    // "清除文件不存在广告" and "删除今天已过期广告"; return how many rows were removed. An ad is
    // expired when its end date is before today or empty; a text that is no date is kept.
    int purgeMissingFiles();
    int purgeExpired(const QDate& today);

    // "保存" and "保存时段表": throw FileError; the edits stay in memory either way.
    void saveAdList();
    void saveSlotTable();
    // "复制到频道" (nothing for the current channel) and "复制到所有频道": both tables as shown,
    // unsaved edits included, each file replaced atomically.
    AdCopyReport copyToChannel(int target);
    AdCopyReport copyToAllChannels();

    // The selected ad's file as found in the station folder; empty when it does not exist.
    QString selectedFilePath() const;
    AdLineUp selectedLineUp() const { return m_tables.lineUp(m_slot); }

private:
    void removeRows(const QList<int>& rowsDescending);
    bool isRegistered(const QString& path) const;
    AdCopyReport copyTo(const QList<int>& channels);

    QString m_stationDir;
    AdDurationSource m_durations;
    AdTables m_tables;
    int m_channel = 1;
    int m_row = 1;
    int m_slot = 1;
    bool m_filling = false;
    bool m_slotsDirty = false;
};

}  // namespace kavro
