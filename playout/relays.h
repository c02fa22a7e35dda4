#pragma once
// The relays of the playout program: relay entries of the schedule (a capture input or a web
// radio stream on the air of a channel for the entry's length), the operator's manual relay and
// the emergency relay that takes over one or all channels.
//
// Each channel has one line-in relay player, its output a voice on the channel's mixer; it is
// made from the channel's relay parameters the first time the channel relays. Web radio plays
// only on the first channel, through a stream source on the same kind of player; the stream is
// opened and read on a worker, and reconnects while its entry lasts.
//
// What a channel or an emergency started is what it ends: a relay end on one channel never
// silences another channel's relay or web radio, and the emergency stop ends the channels its
// start took over, whatever is selected by then.
//
// Main thread only.

#include "audio/audioinput.h"
#include "audio/audioinputplayer.h"
#include "playout/tchannel.h"

#include <QObject>

#include <array>
#include <map>
#include <memory>

namespace kavro {

class PlayoutEngine;
class TStreamSource;

class Relays : public QObject {
    Q_OBJECT
public:
    // Fills the entry player's relay hooks and the scheduler's relay second. The engine and the
    // input list must outlive this object.
    Relays(PlayoutEngine& engine, const TAudioInputList& inputs, QObject* parent = nullptr);
    ~Relays() override;

    TCaptureHub& hub() { return m_hub; }
    // The channel's line-in relay player (made on first use); nullptr for a channel without a
    // mixer.
    TAudioInputPlayer* player(int channel);

    // A relay entry of row r starts (the entry player has saved or dropped the programme and
    // stopped the file). False when it did not start: the entry is then skipped as a missing
    // file would be.
    bool StartRelayEntry(int channel, int row);
    // Ends what the channel's relay entry started (its line-in relay or its web radio).
    void EndRelay(int channel);
    // Once per second of the schedule: counts the running relays and ends those whose length is
    // over, going on with the entry after them.
    void RelaySecond();

    // The relay panel, for the channel selected in the device table; btnZBPlayClick returns the
    // text of lbZB.
    QString btnZBPlayClick(int channel);
    void btnZBStopClick(int channel);
    void btnZBPauseClick(int channel);
    void tbZBVolChange(int channel, int volume);
    // lbZB for a channel newly selected; volume gets the player's volume when it relays.
    QString RelayStateText(int channel, int* volume);

    // The emergency relay: takes over the selected channel, or every usable channel. The stop
    // ends the channels the start took over; what is selected when it is pressed is not asked.
    void btnStartZBClick(int selectedChannel, bool allChannels);
    void btnStopZBClick(int selectedChannel = 0, bool allChannels = false);
    bool EmergencyActive() const { return m_emergencyActive; }

    // At start with chkSetMicMute: every relay player is stopped.
    void StopAll();

    // The web radio of a channel (nullptr when none plays) and its player.
    const TStreamSource* stream(int channel) const;
    const TAudioInputPlayer* streamPlayer(int channel) const;
    // How long a silent server is waited for before the stream counts as lost.
    void setStreamTimeoutMs(int ms) { m_streamTimeoutMs = ms; }

    static constexpr const char* kWebRadioPrefix = "网络电台,";
    // The address of a web radio cell, or empty when the cell is no web radio; protocols other
    // than http and https are refused (error gets the reason).
    static QString WebRadioAddress(const QString& cell, QString* error = nullptr);

signals:
    void relayStateChanged(int channel);
    void emergencyStateChanged(bool active);
    // The position bar of the selected channel while it relays.
    void relayPosition(int channel, const QString& text, int length, int elapsed);

private:
    void log(const QString& m);
    void history(int channel, const QString& item, const QString& action);
    bool startLineIn(int channel, int volume);
    bool startWebRadio(int channel, int row, const QString& address);
    void stopWebRadio(int channel);
    // Logs the device at every start and warns when the name at its stored position changed.
    void noteDevice(int channel, TAudioInputPlayer& p);
    bool usable(int channel) const;

    PlayoutEngine& m_engine;
    TCaptureHub m_hub;
    std::array<std::unique_ptr<TAudioInputPlayer>, kChannelCount> m_players;
    std::array<std::unique_ptr<TAudioInputPlayer>, kChannelCount> m_streamPlayers;
    std::array<std::shared_ptr<TStreamSource>, kChannelCount> m_streams;
    int m_streamTimeoutMs = 5000;
    // Second of the day each channel's relay entry started in (-1: counted since).
    std::array<int, kChannelCount> m_startSecond{};
    bool m_emergencyActive = false;
    QList<int> m_emergencyChannels;
    bool m_emergencyAll = false;
};

}  // namespace kavro
