#include "stats/historyquery.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/gbktable.h"
#include "common/gridtable.h"
#include "common/textcodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace kavro {

QStringList StatsCaptions() {
    return {QStringLiteral("序号"),     QStringLiteral("播出频道"), QStringLiteral("文件名"),
            QStringLiteral("操作日期"), QStringLiteral("操作时间"), QStringLiteral("操作类型")};
}

QStringList CompareOpTexts() {
    return {QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral(">="),  QStringLiteral("<"),
            QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral("包含")};
}

bool ParseCompareOp(const QString& text, CompareOp* op) {
    const int i = CompareOpTexts().indexOf(text);
    if (i < 0)
        return false;
    *op = static_cast<CompareOp>(i);
    return true;
}

bool CompareText(const QString& cell, CompareOp op, const QString& value) {
    if (op == CompareOp::Contains)
        return cell.contains(value);
    const int c = QString::compare(cell, value, Qt::CaseSensitive);
    switch (op) {
        case CompareOp::Equal:
            return c == 0;
        case CompareOp::Greater:
            return c > 0;
        case CompareOp::GreaterEqual:
            return c >= 0;
        case CompareOp::Less:
            return c < 0;
        case CompareOp::LessEqual:
            return c <= 0;
        case CompareOp::NotEqual:
            return c != 0;
        case CompareOp::Contains:
            break;
    }
    return false;
}

QStringList StatsActionTexts() {
    return {kAllActions,
            QStringLiteral("开始播出"),
            QStringLiteral("停止播出"),
            QStringLiteral("暂停播出"),
            QStringLiteral("恢复播出"),
            QStringLiteral("播出完毕"),
            QStringLiteral("报时"),
            QStringLiteral("开启"),
            QStringLiteral("关闭")};
}

QString HistoryFolder(const QString& stationDir) {
    return QDir(stationDir).filePath(QStringLiteral("Played"));
}

QMap<QDate, QString> HistoryDayFiles(const QString& stationDir) {
    static const QRegularExpression name(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})\\.his$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QMap<QDate, QString> days;
    QDir dir(HistoryFolder(stationDir));
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        const auto m = name.match(entry);
        if (!m.hasMatch())
            continue;
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!day.isValid())
            continue;
        const bool exact = entry.endsWith(QStringLiteral(".His"));
        if (!days.contains(day) || exact)
            days.insert(day, dir.filePath(entry));
    }
    return days;
}

QList<QDate> ListHistoryDays(const QString& stationDir) {
    return HistoryDayFiles(stationDir).keys();
}

QList<QDate> QueryDays(const QDate& from, const QDate& to) {
    QList<QDate> days;
    if (!from.isValid() || !to.isValid())
        return days;
    if (to < from)
        return {from};
    for (QDate d = from; d <= to; d = d.addDays(1))
        days.append(d);
    return days;
}

QString QueryDoneText(int count) {
    if (count > 0)
        return QStringLiteral("统计完毕！共有记录[%1]条").arg(count);
    return QStringLiteral("没有找到相应记录！");
}

namespace {

// Byte spans of the six cells of a line, from the line's start.
struct LineCells {
    qsizetype start[kStatsColumns] = {};
    qsizetype length[kStatsColumns] = {};
};

// The longest action word the right-anchored split looks for; longer ones take the slow path.
constexpr qsizetype kMaxActionBytes = 96;

// The fixed tail of a well-formed record before its action word, "^^YYYY-MM-DD^^HH:MM:SS^^"
// with D standing for any digit. Every line of a file is checked, so eight bytes at a time.
struct TailPattern {
    // Per eight-byte word: bits a literal byte must match exactly (0xFF) or a digit's high
    // nibble (0xF0), what those bits must be, and where the digits are.
    uint64_t mustMatch[3] = {}, expected[3] = {}, digitAdd[3] = {}, digitHigh[3] = {};
    constexpr TailPattern() {
        constexpr char pattern[] = "^^DDDD-DD-DD^^DD:DD:DD^^";
        for (int i = 0; i < 24; ++i) {
            const int shift = (i % 8) * 8;
            const bool digit = pattern[i] == 'D';
            mustMatch[i / 8] |= uint64_t(digit ? 0xF0 : 0xFF) << shift;
            expected[i / 8] |= uint64_t(digit ? '0' : static_cast<unsigned char>(pattern[i]))
                               << shift;
            if (digit) {
                digitAdd[i / 8] |= uint64_t(0x06) << shift;
                digitHigh[i / 8] |= uint64_t(0xF0) << shift;
            }
        }
    }
};
inline constexpr TailPattern kTail;

// The 24 bytes before q (the action's first byte) are the fixed tail. A digit byte XOR '0' is
// 0..9: its high nibble is 0 and stays 0 when 6 is added (no byte can carry into the next one
// once every high nibble is known to be 0).
inline bool isDateTimeTail(const char* b, qsizetype q) {
    const char* s = b + q - 24;
    uint64_t bad = 0;
    for (int w = 0; w < 3; ++w) {
        uint64_t v;
        std::memcpy(&v, s + 8 * w, 8);
        const uint64_t x = v ^ kTail.expected[w];
        bad |= (x & kTail.mustMatch[w]) | ((x + kTail.digitAdd[w]) & kTail.digitHigh[w]);
    }
    return bad == 0;
}

#if defined(__SSE2__)
// Bit k set when p[k] == c, for the 16 bytes from p.
inline unsigned byteMask16(const char* p, char c) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif

// The next "^^" from p that starts on a character of its own (a GBK trail byte '^' is none).
const char* nextSeparator(const gbk::Tables& t, const char* p, const char* end) {
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '^') {
            if (p + 1 < end && p[1] == '^')
                return p;
            ++p;
        } else if (c < 0x80) {
            ++p;
        } else {
            p += gbk::charLength(t, p, end);
        }
    }
    return nullptr;
}

