#include "editor/schedulecheck.h"

#include "common/scheduletypes.h"
#include "common/stationpaths.h"
#include "common/timetext.h"

#include <QFileInfo>
#include <QHash>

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

// The check reads and writes each time cell many times; most hold the "HH:MM:SS" form it
// writes itself, which these read and write without the general parser.
qint64 secondsOf(const QString& text) {
    if (text.size() == 8 && text[2] == u':' && text[5] == u':') {
        qint64 v[3];
        bool plain = true;
        for (int f = 0; f < 3 && plain; ++f) {
            const QChar a = text[f * 3], b = text[f * 3 + 1];
            plain = a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9';
            v[f] = (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
        }
        if (plain)
            return v[0] * 3600 + v[1] * 60 + v[2];
    }
    return TimeToSeconds(text);
}

QString timeText(qint64 seconds) {
    if (seconds < 0 || seconds >= 100 * 3600)
        return SecondsToTime(seconds);
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, sec = seconds % 60;
    const char16_t chars[8] = {char16_t(u'0' + h / 10),   char16_t(u'0' + h % 10),  u':',
                               char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),  u':',
                               char16_t(u'0' + sec / 10), char16_t(u'0' + sec % 10)};
    return QString(reinterpret_cast<const QChar*>(chars), 8);
}

QString normalisedTime(const QString& text) {
    return timeText(secondsOf(text));
}

// One data row on its way through the check, with its row number as the check found it (the
// number the report lines name for rows that cannot be placed).
struct Entry {
    QStringList c;
    int row = 0;
    QString type() const { return c[kColType].trimmed(); }
    qint64 secs(int col) const { return secondsOf(c[col]); }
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
                c[kColStartTime] = normalisedTime(c[kColStartTime]);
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
                    c[kColStartTime] = normalisedTime(c[kColStartTime]);
                    c[kColEstStart] = c[kColStartTime];
                    c[kColEstEnd] = timeText(e.secs(kColStartTime) + e.secs(kColLength));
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
            c[kColLength] = timeText(std::max<qint64>(60, e.secs(kColLength)));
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
            c[kColStartTime] = normalisedTime(c[kColStartTime]);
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

// The program types as the arrangement tells them apart, read once per row: the arrangement
// visits rows many times and never needs the texts again, except where it changes a type.
enum class Kind {
    TimedFile,
    SeqFile,
    TimedFileInsert,
    SeqFileInsert,
    TimedRelay,
    SeqRelay,
    TimedRelayInsert,
    SeqRelayInsert,
    Device,
    Other
};

Kind kindOf(const QString& t) {
    static const QString* const kTexts[] = {
        &kTypeTimedFile,        &kTypeSeqFile,        &kTypeTimedFileInsert,
        &kTypeSeqFileInsert,    &kTypeTimedRelay,     &kTypeSeqRelay,
        &kTypeTimedRelayInsert, &kTypeSeqRelayInsert, &kTypeDevice};
    for (int k = 0; k < 9; ++k)
        if (t == *kTexts[k])
            return static_cast<Kind>(k);
    return Kind::Other;
}
const QString& typeText(Kind k) {
    static const QString* const kTexts[] = {
        &kTypeTimedFile,        &kTypeSeqFile,        &kTypeTimedFileInsert,
        &kTypeSeqFileInsert,    &kTypeTimedRelay,     &kTypeSeqRelay,
        &kTypeTimedRelayInsert, &kTypeSeqRelayInsert, &kTypeDevice};
    return *kTexts[static_cast<int>(k)];
}
bool isTimedMain(Kind k) {
    return k == Kind::TimedFile || k == Kind::TimedRelay;
}
bool isSeqMain(Kind k) {
    return k == Kind::SeqFile || k == Kind::SeqRelay;
}
bool isMain(Kind k) {
    return isTimedMain(k) || isSeqMain(k);
}
bool isTimedInsert(Kind k) {
    return k == Kind::TimedFileInsert || k == Kind::TimedRelayInsert;
}
bool isSeqInsert(Kind k) {
    return k == Kind::SeqFileInsert || k == Kind::SeqRelayInsert;
}
bool isInsert(Kind k) {
    return isTimedInsert(k) || isSeqInsert(k);
}

// A row as the arrangement sees it: its kind, start and length in seconds, and its estimated
// start and end (-1: empty), written back into the cells once at the end.
struct Placed {
    Entry e;
    Kind kind = Kind::Other;
    qint64 start = 0;
    qint64 length = 0;
    qint64 estStart = -1;
    qint64 estEnd = -1;

