#include "editor/schedulecheck.h"

#include "common/scheduletypes.h"
#include "common/stationpaths.h"
#include "common/timetext.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace kavro {

namespace {

const QString kRowWord = QStringLiteral("行数：");
const QString kStereo = QStringLiteral("立体声");
const QString kOnOffRelay = QStringLiteral("开-关");
const QString kOn = QStringLiteral("开启");
const QString kOff = QStringLiteral("关闭");

// One data row on its way through the check, with its row number as the check found it (the
// number the report lines name for rows that cannot be placed).
struct Entry {
    QStringList c;
    int row = 0;
    QString type() const { return c[kColType].trimmed(); }
    qint64 secs(int col) const { return TimeToSeconds(c[col]); }
};
using Entries = std::vector<Entry>;

bool isFileType(const QString& t) {
    return t == kTypeTimedFile || t == kTypeSeqFile || t == kTypeTimedFileInsert ||
           t == kTypeSeqFileInsert;
}
bool isRelayType(const QString& t) {
    return t == kTypeTimedRelay || t == kTypeSeqRelay || t == kTypeTimedRelayInsert ||
           t == kTypeSeqRelayInsert;
}
bool isTimedMain(const QString& t) {
    return t == kTypeTimedFile || t == kTypeTimedRelay;
}
bool isSeqMain(const QString& t) {
    return t == kTypeSeqFile || t == kTypeSeqRelay;
}
bool isMain(const QString& t) {
    return isTimedMain(t) || isSeqMain(t);
}
bool isTimedInsert(const QString& t) {
    return t == kTypeTimedFileInsert || t == kTypeTimedRelayInsert;
}
bool isSeqInsert(const QString& t) {
    return t == kTypeSeqFileInsert || t == kTypeSeqRelayInsert;
}
bool isInsert(const QString& t) {
    return isTimedInsert(t) || isSeqInsert(t);
}

QString volumeText(const QString& cell) {
    bool ok = false;
    int v = cell.trimmed().toInt(&ok);
    if (!ok)
        v = 5000;
    return QString::number(std::clamp(v, 0, 5000));
}

QString rowRef(int row) {
    return kRowWord + QString::number(row);
}

bool blankEntry(const Entry& e) {
    for (int c = 1; c < e.c.size(); ++c)
        if (!e.c[c].trimmed().isEmpty())
            return false;
    return true;
}

// The normalising passes. Returns false at the first unusable entry when refusing; when only
// arranging, the unusable entry is left as it is and the passes go on.
class Normaliser {
public:
    Normaliser(Entries& rows, const FileExists& exists, QStringList* report)
        : m_rows(rows), m_exists(exists), m_report(report) {}

    bool run() {
        pass1();
        if (!pass2())
            return false;
        pass3();
        pass4();
        return pass5();
    }

private:
    void say(const QString& line) {
        if (m_report)
            m_report->append(line);
    }
    bool refusing() const { return m_report != nullptr; }

    // Timed rows get their start normalised and estimated; the others lose every time.
    void pass1() {
        for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
            QStringList& c = it->c;
            if (it->type().contains(QStringLiteral("定时"))) {
                c[kColStartTime] = NormaliseTime(c[kColStartTime]);
                c[kColEstStart] = c[kColStartTime];
            } else {
                c[kColStartTime].clear();
                c[kColEstStart].clear();
                c[kColEstEnd].clear();
            }
        }
    }