// Any line: split on every separator, then keep number and channel from the left and date,
// time and action from the right when there are more than six cells.
[[gnu::noinline]] void splitSlow(const gbk::Tables& t, const char* b, qsizetype n, LineCells& out) {
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    const char* end = b + n;
    const char* p = b;
    while (true) {
        const char* sep = nextSeparator(t, p, end);
        if (!sep) {
            if (p < end)
                pieces.emplace_back(p - b, end - p);
            break;
        }
        pieces.emplace_back(p - b, sep - p);
        p = sep + 2;
    }
    const qsizetype m = static_cast<qsizetype>(pieces.size());
    if (m <= kStatsColumns) {
        for (qsizetype i = 0; i < m; ++i) {
            out.start[i] = pieces[i].first;
            out.length[i] = pieces[i].second;
        }
        return;
    }
    for (int i = 0; i < 2; ++i) {
        out.start[i] = pieces[i].first;
        out.length[i] = pieces[i].second;
    }
    out.start[2] = pieces[2].first;
    out.length[2] = pieces[m - 4].first + pieces[m - 4].second - pieces[2].first;
    for (int i = 3; i < kStatsColumns; ++i) {
        out.start[i] = pieces[m - kStatsColumns + i].first;
        out.length[i] = pieces[m - kStatsColumns + i].second;
    }
}

// nextSeparator for the short ASCII cells a record starts with: the first "^^" in the 16 bytes
// from p when no byte before it is above 0x7F (so every byte before it is a character of its
// own); anything else takes the character walk.
inline const char* nextSeparatorFast(const gbk::Tables& t, const char* p, const char* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        const unsigned carets = byteMask16(p, '^');
        const unsigned pairs = carets & (carets >> 1);
        if (pairs) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(pairs));
            if ((high & ((1u << k) - 1)) == 0)
                return p + k;
        }
    }
#endif
    return nextSeparator(t, p, end);
}

// The action's first byte of a record ending "^^" at e: the highest q in [low, e] whose 24
// bytes before are the fixed tail; -1 when there is none.
inline qsizetype findActionStart(const char* b, qsizetype e, qsizetype low) {
#if defined(__SSE2__)
    // Sixteen bytes at a time from the right: bit k of pairs is a "^^" at top - 16 + k, which
    // would put the action at top - 14 + k. The window then moves down by 15 so that a pair
    // across two windows is seen once.
    for (qsizetype top = e; top >= low; top -= 15) {
        const unsigned carets = byteMask16(b + top - 16, '^');
        unsigned pairs = carets & (carets >> 1);
        while (pairs) {
            const int k = 31 - __builtin_clz(pairs);
            const qsizetype q = top - 14 + k;
            if (q < low)
                break;
            if (isDateTimeTail(b, q))
                return q;
            pairs &= ~(1u << k);
        }
    }
    return -1;
#else
    for (qsizetype i = e; i >= low; --i) {
        if (b[i - 1] == '^' && b[i - 2] == '^' && isDateTimeTail(b, i))
            return i;
    }
    return -1;
#endif
}

