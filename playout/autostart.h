#pragma once
// Starting Kavro when the operator logs in to the desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/kavro.desktop (~/.config/autostart when unset), whose Exec line
// starts this program on this station folder (--home). Station folders may hold blanks, quotes
// and Chinese names, so the Exec line is quoted by the desktop-entry rules and read back by the
// same rules when the window asks whether the entry is the one it would write.
//
// Main thread only. Disk errors throw FileError.

#include <QString>
#include <QStringList>

namespace kavro {

// $XDG_CONFIG_HOME/autostart/kavro.desktop, or ~/.config/autostart/kavro.desktop.
QString DefaultAutostartPath();

// The Exec value (as stored in the file, string escapes included) that runs args.
QString DesktopExecValue(const QStringList& args);
// The arguments of a stored Exec value; false when its quoting is broken.
bool SplitDesktopExec(const QString& value, QStringList* args);

class Autostart {
public:
    Autostart(const QString& program, const QString& stationDir,
              const QString& entryPath = DefaultAutostartPath());

    const QString& entryPath() const { return m_path; }
    // What the entry runs: the program with --home and the station folder.
    QStringList command() const;
    // The entry exists and its Exec runs exactly command().
    bool isEnabled() const;
    // "开机自动启动系统" checked: writes the entry (atomically, creating the folder).
    void enable();
    // Unchecked: removes the entry; a missing entry is fine.
    void disable();
    void setEnabled(bool on) { on ? enable() : disable(); }

private:
    QString m_program;
    QString m_stationDir;
    QString m_path;
};

}  // namespace kavro
