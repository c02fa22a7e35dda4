#include "playout/channeloutputs.h"

namespace kavro {

ChannelOutputs::ChannelOutputs(OutputEngine& engine, DeviceTable& devices,
                               std::array<TChannel, kChannelCount>& channels)
    : m_engine(engine), m_devices(devices), m_channels(channels) {}

bool ChannelOutputs::FillDeviceList() {
    m_deviceList = DeviceListTexts(m_engine.deviceNames());
    return m_deviceList.size() >= 2;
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
        if (m_devices.state(n) == kStateDisabled)
            c.usable = false;
    }
    c.relayParameters = m_devices.relayParameters(n);

    if (!c.mixer)
        c.mixer = m_engine.createMixer();
    c.mixer->setDeviceIndex(c.deviceIndex);
    for (int p = 0; p < kPlayerCount; ++p) {
        if (!c.players[p]) {
            c.players[p] = c.mixer->createPlayer();
            // Attached once, at creation: later set-ups must not stack duplicate handlers.
            QObject::connect(c.players[p], &OutputPlayer::playEnd, c.players[p],
                             [this, n, p](OutputPlayer*) {
                                 if (onPlayEnd)
                                     onPlayEnd(n, p);
                             });
        }
        OutputPlayer* player = c.players[p];
        player->setTag(n - 1);
        c.pans[p] = 0;
        player->setLoop(false);
        if ((reinitialise && player->isPlaying()) || !c.usable)
            player->stop();
    }
}

void ChannelOutputs::StopChannel(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    for (OutputPlayer* p : m_channels[n - 1].players)
        if (p)
            p->stop();
}

}  // namespace kavro
