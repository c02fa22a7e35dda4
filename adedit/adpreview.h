#pragma once
// What the ad editor needs of a preview player: play one file from its start, stop, the
// position and a seek. The programs pass the editor's audition player on its own mixer (in tests
// a virtual device); never the playout's air-check. Main thread only.

#include <QString>

namespace kavro {

class AdPreview {
public:
    virtual ~AdPreview() = default;
    // Stops what plays and plays the file at full volume from its start. Returns the length in
    // milliseconds, or -1 (with *error set) when it cannot be played.
    virtual qint64 play(const QString& path, QString* error) = 0;
    // Stops and releases the file.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() = 0;
    // Pauses, moves to the fraction 0..1 of the length and plays on.
    virtual void seekFraction(double fraction) = 0;
};

}  // namespace kavro
