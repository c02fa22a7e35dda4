/*
 * Ties each channel to an output device and its players. FillDeviceList must run before
 * SetUpChannel, which looks the channel's device cell up in m_deviceList. The mixer and its
 * players are created once, on first set-up, and each later set-up re-checks the device, stops
 * players where needed and opens the mixer. Exceptions from player operations and EAbort from
 * opening the mixer go to onError instead of propagating. Every callback is tested for null before
 * use.
 */
#include "playout/channeloutputs.h"

#include "audio/audioerrors.h"

namespace kavro {

ChannelOutputs::ChannelOutputs(const TAudioDeviceList& list, Clock& clock, DeviceTable& devices,
                               std::array<TChannel, kChannelCount>& channels)
    : m_list(list), m_clock(clock), m_devices(devices), m_channels(channels) {}

bool ChannelOutputs::FillDeviceList() {
    m_deviceList = DeviceListTexts(m_list.Names());
    // Fewer than two device texts counts as failure.
    return m_deviceList.size() >= 2;
}

void ChannelOutputs::BindVirtualDefaults() {
    // Default bindings are written only when every device in the list is virtual; one real device
    // returns at once.
    for (int i = 0; i < m_list.Count(); ++i)
        if (!m_list.At(i).isVirtual())
            return;
    // Device 0 stands for the system's default output: a station of eight devices plays its
    // eighth channel there.
    for (int n = 1; n <= kChannelCount; ++n) {
        // With nine texts, channel n takes text n. With eight, channel 8 gets 8 % 8 = 0, the
        // default entry. With five, channel 6 gets 6, which is out of range, so its cell is left
        // unchanged.
        const int index = n < m_deviceList.size() ? n : n % kChannelCount;
        if (index < m_deviceList.size())
            m_devices.grid().setCell(kDevColDevice, n, m_deviceList[index]);
    }
}

void ChannelOutputs::SetUpChannel(int n, bool reinitialise) {
    if (n < 1 || n > kChannelCount)
        return;
    TChannel& c = m_channels[n - 1];
    c.number = n;
    c.usable = true;
    const int index = FindChannelDevice(m_devices.deviceCell(n), m_deviceList);
    if (index < 0) {
        c.usable = false;
        m_devices.setState(n, kStateNoDevice);
    } else {
        c.deviceIndex = index;
        // A disabled channel keeps its device index but is marked unusable.
        if (m_devices.state(n) == kStateDisabled)
            c.usable = false;
    }
    c.relayParameters = m_devices.relayParameters(n);

    if (!c.mixer) {
        c.mixer = std::make_unique<TcbDSMixer>(m_list, m_clock);
        // The players hold their place while the card is away; the operator is told.
        QObject::connect(c.mixer.get(), &TcbDSMixer::DeviceLost, c.mixer.get(),
                         [this, n] { deviceGoneOrBack(n, true); });
        QObject::connect(c.mixer.get(), &TcbDSMixer::DeviceRestored, c.mixer.get(),
                         [this, n] { deviceGoneOrBack(n, false); });
    }
    // A device change closes the mixer and clears the fault flag, which belonged to the old
    // device.
    if (c.mixer->DeviceIndex() != c.deviceIndex) {
        // A new device takes effect at the next open; the one that went away no longer counts.
        c.mixer->Close();
        c.mixer->SetDeviceIndex(c.deviceIndex);
        if (m_devices.deviceFault(n)) {
            m_devices.setDeviceFault(n, false);
            if (onDeviceStateChanged)
                onDeviceStateChanged(n);
        }
    }
    auto create = [this, n, &c] {
        auto* player = new TcbDSMixerChannel(*c.mixer);
        // Attached once, at creation: later set-ups must not stack duplicate handlers. The role
        // is looked up when the event arrives, because the programme player and the standby
        // player trade places when a prepared entry starts.
        QObject::connect(player, &TcbDSMixerChannel::OnPlayEnd, player,
                         [this, n](TcbDSMixerChannel* sender) {
                             const TChannel& ch = m_channels[n - 1];
                             for (int role = 0; role < kPlayerCount; ++role)
                                 if (ch.players[role] == sender && onPlayEnd)
                                     onPlayEnd(n, role);
                         });
        return player;
    };
    for (int p = 0; p < kPlayerCount; ++p) {
        if (!c.players[p])
            c.players[p] = create();
        TcbDSMixerChannel* player = c.players[p];
        player->SetTag(n - 1);
        c.pans[p] = 0;
        player->SetLoop(false);
        // Loop and pan are reset on every set-up. A playing player is stopped only when
        // reinitialising, but every player of an unusable channel is stopped.
        if ((reinitialise && player->State() == csPlaying) || !c.usable)
            reportFailure(n, [player] { player->Stop(); });
    }
    if (!c.standby)
        c.standby = create();
    c.standby->SetTag(n - 1);
    // The standby player's file is closed on every set-up, and any failure is reported through
    // onError.
    reportFailure(n, [&c] { c.standby->CloseFile(); });
    // Only EAbort is caught here. After it the channel stays usable, but its mixer is not open.
    if (c.usable && !c.mixer->IsOpen()) {
        try {
            c.mixer->Open();
        } catch (const EAbort& e) {
            if (onError)
                onError(ChannelText(n) + QStringLiteral("声卡设备无法打开:") +
                        QString::fromUtf8(e.what()));
        }
    }
}

void ChannelOutputs::deviceGoneOrBack(int n, bool gone) {
    // A repeated loss or restore notice changes nothing and reports nothing.
    if (m_devices.deviceFault(n) == gone)
        return;
    m_devices.setDeviceFault(n, gone);
    // value() gives an empty string when the index is outside the list.
    const QString device = m_deviceList.value(m_channels[n - 1].mixer->DeviceIndex());
    if (onLog)
        onLog(ChannelText(n) +
              (gone ? QStringLiteral("声卡设备故障,播出中断:")
                    : QStringLiteral("声卡设备恢复,继续播出:")) +
              device);
    if (onDeviceStateChanged)
        onDeviceStateChanged(n);
}

void ChannelOutputs::StopChannel(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    // Each stop is wrapped on its own, so one failing player does not keep the others playing.
    for (TcbDSMixerChannel* p : m_channels[n - 1].players)
        if (p)
            reportFailure(n, [p] { p->Stop(); });
}

// Only std::exception and its subclasses are caught; the message is prefixed with the channel
// text.
void ChannelOutputs::reportFailure(int n, const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        if (onError)
            onError(ChannelText(n) + QStringLiteral("播放器操作失败:") +
                    QString::fromUtf8(e.what()));
    }
}

}  // namespace kavro
