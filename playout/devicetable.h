#pragma once
// The channel-to-device table "DeviceID" (a grid section of Kavro.INI that the editor writes and
// the playout program only reads) and the rule that binds a channel's device cell to an entry of
// the device list.
//
// Main thread only.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

namespace kavro {

// State words of column 3.
inline const QString kStateDisabled = QStringLiteral("禁用");
inline const QString kStateInUse = QStringLiteral("使用");
inline const QString kStateNoDevice = QStringLiteral("不能使用");
inline const QString kStateNotAudited = QStringLiteral("未审核");

enum DeviceColumn {
    kDevColChannel = 0,
    kDevColDevice = 1,
    kDevColPlace = 2,
    kDevColState = 3,
    kDevColRelay = 4,
    kDevColStatus = 5,
};

class DeviceTable {
public:
    DeviceTable();

    // Reads the section "DeviceID" and shapes it: 9 rows (header, channels 1..8), 6 columns,
    // captions and row numbers. A missing or short section gives empty rows.
    void load(const QString& iniPath);

    GridTable& grid() { return m_grid; }
    const GridTable& grid() const { return m_grid; }

    QString deviceCell(int channel) const { return m_grid.cell(kDevColDevice, channel); }
    QString state(int channel) const { return m_grid.cell(kDevColState, channel).trimmed(); }
    void setState(int channel, const QString& word) { m_grid.setCell(kDevColState, channel, word); }
    QString relayParameters(int channel) const { return m_grid.cell(kDevColRelay, channel); }
    void setStatus(int channel, const QString& text) {
        m_grid.setCell(kDevColStatus, channel, text);
    }

    // Captions and row numbers (rows renumbered, captions rewritten).
    void shape();

private:
    GridTable m_grid;
};

// The device list as shown: "(%2.2d)" + index + name.
QStringList DeviceListTexts(const QStringList& names);

// The device index a device-table cell names, or -1. The exact text wins; otherwise the number
// inside the leading parentheses ("(03)…" binds device 3 even when the name changed). Only
// devices 0..7 can be bound, and only devices that exist.
int FindChannelDevice(const QString& cell, const QStringList& deviceListTexts);

}  // namespace kavro
