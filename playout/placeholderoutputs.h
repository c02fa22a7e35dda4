#pragma once
// An OutputEngine that only knows device names: its mixers bind and its players stop, but nothing
// sounds. It stands in where no audio engine is bound yet, so start-up, channel binding and
// schedule loading run and can be tested on their own.
//
// Main thread only.

#include "playout/outputengine.h"

namespace kavro {

class PlaceholderOutputEngine : public OutputEngine {
public:
    explicit PlaceholderOutputEngine(QStringList names) : m_names(std::move(names)) {}
    QStringList deviceNames() const override { return m_names; }
    std::unique_ptr<OutputMixer> createMixer() override;

    // Names "虚拟声卡1" … "虚拟声卡N".
    static QStringList VirtualDeviceNames(int count);

private:
    QStringList m_names;
};

}  // namespace kavro
