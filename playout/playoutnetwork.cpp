/*
 * Builds the network parts around one engine and forwards their status and channel-selection
 * signals as its own.
 */
#include "playout/playoutnetwork.h"

#include "playout/playoutengine.h"

namespace kavro {

namespace {
PlayoutEngine& withRole(PlayoutEngine& engine, const NetConfig& config) {
    engine.setRole(config.backup ? PlayoutRole::Backup : PlayoutRole::Main);
    return engine;
}
}  // namespace

// The members are initialised in declaration order, so the reloads exist, with the engine's role
// already set, before the poll and the UDP handler take them.
PlayoutNetwork::PlayoutNetwork(PlayoutEngine& engine, const NetConfig& config, QObject* parent)
    : QObject(parent),
      m_reloads(new ScheduleReloads(withRole(engine, config), this)),
      m_block(new BlockPoll(engine, *m_reloads, this)),
      m_udp(new KavroNetwork(engine, *m_reloads, config, this)) {
    for (QObject* source : {static_cast<QObject*>(m_block), static_cast<QObject*>(m_udp)}) {
        connect(source, SIGNAL(statusText(QString)), this, SIGNAL(statusText(QString)));
        connect(source, SIGNAL(selectChannel(int)), this, SIGNAL(selectChannel(int)));
    }
}

}  // namespace kavro
