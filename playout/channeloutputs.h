#pragma once
// Binds the eight channels to their output devices: the device list (FillDeviceList), one mixer
// per channel with its three players (SetUpChannel), and the device-table state words that go
// with it. The operator's enable/disable actions combine this with schedule loading and live in
// PlayoutEngine.
//
// Main thread only.

#include "audio/outputdevice.h"
#include "playout/devicetable.h"
#include "playout/tchannel.h"

#include <QStringList>

#include <array>
#include <functional>

namespace kavro {

class ChannelOutputs {
public:
    // The device list and the clock must outlive this object and the channels' mixers.
    ChannelOutputs(const TAudioDeviceList& list, Clock& clock, DeviceTable& devices,
                   std::array<TChannel, kChannelCount>& channels);

    // Reads the device list. False when it has fewer than two entries: the playout
    // program cannot run (entry 0 is only the system default, which is one of the others).
    bool FillDeviceList();
    // A station that has no device table yet and only virtual devices (a headless server, a
    // test station): channel n is bound to device n in memory (channel 8 to device 0 when there
    // is no device 8), so the station plays and its air-check records without an editor having
    // written the table. Nothing is written.
    void BindVirtualDefaults();
    // "(00)name", "(01)name", ... as the selectors show them.
    const QStringList& deviceList() const { return m_deviceList; }
    // The devices the selectors' indexes refer to.
    const TAudioDeviceList& audioDevices() const { return m_list; }

    // Binds the channel's mixer (created on first use, with its three players) to the device its
    // table row names. A usable channel's device is opened at once, so an air-check recording
    // runs from the start and its time line matches the clock; a device that cannot be opened
    // is reported through onError and opened again when a player first plays.
    void SetUpChannel(int channel, bool reinitialise);

    // Stops the three players of a channel (disable, shutdown).
    void StopChannel(int channel);

    // Where the players' end-of-play events go: (channel 1..8, player role).
    std::function<void(int channel, int player)> onPlayEnd;
    std::function<void(const QString& message)> onError;
    // A channel's device went away or came back: the operation-log line, then the channel whose
    // device table row changed (column 5 reads "设备故障" while the device is gone).
    std::function<void(const QString& message)> onLog;
    std::function<void(int channel)> onDeviceStateChanged;

private:
    // Runs a player operation; a failure (a busy player) goes to onError and the rest goes on.
    void reportFailure(int channel, const std::function<void()>& operation);
    void deviceGoneOrBack(int channel, bool gone);

    const TAudioDeviceList& m_list;
    Clock& m_clock;
    DeviceTable& m_devices;
    std::array<TChannel, kChannelCount>& m_channels;
    QStringList m_deviceList;
};

}  // namespace kavro
