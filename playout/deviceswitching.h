#pragma once
// What playing entries asks of the station's switched equipment: a timed device entry of a
// schedule row and the after-play text of an entry. The serial devices provide it; the entry
// player is given it at construction, so a playout without it cannot be built.
//
// Main thread only.

#include <QString>

namespace kavro {

class DeviceSwitching {
public:
    virtual ~DeviceSwitching() = default;

    // Sends the "定时启动设备" row of channel n (1..8): its device, 开/闭 cell and remarks, and
    // records it in the history.
    virtual void StartDeviceEntry(int n, int row) = 0;
    // Runs an after-play text ("3,关闭": a device and 开启/关闭) of an entry of channel n.
    virtual void ExecuteAfterPlay(int n, const QString& text) = 0;
};

}  // namespace kavro
