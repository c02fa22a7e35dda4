#pragma once
// The once-a-second housekeeping tick of the playout program (tmChkDayTimer), in its order:
// the run time and the longest run, the shared-block messages (pollSharedBlock), the switch-off
// after a running time, the power-off time table, the automatic end time, the login prompt, the
// weekday and the change of programme day, which switches the history and log files, reloads the
// device table and every channel, and restarts the channels and the scheduler.
//
// Hooks for the parts that build on this one:
// - pollSharedBlock: the network messages take the shared program block's notices here.
// - programmeDayChanging: before the reload (timers already stopped): the position display timer
//   and the level analysis stop here. programmeDayChanged: after everything, timers running.
// - playAllRequested: restart all channels (btnPlayAll) after a change of day, when ForcePlay is on
//   and the program plays on its own (a main, or a backup that has taken over).
// - schedulerLastSecondReset(LoadTime - 1): the scheduler's last handled second, so that the
//   seconds from the boundary on are handled for the new day's schedules; emitted just before
//   tmCheckTime starts again.
// - runTimeChanged: status panel 1, the longest-run text of plBootTime, and the wave display
//   once the run passes two seconds.
// - operatorLoggedIn / promptLogin: the window's login (never asked when unset, as headless).
//   promptLogin must return at once: the window shows the login from the event loop after the
//   tick (hiding the tray icon, showing the operator in lbName and so on), never inside it, since
//   ticks that ran while a modal window showed would leave this one with a stale time. It is
//   asked every tick while nobody is logged in; the window ignores the asks while it shows.
// - endRequested: the shutdown sequence has run and the process should end (main() quits its
//   event loop).
//
// Main thread only; every signal is emitted synchronously on it.

#include "common/gridtable.h"
#include "playout/poweroff.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

namespace kavro {

class PlayoutEngine;

// Why the tick ended the program.
enum class AutomaticEnd { None, RunTimePowerOff, TimeTablePowerOff, EndTime };

// The time table switches the computer off only once the program has run this long.
inline constexpr int kPowerOffGraceSeconds = 120;

class Housekeeping : public QObject {
    Q_OBJECT
public:
    explicit Housekeeping(PlayoutEngine& engine, QObject* parent = nullptr);

    // One tick (called by the engine's tmChkDay every clock second after start-up).
    void tmChkDayTimer();

    // Reads "SHUTTIME.TAB" from the station folder (start-up); failures go to the operation log.
    void LoadTimeTable();
    // The power-off time table the settings window edits; matched only while runTimeTable is on
    // ("运行关机时间表"; "编辑关机时间表" turns it off).
    GridTable& timeTable() { return m_timeTable; }
    void setRunTimeTable(bool on) { m_runTimeTable = on; }
    bool runTimeTable() const { return m_runTimeTable; }

    PowerOff& powerOff() { return m_powerOff; }
    // The shutdown sequence followed by the switch-off: used by the tick's power-off reasons and
    // by "退出时关机" at exit. A failed command is reported on the operation list and stderr.
    void SwitchComputerOff();

    // Seconds the program has run (since start-up, or since the clock was set back).
    qint64 runSeconds() const { return m_run; }
    QString weekday() const { return m_weekday; }
    AutomaticEnd automaticEnd() const { return m_end; }

    // Settings the tick reads, live from Kavro.INI's cached values.
    bool chkShutAfterATime() const;
    int spInterval() const;  // minutes, 1..9999
    bool chkAutoShutDown() const;
    bool btnAutoClose() const;
    int tpAutoClose() const;  // seconds of day
    bool chkNeedPassWord() const;
    bool chkHideIcon() const;
    bool chkAutoLoadJM() const;

    std::function<bool()> operatorLoggedIn;
    std::function<void()> promptLogin;

signals:
    // run in seconds; longest when it beats the longest run stored before this start.
    void runTimeChanged(qint64 run, bool longest);
    void pollSharedBlock();
    void weekdayChanged(const QString& name);
    void programmeDayChanging(const QDate& day);
    void programmeDayChanged(const QDate& day);
    void playAllRequested();
    void schedulerLastSecondReset(int lastSecond);
    void endRequested();

private:
    void ChangeProgrammeDay(const QDate& today);
    void endProgram(AutomaticEnd why, const QString& message, bool switchOff);
    bool crossedEndTime(int now) const;

    PlayoutEngine& m_engine;
    PowerOff m_powerOff;
    GridTable m_timeTable;
    bool m_runTimeTable = true;
    bool m_graceLogged = false;
    qint64 m_run = 0;
    int m_lastSecond = -1;  // second of day of the previous tick
    QString m_weekday;
    AutomaticEnd m_end = AutomaticEnd::None;
};

}  // namespace kavro