    bool pass2() {
        for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
            Entry& e = m_rows[i];
            QStringList& c = e.c;
            const QString t = e.type();
            c[kColEstEnd].clear();
            if (isFileType(t)) {
                c[kColOnOff].clear();
                c[kColFile] = c[kColFile].trimmed();
                if (c[kColFile].isEmpty()) {
                    if (refusing()) {
                        say(rowRef(i + 1) + QStringLiteral("  音频播放文件没有填写！"));
                        return false;
                    }
                    continue;
                }
                if (!m_exists(c[kColFile])) {
                    if (refusing()) {
                        say(rowRef(i + 1) + QStringLiteral("  音频播放文件不存在：") + c[kColFile]);
                        return false;
                    }
                    continue;
                }
                if (t == kTypeTimedFile || t == kTypeTimedFileInsert) {
                    c[kColStartTime] = NormaliseTime(c[kColStartTime]);
                    c[kColEstStart] = c[kColStartTime];
                    c[kColEstEnd] = SecondsToTime(e.secs(kColStartTime) + e.secs(kColLength));
                } else {
                    c[kColStartTime].clear();
                }
                c[kColVolume] = volumeText(c[kColVolume]);
                if (c[kColMode].isEmpty())
                    c[kColMode] = kStereo;
            } else if (t == kTypeDevice) {
                c[kColLength].clear();
                c[kColMode].clear();
                c[kColVolume].clear();
                c[kColEstStart].clear();
            } else {
                c[kColMode].clear();
            }
        }
        return true;
    }

    // A sequential insert needs an insert before it (device starts do not count); the first
    // row has nothing before it and is left as it is.
    void pass3() {
        QString above;  // type of the nearest row above that is not a device start
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Entry& e = m_rows[i];
            QString t = e.type();
            if (i > 0 && isSeqInsert(t) && !isInsert(above)) {
                t = t == kTypeSeqFileInsert ? kTypeSeqFile : kTypeSeqRelay;
                e.c[kColType] = t;
                say(rowRef(static_cast<int>(i) + 1) +
                    QStringLiteral("  顺序插播节目的上一节目不是插播节目,改为正常顺序播出节目。"));
            }
            if (t != kTypeDevice)
                above = t;
        }
    }

    void pass4() {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Entry& e = m_rows[i];
            if (!isRelayType(e.type()))
                continue;
            QStringList& c = e.c;
            if (c[kColOnOff] != kOnOffRelay) {
                c[kColOnOff] = kOnOffRelay;
                say(rowRef(static_cast<int>(i) + 1) +
                    QStringLiteral("  定时转播节目一定要先开后闭,已经自动修改。"));
            }
            c[kColVolume] = volumeText(c[kColVolume]);
            c[kColMode].clear();
            c[kColLength] = SecondsToTime(std::max<qint64>(60, e.secs(kColLength)));
        }
    }

    bool pass5() {
        for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
            Entry& e = m_rows[i];
            if (e.type() != kTypeDevice)
                continue;
            QStringList& c = e.c;
            c[kColFile] = c[kColFile].trimmed();
            if (c[kColFile].isEmpty()) {
                if (refusing()) {
                    say(rowRef(i + 1) + QStringLiteral("  定时启动设备节目没有填写“设备号”！"));
                    return false;
                }
                continue;
            }
            c[kColStartTime] = NormaliseTime(c[kColStartTime]);
            if (c[kColOnOff].trimmed().isEmpty()) {
                if (refusing()) {
                    say(rowRef(i + 1) +
                        QStringLiteral("  定时启动设备节目没有填写“开启或关闭”参数！"));
                    return false;
                }
                continue;
            }
            if (c[kColOnOff].trimmed() != kOff)
                c[kColOnOff] = kOn;
            else
                c[kColOnOff] = kOff;
            c[kColMode].clear();
            c[kColVolume].clear();
            c[kColEstStart] = c[kColStartTime];
            c[kColEstEnd] = c[kColStartTime];
        }
        return true;
    }

    Entries& m_rows;
    const FileExists& m_exists;
    QStringList* m_report;
};

