/*
 * Connects the engine's channels to serial device control. The constructor sets the port defaults.
 * Load reads the INI file's page settings and the device table into m_control and opens the port.
 * The two DeviceSwitching overrides pass a schedule row's cells, or an after-play text, on to
 * m_control. m_control reports back through the private sink overrides, into the engine's
 * operation log and the hooks' history recorder.
 */
#include "playout/serialdevices.h"

#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/stationpaths.h"
#include "playout/playoutengine.h"

namespace kavro {

// m_port is declared before m_control, so the port is constructed before m_control receives a
// reference to it.
SerialDevices::SerialDevices(PlayoutEngine& engine, const PlayoutHooks& hooks, QObject* parent)
    : QObject(parent), m_engine(engine), m_hooks(hooks), m_control(engine.clock(), m_port, *this) {
    // The settings window's own port defaults, replaced by the settings file before use.
    m_port.ComPortBaudRate = 4800;
    m_port.ReadTimeout = 10;
    m_port.EnableDTROnOpen = false;
    m_port.SettingsPath = engine.settings().path();
}

void SerialDevices::Load() {
    const QString iniPath = m_engine.settings().path();
    IniFile ini;
    try {
        // If loading fails, ini stays default-constructed. The page settings then come from
        // defaults and ComDevFn is blank.
        ini = IniFile::load(iniPath);
    } catch (const FileError& e) {
        AddOperationLog(e.message());
    }
    m_control.setPage(CommPageSettings::load(ini));
    QString name = ini.value(QStringLiteral("START"), QStringLiteral("ComDevFn")).trimmed();
    // A blank or missing name falls back to the built-in device file name.
    if (name.isEmpty())
        name = kDefaultComDevFn;
    SerialDeviceTable table;
    try {
        // The name is resolved against the station folder.
        table.load(ResolveStationPath(name, m_engine.paths().stationDir));
    } catch (const FileError& e) {
        AddOperationLog(e.message());
    }
    m_control.setTable(table);
    // In a dry run the port is never opened.
    if (!m_dryRun)
        m_control.OpenPortWithSetting(QString());
}

void SerialDevices::StartDeviceEntry(int n, int row) {
    if (n < 1 || n > kChannelCount)
        return;
    const GridTable& g = m_engine.channel(n).schedule;
    // The channel number becomes a 0-based index for the control. The row's file, 开/闭 and remark
    // cells are passed as they stand.
    m_control.StartDeviceEntry(n - 1, g.cell(kColFile, row), g.cell(kColOnOff, row),
                               g.cell(kColRemark, row));
}

void SerialDevices::ExecuteAfterPlay(int n, const QString& text) {
    if (n >= 1 && n <= kChannelCount)
        m_control.ExecuteAfterPlay(text);
}

void SerialDevices::AddOperationLog(const QString& text) {
    m_engine.LogOperation(text);
}

void SerialDevices::AddPlayHistory(int channelIndex, const QString& item, const QString& action) {
    // The recorder hook is optional; without it, history records are dropped.
    if (m_hooks.recordHistory)
        m_hooks.recordHistory(channelIndex, item, action);
}

}  // namespace kavro