// Inlined into the day scan, which calls it for every line; the rare damaged line goes out to
// splitSlow.
[[gnu::always_inline]] inline void splitLine(const gbk::Tables& t, const char* b, qsizetype n,
                                             LineCells& out) {
    // Well-formed records: "...^^YYYY-MM-DD^^HH:MM:SS^^action^^", found from the right.
    if (n >= 30 && b[n - 1] == '^' && b[n - 2] == '^') {
        const qsizetype e = n - 2;
        const qsizetype q = findActionStart(b, e, std::max<qsizetype>(24, e - kMaxActionBytes));
        if (q >= 0) {
            const char* itemEnd = b + q - 24;
            const char* s1 = nextSeparatorFast(t, b, itemEnd);
            const char* s2 = s1 ? nextSeparatorFast(t, s1 + 2, itemEnd) : nullptr;
            if (s2) {
                out.start[0] = 0;
                out.length[0] = s1 - b;
                out.start[1] = s1 + 2 - b;
                out.length[1] = s2 - (s1 + 2);
                out.start[2] = s2 + 2 - b;
                out.length[2] = itemEnd - (s2 + 2);
                out.start[3] = q - 22;
                out.length[3] = 10;
                out.start[4] = q - 10;
                out.length[4] = 8;
                out.start[5] = q;
                out.length[5] = e - q;
                return;
            }
        }
    }
    out = LineCells();
    splitSlow(t, b, n, out);
}

inline bool isAscii(const char* p, qsizetype n) {
    unsigned char any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

// One filter on one cell, deciding on the bytes where that gives the same answer as the
// decoded texts and decoding the cell only where it does not.
class CellFilter {
public:
    CellFilter() = default;
    CellFilter(CompareOp op, const QString& value) : m_active(true), m_op(op), m_text(value) {
        int unmappable = 0;
        m_gbk = toGbk(value, &unmappable);
        // Bytes stand for the text only when the text goes to GBK and back unchanged.
        m_exact = unmappable == 0 && !value.contains(QChar(0xFFFD)) && fromGbk(m_gbk) == value;
        m_ascii = isAscii(m_gbk.constData(), m_gbk.size()) && m_exact;
    }
    bool active() const { return m_active; }

    bool matches(const gbk::Tables& t, const char* p, qsizetype n) const {
        const std::string_view cell(p, static_cast<size_t>(n));
        const std::string_view value(m_gbk.constData(), static_cast<size_t>(m_gbk.size()));
        switch (m_op) {
            case CompareOp::Contains:
                if (m_exact)
                    return containsOnBoundary(t, cell, value);
                break;
            case CompareOp::Equal:
            case CompareOp::NotEqual:
                if (m_exact)
                    return (cell == value) == (m_op == CompareOp::Equal);
                break;
            default:
                if (m_ascii && isAscii(p, n))
                    return orderHolds(cell.compare(value));
                break;
        }
        return CompareText(gbk::decode(p, n), m_op, m_text);
    }

private:
    // A byte match is a match of the texts when it starts on a character of the cell: a match
    // that starts on a trail byte straddles two characters. From a character start the bytes
    // of the (valid) value decode to the value's own characters.
    static bool containsOnBoundary(const gbk::Tables& t, std::string_view cell,
                                   std::string_view value) {
        const char* begin = cell.data();
        const char* end = begin + cell.size();
        const char* walk = begin;
        for (size_t k = cell.find(value); k != std::string_view::npos;
             k = cell.find(value, k + 1)) {
            const char* at = begin + k;
            while (walk < at)
                walk += gbk::charLength(t, walk, end);
            if (walk == at)
                return true;
        }
        return false;
    }

    bool orderHolds(int c) const {
        switch (m_op) {
            case CompareOp::Greater:
                return c > 0;
            case CompareOp::GreaterEqual:
                return c >= 0;
            case CompareOp::Less:
                return c < 0;
            case CompareOp::LessEqual:
                return c <= 0;
            default:
                return false;
        }
    }

    bool m_active = false;
    CompareOp m_op = CompareOp::Equal;
    QString m_text;
    QByteArray m_gbk;
    bool m_exact = false;
    bool m_ascii = false;
};

// Eight ASCII bytes as a number that orders as the bytes do; false for anything else.
inline bool timeKey(const char* p, qsizetype n, uint64_t* key) {
    if (n != 8)
        return false;
    uint64_t v;
    std::memcpy(&v, p, 8);
    if (v & 0x8080808080808080ull)
        return false;
    *key = __builtin_bswap64(v);
    return true;
}

struct Filters {
    CellFilter channel, file, action, timeFrom, timeTo;
    // hh:mm:ss bounds as numbers: the time cells of well-formed records compare in one step.
    bool timeKeys = false;
    uint64_t fromKey = 0, toKey = 0;

    explicit Filters(const StatsQuery& q) {
        if (!q.channel.trimmed().isEmpty())
            channel = CellFilter(q.channelOp, q.channel.trimmed());
        if (!q.file.trimmed().isEmpty())
            file = CellFilter(q.fileOp, q.file.trimmed());
        if (q.action != kAllActions)
            action = CellFilter(CompareOp::Equal, q.action);
        if (!q.timeFrom.isEmpty())
            timeFrom = CellFilter(CompareOp::GreaterEqual, q.timeFrom);
        if (!q.timeTo.isEmpty())
            timeTo = CellFilter(CompareOp::LessEqual, q.timeTo);
        const QByteArray from = q.timeFrom.toLatin1();
        const QByteArray to = q.timeTo.toLatin1();
        timeKeys = q.timeFrom.size() == 8 && q.timeTo.size() == 8 &&
                   timeKey(from.constData(), 8, &fromKey) && timeKey(to.constData(), 8, &toKey);
    }

    bool matches(const gbk::Tables& t, const char* line, const LineCells& c) const {
        auto ok = [&](const CellFilter& f, int col) {
            return !f.active() || f.matches(t, line + c.start[col], c.length[col]);
        };
        uint64_t key;
        if (timeKeys && timeKey(line + c.start[kStatsColTime], c.length[kStatsColTime], &key)) {
            if (key < fromKey || key > toKey)
                return false;
        } else if (!ok(timeFrom, kStatsColTime) || !ok(timeTo, kStatsColTime)) {
            return false;
        }
        return ok(channel, kStatsColChannel) && ok(file, kStatsColFile) &&
               ok(action, kStatsColAction);
    }
};

}  // namespace