// The main timing over rows [0, v.size()): a timed programme row opens a segment, sequential
// programme rows follow its end, a timed insert inside it delays the rest of the segment, a
// device start closes it. One pass; each row is written once (a sequential row later than an
// insert simply starts from the segment end that already holds the insert's length).
std::vector<MainSegment> timeMainRows(Entries& v, size_t count) {
    std::vector<MainSegment> segs;
    bool open = false;
    MainSegment s;
    int lastMain = -1;
    const int n = static_cast<int>(count);
    for (int r = 0; r < n; ++r) {
        QStringList& c = v[r].c;
        const QString t = v[r].type();
        if (t == kTypeDevice) {
            if (open)
                segs.push_back(s);
            open = false;
            continue;
        }
        if (isTimedMain(t)) {
            if (open)
                segs.push_back(s);
            open = true;
            s.type = t;
            s.start = v[r].secs(kColStartTime);
            s.end = s.start + v[r].secs(kColLength);
            s.firstRow = s.lastRow = r;
            c[kColEstStart] = c[kColStartTime];
            c[kColEstEnd] = SecondsToTime(s.end);
            lastMain = r;
            continue;
        }
        if (!open)
            continue;
        s.lastRow = r;
        if (isSeqMain(t)) {
            c[kColEstStart] = SecondsToTime(s.end);
            s.end += v[r].secs(kColLength);
            c[kColEstEnd] = SecondsToTime(s.end);
            lastMain = r;
        } else if (isTimedInsert(t)) {
            const qint64 start = v[r].secs(kColStartTime);
            qint64 blockEnd = start + v[r].secs(kColLength);
            c[kColEstStart] = c[kColStartTime];
            c[kColEstEnd] = SecondsToTime(blockEnd);
            qint64 length = blockEnd - start;
            for (int k = r + 1; k < n; ++k) {
                const QString tk = v[k].type();
                if (tk == kTypeDevice)
                    continue;
                if (!isSeqInsert(tk))
                    break;
                const qint64 len = v[k].secs(kColLength);
                v[k].c[kColEstStart] = SecondsToTime(blockEnd);
                blockEnd += len;
                v[k].c[kColEstEnd] = SecondsToTime(blockEnd);
                length += len;
            }
            s.end += length;
            // The programme the insert interrupts resumes after it.
            if (lastMain >= s.firstRow) {
                QString& endCell = v[lastMain].c[kColEstEnd];
                endCell = SecondsToTime(TimeToSeconds(endCell) + length);
            }
        }
    }
    if (open)
        segs.push_back(s);
    return segs;
}

// A programme segment of the main schedule while the inserts are merged back.
struct Group {
    Entries rows;
    bool timed = false;
    MainSegment seg;

    void retime() {
        const std::vector<MainSegment> segs = timeMainRows(rows, rows.size());
        if (!segs.empty())
            seg = segs.front();
    }
};

// An insert block: a timed insert or device start with the rows that join it.
struct Block {
    Entries rows;
    qint64 start = 0;
    bool device = false;
    bool orphan = false;  // rows before the first block start
};

QString intervalText(qint64 a, qint64 b) {
    return QStringLiteral("【") + SecondsToTime(a) + QStringLiteral("--") + SecondsToTime(b) +
           QStringLiteral("】");
}

