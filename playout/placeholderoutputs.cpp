/*
 * Gives PlaceholderOutputEngine mixers that keep only their device index, and players that keep
 * only a tag and a loop flag and never play, so they never emit playEnd.
 */
#include "playout/placeholderoutputs.h"

#include <vector>

namespace kavro {

namespace {
class PlaceholderPlayer final : public OutputPlayer {
public:
    void setTag(int tag) override { m_tag = tag; }
    int tag() const override { return m_tag; }
    void setLoop(bool loop) override { m_loop = loop; }
    bool isPlaying() const override { return false; }
    void stop() override {}

private:
    int m_tag = 0;
    bool m_loop = false;
};

class PlaceholderMixer final : public OutputMixer {
public:
    void setDeviceIndex(int index) override { m_index = index; }
    int deviceIndex() const override { return m_index; }
    // Each call adds a player. The vector holds unique_ptrs, so a returned pointer stays valid as
    // the vector grows, until the mixer is destroyed.
    OutputPlayer* createPlayer() override {
        m_players.push_back(std::make_unique<PlaceholderPlayer>());
        return m_players.back().get();
    }

private:
    int m_index = 0;
    std::vector<std::unique_ptr<PlaceholderPlayer>> m_players;
};
}  // namespace

std::unique_ptr<OutputMixer> PlaceholderOutputEngine::createMixer() {
    return std::make_unique<PlaceholderMixer>();
}

QStringList PlaceholderOutputEngine::VirtualDeviceNames(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("虚拟声卡") + QString::number(i);
    return names;
}

}  // namespace kavro