// A day file's bytes: mapped read-only when the system allows, else read whole.
class DayFileBytes {
public:
    DayFileBytes(const DayFileBytes&) = delete;
    DayFileBytes& operator=(const DayFileBytes&) = delete;
    ~DayFileBytes() {
        if (m_map)
            ::munmap(m_map, static_cast<size_t>(m_size));
    }
    const char* data() const {
        return m_map ? static_cast<const char*>(m_map) : m_read.constData();
    }
    qsizetype size() const { return m_map ? m_size : m_read.size(); }

    // Throws FileError; a missing file gives no bytes.
    static std::shared_ptr<const DayFileBytes> open(const QString& path) {
        std::shared_ptr<DayFileBytes> f(new DayFileBytes);
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
                void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                                   MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (map != MAP_FAILED) {
                    f->m_map = map;
                    f->m_size = static_cast<qsizetype>(st.st_size);
                }
            }
            ::close(fd);
        }
        if (!f->m_map)
            f->m_read = readWholeFile(path);
        return f;
    }

private:
    DayFileBytes() = default;
    void* m_map = nullptr;
    qsizetype m_size = 0;
    QByteArray m_read;
};

namespace {

// Calls f(start, lineFeed) for every line of the bytes, lineFeed being the offset of its '\n'
// or size for a last line without one. The line feeds of 64 bytes are found at once, so the
// walk over a file costs no branch per byte and no call per line.
template <typename F>
void forEachLine(const char* base, qsizetype size, F&& f) {
    qsizetype start = 0;
    qsizetype block = 0;
#if defined(__SSE2__)
    // The mapped pages come from memory, not from a cache: asking for the bytes a page ahead
    // keeps the loads from waiting on each line (the hardware's own prefetch stops at a page).
    constexpr qsizetype kAhead = 4096;
    for (; block + 64 <= size; block += 64) {
        if (block + kAhead < size)
            _mm_prefetch(base + block + kAhead, _MM_HINT_T0);
        const char* p = base + block;
        uint64_t feeds = uint64_t(byteMask16(p, '\n')) | uint64_t(byteMask16(p + 16, '\n')) << 16 |
                         uint64_t(byteMask16(p + 32, '\n')) << 32 |
                         uint64_t(byteMask16(p + 48, '\n')) << 48;
        while (feeds) {
            const qsizetype lf = block + __builtin_ctzll(feeds);
            f(start, lf);
            start = lf + 1;
            feeds &= feeds - 1;
        }
    }
#endif
    for (qsizetype i = block; i < size; ++i) {
        if (base[i] == '\n') {
            f(start, i);
            start = i + 1;
        }
    }
    if (start < size)
        f(start, size);
}

// Reads one day file and keeps the lines that pass the filters; problem says why a file that
// exists could not be read. found is the worker's own list, reused from day to day, so a day's
// result is allocated once at its final size.
void scanDay(const QString& path, const Filters& filters, HistoryResult::Day& out, QString& problem,
             std::vector<uint32_t>& found) {
    try {
        out.file = DayFileBytes::open(path);
    } catch (const FileError& e) {
        problem = e.message();
        return;
    }
    if (out.file->size() > 0xFFFFFFFFLL) {
        problem = path + QStringLiteral(": file too large");
        out.file.reset();
        return;
    }
    const gbk::Tables& t = gbk::tables();
    const char* base = out.file->data();
    found.clear();
    LineCells cells;
    forEachLine(base, out.file->size(), [&](qsizetype start, qsizetype lf) {
        qsizetype n = lf - start;
        if (n > 0 && base[start + n - 1] == '\r')
            --n;
        if (n == 0)
            return;
        splitLine(t, base + start, n, cells);
        if (filters.matches(t, base + start, cells))
            found.push_back(static_cast<uint32_t>(start));
    });
    if (found.empty())
        out.file.reset();
    else
        out.starts.assign(found.begin(), found.end());
}

}  // namespace