    explicit Placed(Entry&& entry) : e(std::move(entry)) {
        kind = kindOf(e.type());
        start = e.secs(kColStartTime);
        length = e.secs(kColLength);
        if (!e.c[kColEstStart].isEmpty())
            estStart = e.secs(kColEstStart);
        if (!e.c[kColEstEnd].isEmpty())
            estEnd = e.secs(kColEstEnd);
    }
    void setKind(Kind k) {
        kind = k;
        e.c[kColType] = typeText(k);
    }
    void finish() {
        e.c[kColEstStart] = estStart < 0 ? QString() : timeText(estStart);
        e.c[kColEstEnd] = estEnd < 0 ? QString() : timeText(estEnd);
    }
};
using PlacedRows = std::vector<Placed>;

// The main timing over rows [0, count): a timed programme row opens a segment, sequential
// programme rows follow its end, a timed insert inside it delays the rest of the segment, a
// device start closes it. One pass: a sequential row after an insert simply starts from the
// segment end, which already holds the insert's length.
std::vector<MainSegment> timeMainRows(PlacedRows& v, size_t count) {
    std::vector<MainSegment> segs;
    bool open = false;
    MainSegment s;
    int lastMain = -1;
    const int n = static_cast<int>(count);
    for (int r = 0; r < n; ++r) {
        Placed& p = v[r];
        if (p.kind == Kind::Device) {
            if (open)
                segs.push_back(s);
            open = false;
            continue;
        }
        if (isTimedMain(p.kind)) {
            if (open)
                segs.push_back(s);
            open = true;
            s.type = typeText(p.kind);
            s.start = p.start;
            s.end = s.start + p.length;
            s.firstRow = s.lastRow = r;
            p.estStart = p.start;
            p.estEnd = s.end;
            lastMain = r;
            continue;
        }
        if (!open)
            continue;
        s.lastRow = r;
        if (isSeqMain(p.kind)) {
            p.estStart = s.end;
            s.end += p.length;
            p.estEnd = s.end;
            lastMain = r;
        } else if (isTimedInsert(p.kind)) {
            qint64 blockEnd = p.start + p.length;
            p.estStart = p.start;
            p.estEnd = blockEnd;
            qint64 length = p.length;
            for (int k = r + 1; k < n; ++k) {
                Placed& q = v[k];
                if (q.kind == Kind::Device)
                    continue;
                if (!isSeqInsert(q.kind))
                    break;
                q.estStart = blockEnd;
                blockEnd += q.length;
                q.estEnd = blockEnd;
                length += q.length;
            }
            s.end += length;
            // The programme the insert interrupts resumes after it.
            if (lastMain >= s.firstRow)
                v[lastMain].estEnd = std::max<qint64>(v[lastMain].estEnd, 0) + length;
        }
    }
    if (open)
        segs.push_back(s);
    return segs;
}

// A programme segment of the main schedule while the inserts are merged back.
struct Group {
    PlacedRows rows;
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
    PlacedRows rows;
    qint64 start = 0;
    bool device = false;
    bool orphan = false;  // rows before the first block start
};

QString intervalText(qint64 a, qint64 b) {
    return QStringLiteral("【") + timeText(a) + QStringLiteral("--") + timeText(b) +
           QStringLiteral("】");
}

ScheduleCheckResult runCheck(GridTable& grid, const FileExists& fileExists, bool refusing) {
    // Schedules name the same files again and again; one look at the disk each is enough.
    QHash<QString, bool> seen;
    const FileExists exists = [&](const QString& path) {
        auto it = seen.constFind(path);
        if (it == seen.constEnd())
            it = seen.insert(path, fileExists(path));
        return it.value();
    };
    ScheduleCheckResult result;
    QStringList* report = refusing ? &result.report : nullptr;
    if (grid.colCount() < kScheduleColumns)
        grid.setColCount(kScheduleColumns);

    Entries rows;
    rows.reserve(grid.rowCount());
    for (int r = 1; r < grid.rowCount(); ++r)
        rows.push_back(Entry{grid.row(r), r});

    if (!Normaliser(rows, exists, report).run()) {
        result.ok = false;
        result.showReport = true;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            grid.setRow(i + 1, rows[i].c);
        return result;
    }

    // Split: device starts, then inserts, into the insert table; programme rows stay; rows of
    // no known type are kept aside for the end.
    PlacedRows main, devices, inserts, unknown;
    const size_t total = rows.size();
    for (size_t i = 0; i < total; ++i) {
        rows[i].row = static_cast<int>(i) + 1;
        Placed p(std::move(rows[i]));
        if (p.kind == Kind::Device)
            devices.push_back(std::move(p));
        else if (isInsert(p.kind))
            inserts.push_back(std::move(p));
        else if (isMain(p.kind))
            main.push_back(std::move(p));
        else
            unknown.push_back(std::move(p));
    }
    rows.clear();

    // Blocks of the insert table, ordered by start. The sort is stable: two device starts at
    // the same second keep the order the editor gave them.
    std::vector<Block> blocks;
    for (PlacedRows* part : {&devices, &inserts}) {
        for (Placed& p : *part) {
            if (p.kind == Kind::Device || isTimedInsert(p.kind)) {
                Block b;
                b.start = p.start;
                b.device = p.kind == Kind::Device;
                blocks.push_back(std::move(b));
            } else if (blocks.empty()) {
                Block b;
                b.orphan = true;
                blocks.push_back(std::move(b));
            }
            blocks.back().rows.push_back(std::move(p));
        }
    }
    PlacedRows unplaced;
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
        for (Placed& p : b.rows) {
            if (isTimedInsert(p.kind)) {
                iv.start = p.start;
                iv.end = iv.start + p.length;
                p.estStart = p.start;
                p.estEnd = iv.end;
            } else if (isSeqInsert(p.kind)) {
                p.estStart = iv.end;
                iv.end += p.length;
                p.estEnd = iv.end;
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
    for (Placed& p : main) {
        if (groups.empty() || isTimedMain(p.kind)) {
            Group g;
            g.timed = isTimedMain(p.kind);
            g.seg.start = p.start;
            groups.push_back(std::move(g));
        }
        groups.back().rows.push_back(std::move(p));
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
    PlacedRows setAside;
    for (Block& b : blocks) {
        if (b.device) {
            for (Placed& p : b.rows) {
                if (p.kind != Kind::Device)
                    unplaced.push_back(std::move(p));
                else
                    setAside.push_back(std::move(p));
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
            for (Placed& p : b.rows)
                setAside.push_back(std::move(p));
            continue;
        }
        PlacedRows& gr = target->rows;
        size_t at = gr.size();
        if (head) {
            for (Placed& p : b.rows) {
                if (isTimedInsert(p.kind))
                    p.setKind(p.kind == Kind::TimedRelayInsert ? Kind::TimedRelay
                                                               : Kind::TimedFile);
                else
                    p.setKind(p.kind == Kind::SeqRelayInsert ? Kind::SeqRelay : Kind::SeqFile);
            }
            Placed& old = gr.front();
            old.e.c[kColStartTime].clear();
            old.start = 0;
            old.setKind(old.kind == Kind::TimedRelay ? Kind::SeqRelay : Kind::SeqFile);
            at = 0;
        } else {
            for (size_t i = 0; i < gr.size(); ++i) {
                if (isInsert(gr[i].kind))
                    continue;
                const qint64 es = gr[i].estStart;
                if (es == t) {
                    at = i;
                    break;
                }
                if (es < t && t <= gr[i].estEnd) {
                    at = gr.size();
                    for (size_t j = i + 1; j < gr.size(); ++j) {
                        if (!isInsert(gr[j].kind)) {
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
    PlacedRows out;
    out.reserve(total);
    for (Group& g : groups)
        for (Placed& p : g.rows)
            out.push_back(std::move(p));
    const size_t segmentRows = out.size();
    for (Placed& p : setAside)
        out.push_back(std::move(p));
    for (Placed& p : unknown)
        unplaced.push_back(std::move(p));
    std::stable_sort(unplaced.begin(), unplaced.end(),
                     [](const Placed& a, const Placed& b) { return a.e.row < b.e.row; });
    for (Placed& p : unplaced) {
        if (!blankEntry(p.e)) {
            ++result.unplacedRows;
            if (refusing) {
                const QString t = p.e.type();
                result.report.append(
                    rowRef(p.e.row) +
                    (isSeqInsert(p.kind)
                         ? QStringLiteral(
                               "  顺序插播节目前面没有定时插播节目,无法安排,已移到节目表末尾。")
                         : QStringLiteral("  节目类型不正确,无法安排,已移到节目表末尾：") + t));
            }
        }
        out.push_back(std::move(p));
    }

    // The rows after the segments keep the times the insert table gave them: a block that fits
    // no segment does not lengthen the last one.
    const std::vector<MainSegment> segs = timeMainRows(out, segmentRows);
    grid.setRowCount(static_cast<int>(out.size()) + 1);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        out[i].finish();
        out[i].e.c[kColSerial] = QString::number(i + 1).rightJustified(4, QLatin1Char(' '));
        grid.setRow(i + 1, out[i].e.c);
    }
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
        QString path = stored.trimmed();
        if (path.isEmpty())
            return false;
        // The exact name first: the search that ignores case lists folders.
        path.replace(u'\\', u'/');
        if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
            path = path.mid(path.size() > 2 && path[2] == u'/' ? 3 : 2);
        else if (path.startsWith(u'/') && QFileInfo(path).isFile())
            return true;
        if (!path.startsWith(u'/') && QFileInfo(stationFolder + u'/' + path).isFile())
            return true;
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
