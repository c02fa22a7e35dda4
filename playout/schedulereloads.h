#pragma once
// Schedule reloads asked for by update notices (the shared program block, N1 datagrams). A
// reload reads the channel's device line and schedule again but never stops what plays: the
// playing entry goes on and the new schedule takes over from its next entry. Notices from
// anywhere are merged: a channel is reloaded at most once in two seconds, and a notice inside
// that time is carried out when it has passed, so a burst of notices costs one reload.
//
// Main thread only.

#include "playout/tchannel.h"

#include <QObject>

#include <array>

namespace kavro {

class ClockTimer;
class PlayoutEngine;

class ScheduleReloads : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMergeMs = 2000;

    explicit ScheduleReloads(PlayoutEngine& engine, QObject* parent = nullptr);

    // Reload channel n (1..8).
    void requestChannel(int channel);
    // Reload the device table (keeping the relay parameters held in memory) and every channel.
    void requestAll();

    // How many reloads of channel n have been carried out (for the tests and the log).
    int reloadCount(int channel) const { return m_count[channel - 1]; }

private:
    void runDue();
    void reloadAllNow();
    void armFor(qint64 dueMs);

    PlayoutEngine& m_engine;
    ClockTimer* m_timer;
    std::array<qint64, kChannelCount> m_lastMs{};
    std::array<bool, kChannelCount> m_pending{};
    std::array<int, kChannelCount> m_count{};
    bool m_pendingAll = false;
};

}  // namespace kavro
