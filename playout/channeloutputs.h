#pragma once
// Binds the eight channels to their output devices: the device list (FillDeviceList), one mixer
// per channel with its three players (SetUpChannel), and the device-table state words that go
// with it. The operator's enable/disable actions combine this with schedule loading and live in
// PlayoutEngine.
//
// Main thread only.

#include "playout/devicetable.h"
#include "playout/outputengine.h"
#include "playout/tchannel.h"

#include <QStringList>

#include <array>
#include <functional>

namespace kavro {

class ChannelOutputs {
public:
    ChannelOutputs(OutputEngine& engine, DeviceTable& devices,
                   std::array<TChannel, kChannelCount>& channels);

    // Reads the engine's device list. False when it has fewer than two entries: the playout
    // program cannot run (entry 0 is only the system default, which is one of the others).
    bool FillDeviceList();
    // "(00)name", "(01)name", ... as the selectors show them.
    const QStringList& deviceList() const { return m_deviceList; }

    void SetUpChannel(int channel, bool reinitialise);

    // Stops the three players of a channel (disable, shutdown).
    void StopChannel(int channel);

    // Where the players' end-of-play events go: (channel 1..8, player role).
    std::function<void(int channel, int player)> onPlayEnd;

private:
    OutputEngine& m_engine;
    DeviceTable& m_devices;
    std::array<TChannel, kChannelCount>& m_channels;
    QStringList m_deviceList;
};

}  // namespace kavro
