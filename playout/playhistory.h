#pragma once
// The play history: the day's file "Played/YYYY-MM-DD.His" (a grid text file, one record per
// line: number, channel, item, date, time, action word) and the view of it that the main window
// shows as sgHis. RecordHistory appends one record as one whole line in one write and syncs it
// to the disk before returning, so a killed or powered-off playout program loses at most the
// record being written, and the next record starts on a fresh line.
//
// The file's date is the programme day, not the calendar: records made after midnight but
// before the programme-day boundary go into the previous day's file, with the calendar date in
// their date cell. The owner switches the day (setDate) at start-up and at the change of day.
//
// A file that cannot be written costs that record only: RecordHistory reports it through
// writeFailed and returns false, the view drops the row again, and the next record tries anew.
//
// Main thread only; signals are emitted synchronously on it.

#include "common/clock.h"
#include "common/gridtable.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

namespace kavro {

inline constexpr int kHistoryColumns = 6;

enum HistoryColumn {
    kHisColNumber = 0,
    kHisColChannel = 1,
    kHisColItem = 2,
    kHisColDate = 3,
    kHisColTime = 4,
    kHisColAction = 5,
};

// Action words of the playout channels.
inline const QString kActionStart = QStringLiteral("开始播出");
inline const QString kActionStop = QStringLiteral("停止播出");
inline const QString kActionPause = QStringLiteral("暂停播出");
inline const QString kActionResume = QStringLiteral("恢复播出");
inline const QString kActionFinished = QStringLiteral("播出完毕");
inline const QString kActionFiller = QStringLiteral("开始空闲播出");
inline const QString kActionTimeSignal = QStringLiteral("报时");

// stationDir + "/Played/" + "YYYY-MM-DD" + ".His"
QString HistoryFilePath(const QString& stationDir, const QDate& day);
// " 今天播出记录表:" + path, the text of lbHis.
QString HistoryLabelText(const QString& path);
// Six columns with their captions in row 0.
void ShapeHistoryGrid(GridTable& grid);

class PlayHistory : public QObject {
    Q_OBJECT
public:
    PlayHistory(const Clock& clock, const QString& stationDir, QObject* parent = nullptr);

    // The programme day whose file takes the records. Does not load the view.
    void setDate(const QDate& day);
    QDate date() const { return m_date; }
    const QString& path() const { return m_path; }

    // Loads the view from the current file (a missing file gives the empty view) and numbers its
    // rows. False (with loadFailed emitted) when the file exists but cannot be read; the view is
    // then empty and records are still appended to the file.
    bool load();

    // Adds a record: channel 1..8, the item (a file path or a text of the writer) and the action
    // word. Returns false when the record could not be written.
    bool RecordHistory(int channel, const QString& item, const QString& action);
    // The same with the item taken from the player's current file (player 0 the programme
    // player, 1 the time-signal player) through playerFile.
    bool RecordPlayerHistory(int channel, int player, const QString& action);
    // Supplied by whoever holds the players: the file the player has open (empty when none).
    std::function<QString(int channel, int player)> playerFile;

    // Whether every record is flushed to the disk before RecordHistory returns (default on).
    void setSyncToDisk(bool on) { m_sync = on; }

    const GridTable& view() const { return m_view; }

signals:
    void reloaded();  // the view was loaded anew (start-up, change of day)
    void recordAdded(int row);
    void writeFailed(const QString& message);
    void loadFailed(const QString& message);

private:
    const Clock& m_clock;
    QString m_dir;
    QDate m_date;
    QString m_path;
    GridTable m_view;
    bool m_sync = true;
};

}  // namespace kavro
