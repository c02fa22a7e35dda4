#pragma once
// Everything through which other programs reach the playout program: the update notices of
// the shared program block, the UDP messages of port 1055 with the backup's watch, and the
// schedule reloads both ask for. Built once by main() after the engine, before start-up.
//
// Main thread only.

#include "playout/blockpoll.h"
#include "playout/kavronetwork.h"
#include "playout/schedulereloads.h"

#include <QObject>

namespace kavro {

class PlayoutNetwork : public QObject {
    Q_OBJECT
public:
    // Sets the engine's role from the configuration.
    PlayoutNetwork(PlayoutEngine& engine, const NetConfig& config, QObject* parent = nullptr);

    ScheduleReloads& reloads() { return *m_reloads; }
    BlockPoll& blockPoll() { return *m_block; }
    KavroNetwork& udp() { return *m_udp; }

signals:
    // The status panel text (one leading space is the window's).
    void statusText(const QString& text);
    void selectChannel(int channel);

private:
    ScheduleReloads* m_reloads;
    BlockPoll* m_block;
    KavroNetwork* m_udp;
};

}  // namespace kavro
