#pragma once
// What the playout channels need of the audio engine: the device list, one mixer per channel bound
// to a device index, and the mixer's players. Channel set-up, start-up and their tests talk to this
// small interface; the engine binding (audio/) implements it, and the window never sees it.
//
// Main thread only, like everything the playout program decides.

#include <QObject>
#include <QStringList>

#include <memory>

namespace kavro {

// One player (a playback channel of a mixer). playEnd is emitted on the main thread.
class OutputPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setTag(int tag) = 0;
    virtual int tag() const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual bool isPlaying() const = 0;
    virtual void stop() = 0;

signals:
    void playEnd(kavro::OutputPlayer* player);
};

// One mixer, bound to one device of the list.
class OutputMixer {
public:
    virtual ~OutputMixer() = default;
    virtual void setDeviceIndex(int index) = 0;
    virtual int deviceIndex() const = 0;
    // The mixer owns its players; the pointer lives as long as the mixer.
    virtual OutputPlayer* createPlayer() = 0;
};

class OutputEngine {
public:
    virtual ~OutputEngine() = default;
    // Device names in the engine's order; index 0 is the system's default output.
    virtual QStringList deviceNames() const = 0;
    virtual std::unique_ptr<OutputMixer> createMixer() = 0;
};

}  // namespace kavro