HistoryResult RunHistoryQuery(const QString& stationDir, const StatsQuery& query, int threads) {
    HistoryResult result;
    const QMap<QDate, QString> files = HistoryDayFiles(stationDir);
    QStringList paths;
    for (const QDate& day : QueryDays(query.from, query.to)) {
        const auto it = files.constFind(day);
        if (it != files.constEnd())
            paths.append(it.value());
    }
    result.daysRead = static_cast<int>(paths.size());
    if (paths.isEmpty())
        return result;

    const Filters filters(query);
    gbk::tables();  // built once before the workers start
    std::vector<HistoryResult::Day> days(static_cast<size_t>(paths.size()));
    QStringList problems(paths.size());
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::min(threads, static_cast<int>(paths.size()));
    std::atomic<int> next{0};
    auto work = [&] {
        std::vector<uint32_t> found;
        for (int i = next++; i < paths.size(); i = next++)
            scanDay(paths[i], filters, days[static_cast<size_t>(i)], problems[i], found);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (auto& w : workers)
        w.join();

    for (size_t i = 0; i < days.size(); ++i) {
        if (!problems[static_cast<qsizetype>(i)].isEmpty())
            result.problems.append(problems[static_cast<qsizetype>(i)]);
        if (days[i].starts.empty())
            continue;
        result.m_firstRow.push_back(result.m_rows);
        result.m_rows += static_cast<int>(days[i].starts.size());
        result.m_days.push_back(std::move(days[i]));
    }
    return result;
}

QString HistoryResult::cell(int col, int row) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= kStatsColumns)
        return QString();
    if (col == kStatsColNumber)
        return QStringLiteral("%1").arg(row + 1, 4);
    const size_t d = static_cast<size_t>(
        std::upper_bound(m_firstRow.begin(), m_firstRow.end(), row) - m_firstRow.begin() - 1);
    const Day& day = m_days[d];
    const char* file = day.file->data();
    const qsizetype start = day.starts[static_cast<size_t>(row - m_firstRow[d])];
    const qsizetype rest = day.file->size() - start;
    const char* line = file + start;
    const void* lf = std::memchr(line, '\n', static_cast<size_t>(rest));
    qsizetype length = lf ? static_cast<const char*>(lf) - line : rest;
    if (length > 0 && line[length - 1] == '\r')
        --length;
    LineCells cells;
    splitLine(gbk::tables(), line, length, cells);
    return gbk::decode(line + cells.start[col], cells.length[col]);
}

QStringList HistoryResult::row(int r) const {
    QStringList cells;
    for (int c = 0; c < kStatsColumns; ++c)
        cells.append(cell(c, r));
    return cells;
}

void HistoryResult::toGrid(GridTable& grid) const {
    grid.resize(kStatsColumns, std::max(2, rowCount() + 1));
    grid.setRow(0, StatsCaptions());
    grid.clearRow(1);
    for (int r = 0; r < rowCount(); ++r)
        grid.setRow(r + 1, row(r));
}

QStringList SplitHistoryLine(const QByteArray& line) {
    const gbk::Tables& t = gbk::tables();
    LineCells cells;
    splitLine(t, line.constData(), line.size(), cells);
    QStringList out;
    for (int i = 0; i < kStatsColumns; ++i)
        out.append(gbk::decode(line.constData() + cells.start[i], cells.length[i]));
    return out;
}

}  // namespace kavro