ScheduleCheckResult runCheck(GridTable& grid, const FileExists& exists, bool refusing) {
    ScheduleCheckResult result;
    QStringList* report = refusing ? &result.report : nullptr;
    if (grid.colCount() < kScheduleColumns)
        grid.setColCount(kScheduleColumns);

    Entries rows;
    rows.reserve(grid.rowCount());
    for (int r = 1; r < grid.rowCount(); ++r)
        rows.push_back(Entry{grid.row(r), r});

    auto writeBack = [&grid](Entries& v) {
        grid.setRowCount(static_cast<int>(v.size()) + 1);
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            v[i].c[kColSerial] = QString::number(i + 1).rightJustified(4, QLatin1Char(' '));
            grid.setRow(i + 1, v[i].c);
        }
    };

    if (!Normaliser(rows, exists, report).run()) {
        result.ok = false;
        result.showReport = true;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            grid.setRow(i + 1, rows[i].c);
        return result;
    }
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].row = static_cast<int>(i) + 1;

    // Split: device starts, then inserts, into the insert table; programme rows stay; rows of
    // no known type are kept aside for the end.
    Entries main, devices, inserts, unknown;
    for (Entry& e : rows) {
        const QString t = e.type();
        if (t == kTypeDevice)
            devices.push_back(std::move(e));
        else if (isInsert(t))
            inserts.push_back(std::move(e));
        else if (isMain(t))
            main.push_back(std::move(e));
        else
            unknown.push_back(std::move(e));
    }

    // Blocks of the insert table, ordered by start. The sort is stable: two device starts at
    // the same second keep the order the editor gave them.
    std::vector<Block> blocks;
    for (Entries* part : {&devices, &inserts}) {
        for (Entry& e : *part) {
            const QString t = e.type();
            if (t == kTypeDevice || isTimedInsert(t)) {
                Block b;
                b.start = e.secs(kColStartTime);
                b.device = t == kTypeDevice;
                blocks.push_back(std::move(b));
            } else if (blocks.empty()) {
                Block b;
                b.orphan = true;
                blocks.push_back(std::move(b));
            }
            blocks.back().rows.push_back(std::move(e));
        }
    }
    Entries unplaced;
    if (!blocks.empty() && blocks.front().orphan) {
        unplaced = std::move(blocks.front().rows);
        blocks.erase(blocks.begin());
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.start < b.start; });

    // Insert timing and the insert intervals.
    for (Block& b : blocks) {
        if (b.device)
            continue;
        InsertInterval iv;
        for (Entry& e : b.rows) {
            const QString t = e.type();
            const qint64 len = e.secs(kColLength);
            if (isTimedInsert(t)) {
                iv.start = e.secs(kColStartTime);
                iv.end = iv.start + len;
                e.c[kColEstStart] = e.c[kColStartTime];
                e.c[kColEstEnd] = SecondsToTime(iv.end);
            } else if (isSeqInsert(t)) {
                e.c[kColEstStart] = SecondsToTime(iv.end);
                iv.end += len;
                e.c[kColEstEnd] = SecondsToTime(iv.end);
            }
        }
        result.intervals.append(iv);
    }

    // Insert conflicts. The intervals are in order of start, so the pairs that can overlap
    // with an interval are the ones right after it.
    if (refusing) {
        const auto& ivs = result.intervals;
        for (int i = 0; i < ivs.size(); ++i) {
            for (int j = i + 1; j < ivs.size() && ivs[j].start < ivs[i].end; ++j) {
                result.report.append(
                    QStringLiteral("插播节目之间【定时文件插播、定时转播插播】有时间交叉冲突,"
                                   "可能导致无法按正常时间播放节目表："));
                result.report.append(intervalText(ivs[i].start, ivs[i].end) +
                                     QStringLiteral("---") +
                                     intervalText(ivs[j].start, ivs[j].end));
                result.conflicts = true;
            }
        }
    }

    // Programme segments, ordered by start (stable); the first row starts one whatever its type.
    std::vector<Group> groups;
    for (Entry& e : main) {
        if (groups.empty() || isTimedMain(e.type())) {
            Group g;
            g.timed = isTimedMain(e.type());
            g.seg.start = e.secs(kColStartTime);
            groups.push_back(std::move(g));
        }
        groups.back().rows.push_back(std::move(e));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.seg.start < b.seg.start; });
    std::vector<int> timedGroups;
    for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
        if (groups[g].timed) {
            groups[g].retime();
            timedGroups.push_back(g);
        }
    }

    // Merge the blocks back. Only the segment a block joins changes, so only it is retimed.
    Entries setAside;
    for (Block& b : blocks) {
        if (b.device) {
            for (Entry& e : b.rows) {
                if (e.type() != kTypeDevice)
                    unplaced.push_back(std::move(e));
                else
                    setAside.push_back(std::move(e));
            }
            continue;
        }
        const qint64 t = b.start;
        // Segments are in order of start: those after t cannot hold the block.
        int k = static_cast<int>(
            std::upper_bound(timedGroups.begin(), timedGroups.end(), t,
                             [&](qint64 v, int g) { return v < groups[g].seg.start; }) -
            timedGroups.begin());
        Group* target = nullptr;
        bool head = false;
        for (--k; k >= 0; --k) {
            Group& g = groups[timedGroups[k]];
            if (g.seg.start == t) {
                target = &g;
                head = true;
                break;
            }
            if (g.seg.start < t && t < g.seg.end) {
                target = &g;
                break;
            }
        }
        if (!target) {
            for (Entry& e : b.rows)
                setAside.push_back(std::move(e));
            continue;
        }
        Entries& gr = target->rows;
        size_t at = gr.size();
        if (head) {
            for (Entry& e : b.rows) {
                const QString bt = e.type();
                if (isTimedInsert(bt))
                    e.c[kColType] = bt == kTypeTimedRelayInsert ? kTypeTimedRelay : kTypeTimedFile;
                else
                    e.c[kColType] = bt == kTypeSeqRelayInsert ? kTypeSeqRelay : kTypeSeqFile;
            }
            Entry& old = gr.front();
            old.c[kColStartTime].clear();
            old.c[kColType] = old.type() == kTypeTimedRelay ? kTypeSeqRelay : kTypeSeqFile;
            at = 0;
        } else {
            for (size_t i = 0; i < gr.size(); ++i) {
                if (isInsert(gr[i].type()))
                    continue;
                const qint64 es = gr[i].secs(kColEstStart);
                if (es == t) {
                    at = i;
                    break;
                }
                if (es < t && t <= gr[i].secs(kColEstEnd)) {
                    at = gr.size();
                    for (size_t j = i + 1; j < gr.size(); ++j) {
                        if (!isInsert(gr[j].type())) {
                            at = j;
                            break;
                        }
                    }
                    break;
                }
            }
        }
        gr.insert(gr.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(b.rows.begin()), std::make_move_iterator(b.rows.end()));
        target->retime();
    }

    // Assemble: segments, the rows set aside, then what belongs nowhere.
    Entries out;
    out.reserve(rows.size());
    for (Group& g : groups)
        for (Entry& e : g.rows)
            out.push_back(std::move(e));
    const size_t segmentRows = out.size();
    for (Entry& e : setAside)
        out.push_back(std::move(e));
    for (Entry& e : unknown)
        unplaced.push_back(std::move(e));
    std::stable_sort(unplaced.begin(), unplaced.end(),
                     [](const Entry& a, const Entry& b) { return a.row < b.row; });
    for (Entry& e : unplaced) {
        if (!blankEntry(e)) {
            ++result.unplacedRows;
            if (refusing) {
                const QString t = e.type();
                result.report.append(
                    rowRef(e.row) +
                    (isSeqInsert(t)
                         ? QStringLiteral(
                               "  顺序插播节目前面没有定时插播节目,无法安排,已移到节目表末尾。")
                         : QStringLiteral("  节目类型不正确,无法安排,已移到节目表末尾：") + t));
            }
        }
        out.push_back(std::move(e));
    }

    // The rows after the segments keep the times the insert table gave them: a block that fits
    // no segment does not lengthen the last one.
    const std::vector<MainSegment> segs = timeMainRows(out, segmentRows);
    writeBack(out);
    for (MainSegment s : segs) {
        s.firstRow += 1;
        s.lastRow += 1;
        result.segments.append(s);
    }

    // Segment conflicts. Back-to-back segments (one ends at the second the next starts) are a
    // normal schedule, judged as the inserts are; two segments at the same second always clash.
    if (refusing) {
        const auto& ss = result.segments;
        for (int i = 0; i < ss.size(); ++i) {
            for (int j = i + 1; j < ss.size(); ++j) {
                // In order of start, so the first segment clear of i ends the search for i.
                if (ss[j].start >= ss[i].end && ss[j].start != ss[i].start)
                    break;
                result.report.append(QStringLiteral(
                    "★错误！下列节目段之间有时间交叉冲突，可能导致无法按正常计划播放节目表："));
                result.report.append(QStringLiteral("   ") + intervalText(ss[i].start, ss[i].end) +
                                     QStringLiteral("---") + intervalText(ss[j].start, ss[j].end));
                result.conflicts = true;
            }
        }
    }
    result.showReport = result.conflicts || result.unplacedRows > 0;
    return result;
}

