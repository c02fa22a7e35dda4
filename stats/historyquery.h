#pragma once
// The query of the statistics program over the play history: the day files of a station's
// Played folder, filtered by channel, file name, action word and time of day, over a range of
// days. The files are filtered on their stored GBK bytes (the channel, date, time and action
// cells are ASCII or fixed words); a cell is decoded only when a filter cannot decide on its
// bytes, and the matching records only when they are read. The day files are read and scanned
// on several threads; the result keeps the files' bytes and decodes a row on access.
//
// A history record is six cells (number, channel, item, date, time, action), each followed by
// "^^". The item is a path or a writer's text and may itself hold "^^": the number and channel
// are taken from the left and the date, time and action from the right, so such an item never
// shifts the other cells. A cut-off last line gives the cells it has.
//
// Plain functions and data; RunHistoryQuery may be called from any thread.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kavro {

class GridTable;

// The result columns.
enum StatsColumn {
    kStatsColNumber = 0,
    kStatsColChannel = 1,
    kStatsColFile = 2,
    kStatsColDate = 3,
    kStatsColTime = 4,
    kStatsColAction = 5,
};
inline constexpr int kStatsColumns = 6;
QStringList StatsCaptions();  // "序号", "播出频道", "文件名", "操作日期", "操作时间", "操作类型"

// Comparisons on cell texts, ordinal; Contains: the cell holds the text.
enum class CompareOp { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Contains };
// "=", ">", ">=", "<", "<=", "<>", "包含" in that order.
QStringList CompareOpTexts();
// False for any other text.
bool ParseCompareOp(const QString& text, CompareOp* op);
bool CompareText(const QString& cell, CompareOp op, const QString& value);

inline const QString kAllActions = QStringLiteral("全部");
// The operation filter's choices, "全部" first.
QStringList StatsActionTexts();

struct StatsQuery {
    QDate from;
    QDate to;
    CompareOp channelOp = CompareOp::Contains;
    QString channel;  // trimmed; empty: no channel filter
    CompareOp fileOp = CompareOp::Contains;
    QString file;  // trimmed; empty: no file-name filter
    QString action = kAllActions;
    QString timeFrom = QStringLiteral("00:00:00");  // both ends kept; empty: no bound
    QString timeTo = QStringLiteral("23:59:59");
};

// The history folder of a station: stationDir + "/Played".
QString HistoryFolder(const QString& stationDir);
// The days that have a history file: names "YYYY-MM-DD" + ".His" in any letter case that are
// real dates; anything else in the folder (a "backup.His", "2026-02-30.His") is not a day. When
// two files name the same day in different cases, the exact ".His" wins, else the first by name.
QMap<QDate, QString> HistoryDayFiles(const QString& stationDir);
QList<QDate> ListHistoryDays(const QString& stationDir);

// The days a query reads: from .. to, both ends included; a "to" before "from" reads the
// "from" day only. An invalid date on either end reads nothing.
QList<QDate> QueryDays(const QDate& from, const QDate& to);

// The rows of a query. Cheap to move; rows are decoded on access.
class HistoryResult {
public:
    int rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    // Column 0 is the row's number in the result (from 1, "%4d"); outside the result: empty.
    QString cell(int col, int row) const;
    QStringList row(int r) const;
    // The table to print or export: the captions in row 0, then every row.
    void toGrid(GridTable& grid) const;

    // Files that existed but could not be read (path: reason); the other days still count.
    QStringList problems;
    int daysRead = 0;

    // The matching lines of one day file: its bytes and where each line starts (it ends at the
    // next line feed). A row is split again when it is read, which costs less than keeping its
    // cells.
    struct Day {
        std::shared_ptr<const class DayFileBytes> file;
        std::vector<uint32_t> starts;
    };

private:
    friend HistoryResult RunHistoryQuery(const QString&, const StatsQuery&, int);
    std::vector<Day> m_days;
    std::vector<int> m_firstRow;  // the result row of each day's first line
    int m_rows = 0;
};

// Runs the query over the station's history. threads <= 0: as many as the machine has (at most
// 8). Never throws; unreadable files are listed in problems.
HistoryResult RunHistoryQuery(const QString& stationDir, const StatsQuery& query, int threads = 0);

// "统计完毕！共有记录[n]条" for n > 0, else "没有找到相应记录！".
QString QueryDoneText(int count);
inline const QString kQueryBusyText = QStringLiteral("正在统计，请等待............");

// The cells of one stored history line (without its line end) split as the query reads them:
// exactly six texts. For tests and the day view.
QStringList SplitHistoryLine(const QByteArray& line);

}  // namespace kavro
