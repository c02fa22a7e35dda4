#pragma once
// Switching the computer off, and the power-off time table "SHUTTIME.TAB".
//
// The switch-off itself is the operating system's: PowerOff runs the command of
// [SHUTDOWN] PowerOffCommand in Kavro.INI ("systemctl poweroff" when the key is missing or
// empty), split into program and arguments like a shell would but without one. It runs at most
// once per process, however many reasons to switch off come together (a time-table row and
// "退出时关机" at exit). A command that cannot start, fails or hangs is reported; the program
// still ends as it would have.
//
// Main thread only (the command is waited for on it, for at most kPowerOffWaitMs).

#include "common/gridtable.h"
#include "playout/kavrosettings.h"

#include <QString>

#include <functional>

namespace kavro {

inline const QString kDefaultPowerOffCommand = QStringLiteral("systemctl poweroff");
inline constexpr int kPowerOffWaitMs = 15000;
// Data rows of the time table, numbered "001".."048".
inline constexpr int kShutdownTableRows = 48;

class PowerOff {
public:
    explicit PowerOff(const KavroSettings& settings) : m_settings(settings) {}

    QString command() const;
    // Runs the command (once per process). Returns false, with the reason in *error, when it
    // could not start, did not end in time or ended with a failure status.
    bool SwitchComputerOff(QString* error = nullptr);
    bool hasRun() const { return m_ran; }
    // A rehearsal only tells what would run: SwitchComputerOff() then succeeds without running.
    void setDryRun(bool on) { m_dryRun = on; }

private:
    const KavroSettings& m_settings;
    bool m_ran = false;
    bool m_dryRun = false;
};

// The time table: header row and 48 data rows of number, start, end ("hh:mm:ss"). A missing
// file gives empty rows; rows are numbered "001".."048". Throws FileError when the file exists
// but cannot be read.
void LoadShutdownTimeTable(GridTable& table, const QString& path);
// The first data row whose start <= secondsOfDay <= end, walking from row 1 and stopping at the
// first row that lacks a start or an end (a blank time mask ":  :" counts as lacking); -1 when
// none. A row whose start is after its end never matches.
int MatchShutdownTimeTable(const GridTable& table, int secondsOfDay);

}  // namespace kavro
