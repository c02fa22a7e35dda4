#pragma once
// The editor's device table: which output device each of the eight channels plays on, its place
// or purpose, whether it is in use and its relay parameters, kept as the grid section
// "DeviceID" of Kavro.INI (which the playout reads at start and on a reload notice); and the
// device list `Data/DevName.TAB`, one device text per line.
// Plain data and the disk; no widgets. Main thread only.

#include "common/gridtable.h"

#include <QString>
#include <QStringList>

namespace kavro {

enum ChannelDeviceColumn {
    kChanColNumber = 0,
    kChanColDevice = 1,
    kChanColPlace = 2,
    kChanColState = 3,
    kChanColRelay = 4,
};

class ChannelDeviceTable {
public:
    ChannelDeviceTable();

    GridTable& grid() { return m_grid; }
    const GridTable& grid() const { return m_grid; }

    // Reads "DeviceID" (a missing section gives empty channels) and shapes it: 9 rows, 5
    // columns, the captions, channels numbered "    1" .. "    8". Throws FileError when
    // Kavro.INI exists but cannot be read.
    void load(const QString& iniPath);
    // "保存配置": the section erased and written anew. Throws FileError.
    void save(const QString& iniPath) const;

    QString device(int channel) const { return m_grid.cell(kChanColDevice, channel); }
    QString place(int channel) const { return m_grid.cell(kChanColPlace, channel); }
    // cbDevID: the device text into the channel, "使用" when its state was empty.
    void setDevice(int channel, const QString& text);
    // edFunction.
    void setPlace(int channel, const QString& text);
    // "禁用或使用": "使用" or empty becomes "禁用", anything else "使用".
    void toggleUse(int channel);

private:
    void shape();
    GridTable m_grid;
};

// The audition device of a channel: the position of its device text in the device list; on
// selecting a channel a position above 7 gives 0 and a text missing from the list gives 1.
int AuditionDeviceIndex(const QStringList& deviceTexts, const QString& channelDevice);

// Data/DevName.TAB: the device texts, one a line (GBK, CR LF). A missing file gives no lines;
// load throws FileError when it exists but cannot be read, save when it cannot be written.
QStringList LoadDeviceNames(const QString& path);
void SaveDeviceNames(const QString& path, const QStringList& names);

}  // namespace kavro