QString chartLabel(const QStringList& c) {
    QString file = c.value(kColFile).section(QLatin1Char(','), 0, 0);
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString label = QFileInfo(file).completeBaseName();
    const QString remark = c.value(kColRemark);
    if (!remark.isEmpty())
        label += QLatin1Char('-') + remark;
    return label;
}

}  // namespace

FileExists StationFileExists(const QString& stationFolder) {
    return [stationFolder](const QString& stored) {
        if (stored.trimmed().isEmpty())
            return false;
        return QFileInfo(ResolveStationPath(stored, stationFolder)).isFile();
    };
}

ScheduleCheckResult CheckSchedule(GridTable& grid, const FileExists& fileExists) {
    return runCheck(grid, fileExists, true);
}

void ArrangeSchedule(GridTable& grid, const FileExists& fileExists) {
    runCheck(grid, fileExists, false);
}

int RemoveMissingFileEntries(GridTable& grid, const FileExists& fileExists) {
    int removed = 0;
    for (int r = grid.rowCount() - 1; r >= 1; --r) {
        if (!isFileType(grid.cell(kColType, r).trimmed()))
            continue;
        const QString file = grid.cell(kColFile, r).trimmed();
        if (!file.isEmpty() && fileExists(file))
            continue;
        grid.removeRow(r);
        ++removed;
    }
    if (grid.rowCount() < 2)
        grid.setRowCount(2);
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(kColSerial, r, QString::number(r).rightJustified(4, QLatin1Char(' ')));
    return removed;
}

