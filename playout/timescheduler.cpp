#include "playout/timescheduler.h"

#include "common/filehelpers.h"
#include "common/timetext.h"

#include <algorithm>

namespace kavro {

namespace {
constexpr int kDay = 86400;
// A jump of the clock of this many seconds or more is a change of the clock, taken at once.
constexpr int kClockChangeSeconds = 120;

qint64 seconds(const GridTable& g, int col, int row) {
    return TimeToSeconds(g.cell(col, row));
}
}  // namespace

TimeScheduler::TimeScheduler(Clock& clock, SchedulerSettings& settings,
                             std::array<TChannel, kChannelCount>& channels, EntryPlayer& player,
                             TimeSignals& timeSignals,
                             std::function<QDate(const QDateTime&)> programmeDay, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_settings(settings),
      m_channels(channels),
      m_player(player),
      m_signals(timeSignals),
      m_programmeDay(std::move(programmeDay)) {}

qint64 TimeScheduler::NextAlignedTickMs(qint64 nowMs) {
    const qint64 base = nowMs - ((nowMs % 1000) + 1000) % 1000;
    for (qint64 offset : {1, 334, 667, 1001})
        if (base + offset > nowMs)
            return base + offset;
    return base + 1001;
}

void TimeScheduler::AlignTick(ClockTimer& tick) {
    // Connected after the tick's own handler, so the next shot is planned from the moment the
    // work of this one is done: a long tick delays the next shot, it never stacks them up.
    connect(&tick, &ClockTimer::timeout, this,
            [this, &tick] { tick.startAt(NextAlignedTickMs(m_clock.nowMs())); });
}

int TimeScheduler::DayOffsetSeconds(const QDate& date, int second) const {
    if (!m_programmeDay || !date.isValid())
        return 0;
    const QDate day =
        m_programmeDay(QDateTime(date, QTime(0, 0).addSecs(std::clamp(second, 0, kDay - 1))));
    if (!day.isValid())
        return 0;
    return int(day.daysTo(date)) * kDay;
}

int TimeScheduler::ScheduleSecond(QDate date, int second) const {
    if (second < 0) {
        date = date.addDays(-1);
        second += kDay;
    }
    return second + DayOffsetSeconds(date, second);
}

void TimeScheduler::setLastSecond(int second) {
    m_lastSecond = (second % kDay + kDay) % kDay;
    // The second handled last is never ahead of the clock: LoadTime − 1 at a change of day at
    // midnight is yesterday's 23:59:59.
    const QDateTime nowDt = m_clock.now();
    QDate day = nowDt.date();
    if (second < 0 || m_lastSecond > SecondsOfDay(nowDt))
        day = day.addDays(-1);
    m_lastDay = day.toJulianDay();
    m_haveLastSecond = true;
    m_catchUp = false;
}

void TimeScheduler::resumeAfterDayChange(int second) {
    setLastSecond(second);
    m_catchUp = true;
    // Now rather than at the next shot: the new day's first second starts on time even when
    // this comes late in the second, after the tick's last shot in it.
    tmCheckTimeTimer();
}

void TimeScheduler::tmCheckTimeTimer() {
    const QDateTime nowDt = m_clock.now();
    const int real = SecondsOfDay(nowDt);
    int now = real;
    QDate day = nowDt.date();
    if (m_haveLastSecond) {
        // Compared as date and second, so that a tick delayed over 23:59:59 still handles the
        // seconds on both sides of it, and a clock set a day ahead is not taken for a set back.
        const qint64 last = m_lastDay * kDay + m_lastSecond;
        const qint64 ahead = day.toJulianDay() * kDay + real - last;
        if (ahead == 0)
            return;
        // A clock set back a little (the network time service correcting it) would hand out the
        // seconds it repeats a second time and start their entries twice: wait until it is past
        // the last second handled. A larger set back is a change of the clock and is taken at
        // once.
        if (ahead < 0 && ahead > -kClockChangeSeconds)
            return;
        if ((m_settings.chkStrictTime() || m_catchUp) && ahead > 1 && ahead < kClockChangeSeconds) {
            now = int((last + 1) % kDay);
            day = QDate::fromJulianDay((last + 1) / kDay);  // may be a second before midnight
        }
    }
    m_lastSecond = now;
    m_lastDay = day.toJulianDay();
    m_haveLastSecond = true;
    m_catchUp = m_catchUp && now != real;
    const int t = now + DayOffsetSeconds(day, now);

    const qint64 secondMs = QDateTime(day, QTime(0, 0).addSecs(now)).toMSecsSinceEpoch();
    const std::optional<qint64> nextSecondMs =
        now == real && day == nowDt.date() ? std::optional<qint64>(secondMs + 1000) : std::nullopt;
    for (int n = 1; n <= kChannelCount; ++n) {
        if (!standby && m_channels[n - 1].usable)
            checkChannel(n, t, nextSecondMs);
        // Also when this computer went on standby or the channel was switched off meanwhile.
        m_player.StopUnusedStandby(n, secondMs);
    }
    if (relayTick)
        relayTick();
    emit countdownChanged(NextTimedEntryText(selectedChannel));
    if (!standby) {
        const QString f = m_signals.TimeSignalDue(now);
        if (!f.isEmpty())
            m_signals.PlayTimeSignal(f);
    }
    emit secondHandled(now);
}

void TimeScheduler::checkChannel(int n, int t, std::optional<qint64> nextSecondMs) {
    TChannel& c = m_channels[n - 1];
    const int fadeOut = m_settings.spFadeOut();
    // Copies: a start may lead anywhere (a chain of entries), but never to a reload.
    const QList<int> secondsList = c.timedSeconds;
    const QList<int> rows = c.timedRows;
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const QString type = c.schedule.cell(kColType, row).trimmed();
        if (secondsList[i] == t) {
            logLine(type + QStringLiteral("节目时间到,准备播出"));
            m_player.StartEntry(n, row, 0);
            if (!m_settings.chkSameTime())
                break;
            continue;
        }
        // No fade before a relay insert (the programme goes on under it) nor before a device
        // entry, which leaves the programme playing and would leave it faded out.
        if (fadeOut > 0 && t + fadeOut == secondsList[i] && type != kTypeTimedRelayInsert &&
            type != kTypeDevice && !c.preFaded) {
            logLine(QStringLiteral("频道") + QString::number(n) +
                    QStringLiteral(",定时节目播出前，淡出开始"));
            c.preFaded = true;
            TcbDSMixerChannel* p = c.players[kProgrammePlayer];
            if (p && p->State() == csPlaying) {
                TryPlayerOperation(n, QStringLiteral("淡出失败:"), logger(),
                                   [&] { p->FadeTo(fadeOut * 1000, -5000); });
            }
        }
    }
    // The entry of the next second gets its file opened now, after this second's work.
    for (int i = 0; i < rows.size(); ++i) {
        if (secondsList[i] == t + 1) {
            m_player.PrepareAhead(n, rows[i], nextSecondMs);
            break;
        }
    }
}

namespace {
// The first row of one of the wanted types whose estimated start and length cover second s.
template <typename IsWanted>
std::optional<TimeScheduler::Found> findCovering(const GridTable& g, int s, IsWanted isWanted) {
    for (int r = 1; r < g.rowCount(); ++r) {
        if (!isWanted(g.cell(kColType, r).trimmed()))
            continue;
        if (g.cell(kColEstStart, r).trimmed().isEmpty())
            continue;
        const qint64 start = seconds(g, kColEstStart, r);
        const qint64 length = seconds(g, kColLength, r);
        if (start <= s && s < start + length)
            return TimeScheduler::Found{r, int(s - start)};
    }
    return std::nullopt;
}
}  // namespace

std::optional<TimeScheduler::Found> TimeScheduler::FindProgrammeAt(int n, int s) const {
    return findCovering(m_channels[n - 1].schedule, s, [](const QString& type) {
        return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeSeqRelay ||
               type == kTypeSeqRelayInsert;
    });
}

std::optional<TimeScheduler::Found> TimeScheduler::FindInsertAt(int n, int s) const {
    return findCovering(m_channels[n - 1].schedule, s, [](const QString& type) {
        return type == kTypeTimedFileInsert || type == kTypeSeqFileInsert ||
               type == kTypeTimedRelay;
    });
}

int TimeScheduler::ProgrammeEntryEnd(int n, int r) const {
    const GridTable& g = m_channels[n - 1].schedule;
    const int own = int(seconds(g, kColEstStart, r) + seconds(g, kColLength, r));
    for (int i = r + 1; i < g.rowCount(); ++i) {
        const QString type = g.cell(kColType, i).trimmed();
        if (type == kTypeSeqFile || type == kTypeTimedRelayInsert || type == kTypeSeqRelayInsert)
            continue;
        if (type == kTypeTimedFileInsert || type == kTypeSeqFileInsert || type == kTypeTimedRelay)
            return int(seconds(g, kColEstStart, i));
        break;
    }
    return own;
}

int TimeScheduler::NominalEntryEnd(int n, int r) const {
    const GridTable& g = m_channels[n - 1].schedule;
    const int own = int(seconds(g, kColEstStart, r) + seconds(g, kColLength, r));
    for (int i = r + 1; i < g.rowCount(); ++i) {
        const QString type = g.cell(kColType, i).trimmed();
        if (type == kTypeTimedFileInsert || type == kTypeSeqFileInsert || type == kTypeTimedRelay ||
            type == kTypeTimedRelayInsert || type == kTypeDevice)
            continue;
        if (type == kTypeSeqFile || type == kTypeSeqRelayInsert)
            return int(seconds(g, kColEstStart, i));
        break;
    }
    return own;
}

void TimeScheduler::ResumeProgrammeAt(int n, int s) {
    TChannel& c = m_channels[n - 1];
    const int scheduleSecond = ScheduleSecond(m_clock.now().date(), s);
    const auto found = FindProgrammeAt(n, scheduleSecond);
    if (!found) {
        if (m_settings.chkPlayFree())
            m_player.StartFillerMusic(n);
        return;
    }
    if (!m_settings.chkLastPosPlay()) {
        const int selected = c.schedule.currentRow();
        m_player.StartEntry(n, selected >= 1 ? selected : found->row, 0);
        return;
    }
    const int r = found->row;
    int offset = found->offset;
    const int e = ProgrammeEntryEnd(n, r);
    const int st = int(seconds(c.schedule, kColEstStart, r));
    const int ne = NominalEntryEnd(n, r);
    if (st <= e && e < ne && e - st < offset)
        offset = e - st;
    const QString type = c.schedule.cell(kColType, r).trimmed();
    if (type == kTypeSeqRelayInsert) {
        m_player.StartEntry(n, r, 0);
        c.play.relayElapsed = offset;
    } else if (IsFileEntryType(type) && !IsTextOrIniFile(m_player.EntryFilePath(n, r))) {
        // Opened straight at the offset and faded in from there.
        m_player.StartEntry(n, r, offset * 1000);
    } else {
        m_player.StartEntry(n, r, 0);
    }
}

void TimeScheduler::ResumeInsertAt(int n, int s) {
    // With the day offset like the programme finder, so that an insert after midnight is found.
    const int scheduleSecond = ScheduleSecond(m_clock.now().date(), s);
    const auto found = FindInsertAt(n, scheduleSecond);
    if (!found)
        return;
    const int r = found->row;
    const QString type = m_channels[n - 1].schedule.cell(kColType, r).trimmed();
    if (IsFileEntryType(type) && !IsTextOrIniFile(m_player.EntryFilePath(n, r)))
        m_player.StartEntry(n, r, found->offset * 1000);
    else
        m_player.StartEntry(n, r, found->offset);
}

void TimeScheduler::btnPlayAllClick() {
    // Just after midnight this looks back into yesterday, which belongs to another programme
    // day: the new day's first entry is left to the tick rather than started twice.
    const int s = SecondsOfDay(m_clock.now()) - 2;
    for (int n = 1; n <= kChannelCount; ++n) {
        TChannel& c = m_channels[n - 1];
        if (!c.usable)
            continue;
        TcbDSMixerChannel* p = c.players[kProgrammePlayer];
        if (p && p->State() != csStopped) {
            if (p->State() == csPaused) {
                TryPlayerOperation(n, QStringLiteral("继续播出失败:"), logger(),
                                   [&] { p->Play(); });
            }
            continue;
        }
        c.play.savedProgramme.saved = false;
        ResumeProgrammeAt(n, s);
        ResumeInsertAt(n, s);
    }
}

NextTimedEntry TimeScheduler::NextTimedEntryText(int n) const {
    NextTimedEntry next;
    const QDateTime nowDt = m_clock.now();
    const int now = SecondsOfDay(nowDt);
    next.label = QStringLiteral(" 00:00:00");
    next.secondsLeft = kDay - now;
    if (n < 1 || n > kChannelCount)
        return next;
    const TChannel& c = m_channels[n - 1];
    // Compared in schedule time, so that after midnight the entries of 24:00:00 and later count
    // and the morning's passed entries do not.
    const int t = now + DayOffsetSeconds(nowDt.date(), now);
    const bool withDevices = m_settings.chkDDSB();
    int best = -1;
    for (int i = 0; i < c.timedRows.size(); ++i) {
        const int sec = c.timedSeconds[i];
        if (sec < t)
            continue;
        if (!withDevices && c.schedule.cell(kColType, c.timedRows[i]).trimmed() == kTypeDevice)
            continue;
        if (best < 0 || sec < best)
            best = sec;
    }
    if (best >= 0) {
        next.label = QStringLiteral(" ") + SecondsToTime(best);
        next.secondsLeft = best - t;
    }
    return next;
}

}  // namespace kavro
