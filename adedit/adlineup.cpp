/*
 * Parses the ad list's text cells into a working list with one entry per ad and slot, then filters
 * and orders those entries into the line-up of a single slot. BuildWorkingList reads rows up to
 * AdListEnd, drops repeated file and slot pairs, and can write per-slot counts into the slot
 * table. SlotLineUp keeps a slot's entries that have a valid level and pass the weekday and expiry
 * filter, orders them by level and totals their durations. The field readers turn cells into
 * numbers once, so line-ups compare integers.
 */
#include "adedit/adlineup.h"

#include "common/timetext.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kavro {

namespace {

// Slot table column that receives the per-slot entry count.
constexpr int kSlotCountColumn = 2;

// A trimmed text of decimal digits only, as a number; -1 otherwise. Long digit runs are
// rejected before they can overflow.
int DigitsValue(const QString& text) {
    const QString t = text.trimmed();
    // Nine digits always fit an int: 999999999 is below 2^31.
    if (t.isEmpty() || t.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return -1;
        // Example: "42" gives 4*10 + 2 = 42.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Pieces of a list whose every item is followed by ",": the empty rest after the last "," is
// no piece, but empty pieces between commas are.
QStringList ListPieces(const QString& text) {
    if (text.isEmpty())
        return {};
    // "3,,5," gives "3", "", "5". The trailing empty piece is dropped but the middle one stays,
    // and SlotNumberOf reads it as 0.
    QStringList pieces = text.split(u',');
    if (pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

}  // namespace

AdLineUpFilter AdLineUpFilter::ForDay(const QDate& day, bool leaveOutExpired) {
    AdLineUpFilter f;
    // An invalid day leaves weekday 0 and activeOn null, so the filter keeps every ad.
    if (day.isValid()) {
        f.weekday = day.dayOfWeek();
        if (leaveOutExpired)
            f.activeOn = day;
    }
    return f;
}

QString AdLineUp::totalText() const {
    return SecondsToTime(totalSeconds);
}

QString AdFileKey(const QString& path) {
    QString key = path.trimmed();
    // Example: " Ads\Spot.MP3 " and "ads/spot.mp3" give the same key.
    key.replace(u'\\', u'/');
    return key.toCaseFolded();
}

int SlotNumberOf(const QString& piece) {
    const int n = DigitsValue(piece);
    return n >= 1 && n <= kAdSlotCount ? n : 0;
}

int AdLevelIndex(const QString& level) {
    if (level.size() != 1)
        return -1;
    const char16_t c = level.at(0).unicode();
    // Example: "C" gives 2, while "c" and "AB" give -1.
    return c >= u'A' && c <= u'G' ? c - u'A' : -1;
}

quint8 WeekdayMaskOf(const QString& weekdays) {
    quint8 mask = 0;
    for (const QString& piece : ListPieces(weekdays)) {
        const int d = DigitsValue(piece);
        if (d >= 1 && d <= 7)
            mask |= quint8(1u << d);
    }
    return mask;
}

QDate AdEndDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    // QDate rejects impossible days such as 2023-02-30. The invalid date this returns then counts
    // as not a date in IsAdExpired.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

bool IsAdExpired(const QString& endDate, const QDate& today) {
    if (endDate.trimmed().isEmpty())
        return true;
    const QDate end = AdEndDate(endDate);
    // An unparsable text is not expired; only a valid date strictly before today is.
    return end.isValid() && end < today;
}

bool IsCanonicalTime(const QString& text) {
    // Hours have no upper limit, so 123:00:00 matches while 1:00:00 does not.
    static const QRegularExpression re(QStringLiteral("^(\\d{2,}):([0-5]\\d):([0-5]\\d)$"));
    return re.match(text).hasMatch();
}

int AdListEnd(const GridTable& adList) {
    for (int row = 1; row < adList.rowCount(); ++row) {
        // Column 1 is the file column.
        if (adList.cell(1, row).isEmpty())
            return row;
    }
    return adList.rowCount();
}

AdWorkingList BuildWorkingList(const GridTable& adList, GridTable* slotTable) {
    AdWorkingList list;
    QSet<QString> placed;  // file key + slot number already in the list
    // Index 0 is unused, so a slot number 1..192 indexes its count directly.
    int counts[kAdSlotCount + 1] = {};
    const int end = AdListEnd(adList);
    for (int row = 1; row < end; ++row) {
        const QString file = adList.cell(1, row);
        const QString key = AdFileKey(file);
        const QString weekdays = adList.cell(7, row);
        const quint8 mask = WeekdayMaskOf(weekdays);
        const QString level = adList.cell(6, row);
        for (const QString& piece : ListPieces(adList.cell(5, row))) {
            const int slot = SlotNumberOf(piece);
            // Pieces that name no slot still become entries with slotNumber 0. They are never
            // de-duplicated or counted, and SlotLineUp never selects them.
            if (slot > 0) {
                // The newline keeps the file key from running into the slot digits.
                const QString placedKey = key + u'\n' + QString::number(slot);
                if (placed.contains(placedKey))
                    continue;
                placed.insert(placedKey);
                ++counts[slot];
            }
            AdEntry e;
            e.file = file;
            e.duration = adList.cell(2, row);
            e.slot = piece;
            e.level = level;
            e.weekdays = weekdays;
            e.endDate = adList.cell(3, row);
            e.adRow = row;
            e.slotNumber = slot;
            e.levelIndex = AdLevelIndex(level);
            e.weekdayMask = mask;
            list.append(e);
        }
    }
    if (slotTable) {
        // Also stops at the grid's last row, so a slot table with fewer rows is only partly
        // written.
        for (int slot = 1; slot <= kAdSlotCount && slot < slotTable->rowCount(); ++slot) {
            slotTable->setCell(kSlotCountColumn, slot,
                               counts[slot] ? QString::number(counts[slot]) : QString());
        }
    }
    return list;
}

AdLineUp SlotLineUp(const AdWorkingList& list, int slot, const AdLineUpFilter& filter) {
    AdLineUp lineUp;
    if (slot < 1 || slot > kAdSlotCount)
        return lineUp;
    const bool byWeekday = filter.weekday >= 1 && filter.weekday <= 7;
    for (const AdEntry& e : list) {
        // Entries whose level is not A..G are left out here, so they never play.
        if (e.slotNumber != slot || e.levelIndex < 0)
            continue;
        if (byWeekday && !(e.weekdayMask & (1u << filter.weekday)))
            continue;
        if (filter.activeOn.isValid() && IsAdExpired(e.endDate, filter.activeOn))
            continue;
        lineUp.entries.append(e);
    }
    // Level A first, G last; the list order stays within a level.
    std::stable_sort(
        lineUp.entries.begin(), lineUp.entries.end(),
        [](const AdEntry& a, const AdEntry& b) { return a.levelIndex < b.levelIndex; });
    // A hand-typed "-00:05:00" must not shorten the block it is in.
    for (const AdEntry& e : lineUp.entries)
        lineUp.totalSeconds += qMax<qint64>(0, TimeToSeconds(e.duration));
    return lineUp;
}

}  // namespace kavro
