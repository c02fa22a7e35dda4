#pragma once
// The channel-to-device table "DeviceID" (a grid section of Kavro.INI that the editor writes and
// the playout program only reads) and the rule that binds a channel's device cell to an entry of
// the device list.
//
// Main thread only.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kavro {

// State words of column 3.
inline const QString kStateDisabled = QStringLiteral("禁用");
inline const QString kStateInUse = QStringLiteral("使用");
inline const QString kStateNoDevice = QStringLiteral("不能使用");
inline const QString kStateNotAudited = QStringLiteral("未审核");
// What column 5 shows while the channel's sound card is gone.
inline const QString kStatusDeviceFault = QStringLiteral("设备故障");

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
    // While the channel's device is gone the cell keeps showing the fault; the latest text comes
    // back with the device.
    void setStatus(int channel, const QString& text);
    void setDeviceFault(int channel, bool fault);
    bool deviceFault(int channel) const;

    // Captions and row numbers (rows renumbered, captions rewritten).
    void shape();

private:
    GridTable m_grid;
    // By channel 1..8: the device is gone, and the status text held back meanwhile.
    std::array<bool, 9> m_fault{};
    std::array<QString, 9> m_heldStatus;
};

// The device list as shown: "(%2.2d)" + index + name.
QStringList DeviceListTexts(const QStringList& names);

// The device index a device-table cell names, or -1. The exact text wins, anywhere in the list;
// then the name without its number, so that a card that moved in the list keeps its channel
// rather than another card taking its programme; then the number inside
// the leading parentheses ("(03)…" binds device 3 even when the name changed), for a device that
// exists.
int FindChannelDevice(const QString& cell, const QStringList& deviceListTexts);

}  // namespace kavro
