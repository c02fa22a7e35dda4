#include "playout/housekeeping.h"

#include "common/fileerror.h"
#include "common/timetext.h"
#include "playout/channelplayout.h"
#include "playout/playoutengine.h"
#include "playout/schedulechoice.h"

#include <algorithm>
#include <cstdio>

namespace kavro {

namespace {
constexpr int kDaySeconds = 24 * 3600;
// A tick that comes this many seconds late still catches an end time it stepped over; a larger
// jump is a clock that was set, and only the exact second counts then.
constexpr int kEndTimeCatchUp = 60;
}  // namespace

Housekeeping::Housekeeping(PlayoutEngine& engine, QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_powerOff(engine.settings()),
      m_timeTable(3, kShutdownTableRows + 1) {}

bool Housekeeping::chkShutAfterATime() const {
    return m_engine.settings().get(keys::chkShutAfterATime);
}
int Housekeeping::spInterval() const {
    return m_engine.settings().get(keys::Interval);
}
bool Housekeeping::chkAutoShutDown() const {
    return m_engine.settings().get(keys::AutoShutDown);
}
bool Housekeeping::btnAutoClose() const {
    return m_engine.settings().get(keys::btnAutoClose);
}
int Housekeeping::tpAutoClose() const {
    return m_engine.settings().get(keys::tpAutoClose);
}
bool Housekeeping::chkNeedPassWord() const {
    return m_engine.settings().get(keys::chkNeedPassWord);
}
bool Housekeeping::chkHideIcon() const {
    return m_engine.settings().get(keys::chkHideIcon);
}
bool Housekeeping::chkAutoLoadJM() const {
    return m_engine.settings().get(keys::AutoLoadJM);
}

void Housekeeping::LoadTimeTable() {
    try {
        LoadShutdownTimeTable(m_timeTable, m_engine.stationFile(QStringLiteral("SHUTTIME.TAB")));
    } catch (const FileError& e) {
        m_engine.LogOperation(QStringLiteral("关机时间表读取失败:") + e.message());
        LoadShutdownTimeTable(m_timeTable, QString());
    }
}

bool Housekeeping::crossedEndTime(int now) const {
    const int end = tpAutoClose();
    if (now == end)
        return true;
    if (m_lastSecond < 0)
        return false;
    // Seconds since the last tick and from the last tick to the end time, across midnight.
    const int elapsed = (now - m_lastSecond + kDaySeconds) % kDaySeconds;
    const int toEnd = (end - m_lastSecond + kDaySeconds) % kDaySeconds;
    return elapsed <= kEndTimeCatchUp && toEnd > 0 && toEnd <= elapsed;
}

void Housekeeping::tmChkDayTimer() {
    if (!m_engine.isRunning())
        return;
    const QDateTime nowDt = m_engine.clock().now();

    // Run time. A clock set back starts the count again rather than showing a negative run.
    m_run = SecondsBetween(nowDt, m_engine.startTime());
    if (m_run < 0) {
        m_engine.setStartTime(nowDt);
        m_run = 0;
    }
    emit runTimeChanged(m_run, m_run > m_engine.settings().MaxRunTime());

    emit pollSharedBlock();
    if (!m_engine.isRunning())
        return;  // a message ended the program

    if (chkShutAfterATime() && m_run >= static_cast<qint64>(spInterval()) * 60) {
        endProgram(AutomaticEnd::RunTimePowerOff, QStringLiteral("启动后运行一段时间就关机!"),
                   true);
        return;
    }

    const int now = SecondsOfDay(nowDt);
    if (chkAutoShutDown() && m_runTimeTable && MatchShutdownTimeTable(m_timeTable, now) > 0) {
        // A row that covers the moment the computer starts would switch it off at every start
        // (Kavro starts at login): the operator gets the first minutes to mend the table.
        if (m_run >= kPowerOffGraceSeconds) {
            endProgram(AutomaticEnd::TimeTablePowerOff, QStringLiteral("自动定时关机!"), true);
            return;
        }
        if (!m_graceLogged) {
            m_graceLogged = true;
            m_engine.LogOperation(
                QStringLiteral("关机时间表的时段包含启动时间，启动后%1分钟内不关机")
                    .arg(kPowerOffGraceSeconds / 60));
        }
    }
    const bool endTime = btnAutoClose() && crossedEndTime(now);
    m_lastSecond = now;
    if (endTime) {
        endProgram(AutomaticEnd::EndTime, QStringLiteral("自动结束程序!"), false);
        return;
    }

    // Only asks: the window shows from the event loop once this tick has ended, so the weekday and
    // the change of day below still belong to the time read above.
    if (promptLogin && chkNeedPassWord() && !(operatorLoggedIn && operatorLoggedIn()))
        promptLogin();

    const QString weekday = WeekdayName(nowDt.date());
    if (weekday != m_weekday) {
        m_weekday = weekday;
        emit weekdayChanged(weekday);
    }

    if (chkAutoLoadJM() && nowDt.date() != m_engine.programmeDay() &&
        now >= m_engine.loadTimeSeconds())
        ChangeProgrammeDay(nowDt.date());
}

void Housekeeping::ChangeProgrammeDay(const QDate& today) {
    PlayoutEngine& e = m_engine;
    e.log().setLogDate(today);
    e.setProgrammeDay(today);
    e.tmChkDay().stop();
    e.tmCheckTime().stop();
    emit programmeDayChanging(today);
    e.LogOperation(QStringLiteral("节目日变更为") + DateText(today) +
                   QStringLiteral("，重新装入所有频道节目表"));

    try {
        e.deviceTable().load(e.settings().path());
    } catch (const FileError& err) {
        // The table in memory stays as it was: the channels keep their devices.
        e.LogOperation(QStringLiteral("频道设置读取失败:") + err.message());
    }
    for (int n = 1; n <= kChannelCount; ++n)
        e.ReloadChannel(n, true);
    e.tmChkDay().start();

    e.history().setDate(today);
    e.history().load();
    e.LogOperation(QStringLiteral("播出记录文件:") + e.history().path());

    // A main, and a backup that has taken over, play on their own; a backup on standby follows.
    if (e.settings().chkForcePlay() && !e.playout().scheduler().standby)
        emit playAllRequested();
    emit schedulerLastSecondReset(e.loadTimeSeconds() - 1);
    e.tmCheckTime().start();
    emit programmeDayChanged(today);
}

void Housekeeping::SwitchComputerOff() {
    if (m_powerOff.hasRun())
        return;
    m_engine.LogOperation(QStringLiteral("关闭计算机:") + m_powerOff.command());
    QString error;
    if (!m_powerOff.SwitchComputerOff(&error)) {
        m_engine.LogOperation(QStringLiteral("关闭计算机失败:") + error);
        std::fprintf(stderr, "Kavro: 关闭计算机失败 (power-off failed): %s\n",
                     error.toLocal8Bit().constData());
    }
}

void Housekeeping::endProgram(AutomaticEnd why, const QString& message, bool switchOff) {
    m_end = why;
    m_engine.LogOperation(message);
    m_engine.Shutdown();  // "退出时关机" switches off in there
    if (switchOff)
        SwitchComputerOff();
    emit endRequested();
}

}  // namespace kavro