QString CheckReportIntroduction() {
    return QStringLiteral("还没有保存过节目表。按“保存”按钮，系统自动检查节目表，并给出更改提示！");
}

PlayChart BuildPlayChart(const GridTable& grid) {
    PlayChart chart;
    qint64 lo = 0, hi = 0;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString est = grid.cell(kColEstStart, r);
        if (est.trimmed().isEmpty())
            continue;
        const qint64 s = TimeToSeconds(est);
        const qint64 e = s + TimeToSeconds(grid.cell(kColLength, r));
        if (chart.empty) {
            lo = s;
            hi = e;
            chart.empty = false;
        }
        lo = std::min(lo, s);
        hi = std::max(hi, e);
    }
    if (chart.empty)
        return chart;
    chart.rangeStart = lo;
    chart.rangeEnd = hi + 300;

    const unsigned kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x008000, kOrange = 0xFF8000;
    int k = 0;
    for (qint64 t = lo - lo % 3600; t < chart.rangeEnd; t += 300, ++k)
        chart.timeCells.append({t, t + 300, SecondsToTime(t).chopped(3), k % 2 ? kBlue : kRed, 0});

    int mainK = 0, insK = 0, markLine = 0;
    auto bar = [&grid](int r, unsigned rgb) {
        const QStringList c = grid.row(r);
        return PlayChartBar{TimeToSeconds(c[kColEstStart]), TimeToSeconds(c[kColEstEnd]),
                            chartLabel(c), rgb, 0};
    };
    auto timed = [&grid](int r) { return !grid.cell(kColEstStart, r).trimmed().isEmpty(); };
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString t = grid.cell(kColType, r).trimmed();
        if (t == kTypeTimedFileInsert || t == kTypeSeqFileInsert || t == kTypeTimedRelay ||
            t == kTypeTimedRelayInsert || !timed(r))
            continue;
        chart.mainBars.append(bar(r, mainK++ % 2 ? kBlue : kGreen));
    }
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.cell(kColType, r).trimmed() == kTypeTimedRelay && timed(r))
            chart.insertBars.append(bar(r, insK++ % 2 ? kOrange : kRed));
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (grid.cell(kColType, r).trimmed() != kTypeTimedRelayInsert)
            continue;
        const qint64 s = TimeToSeconds(grid.cell(kColStartTime, r));
        chart.relayInsertMarks.append(
            {s, s + 10, grid.cell(kColRemark, r) + QLatin1Char(':') + grid.cell(kColOnOff, r), kRed,
             markLine++ % 4});
    }
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString t = grid.cell(kColType, r).trimmed();
        if ((t == kTypeTimedFileInsert || t == kTypeSeqFileInsert) && timed(r))
            chart.insertBars.append(bar(r, insK++ % 2 ? kOrange : kRed));
    }
    return chart;
}

}  // namespace kavro
