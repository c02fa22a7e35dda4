/*
 * Holds a .SWT device table as a grid whose row 0 is the header and whose rows 1..99 are devices;
 * column 0 is rewritten by renumber after each load and resize, and setCell cannot change it.
 */
#include "serial/serialdevicetable.h"

#include "common/gridfiles.h"

#include <QStringList>

namespace kavro {

SerialDeviceTable::SerialDeviceTable() : m_grid(kSwtColumns, 2) {
    m_grid.setRow(0, QStringList{QStringLiteral("序号"), QStringLiteral("开启指令[HEX]"),
                                 QStringLiteral("关闭指令[HEX]"), QStringLiteral("用途说明"),
                                 QStringLiteral("初始化参数"), QStringLiteral("指令2HEX"),
                                 QStringLiteral("指令3HEX")});
    renumber();
}

void SerialDeviceTable::load(const QString& path) {
    // Works on a copy, so a load that throws leaves the current table untouched.
    GridTable grid = m_grid;
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.clearRow(r);
    grid.setRowCount(2);
    LoadGridFromText(grid, path);
    if (grid.rowCount() > kMaxSerialDevices + 1)
        grid.setRowCount(kMaxSerialDevices + 1);
    m_grid = grid;
    renumber();
}

void SerialDeviceTable::save(const QString& path) const {
    SaveGridToText(m_grid, path);
}

void SerialDeviceTable::setDeviceCount(int n) {
    // Example: 0 gives one device and 150 gives 99; one more row is kept for the header.
    m_grid.setRowCount(std::clamp(n, 1, kMaxSerialDevices) + 1);
    renumber();
}

void SerialDeviceTable::setCell(int col, int device, const QString& text) {
    if (col != kSwtColNumber)
        m_grid.setCell(col, device, text);
}

void SerialDeviceTable::renumber() {
    for (int r = 1; r < m_grid.rowCount(); ++r)
        m_grid.setCell(kSwtColNumber, r, QString::number(r));
}

}  // namespace kavro
