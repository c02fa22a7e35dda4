#pragma once
// The level and waveform of what a channel plays, for the level meters and the wave views: over
// the newest 60 ms of sound, per channel, 80 points of the highest and lowest sample (0..255,
// centre 128) and a level between 0 and 1. It reads whole sample frames, left channel first;
// a mono source gives one channel and the second level stays 0.
//
// Main thread (the display timer). Update() reads the mixer's level tap, which the audio
// callback fills without a lock, so an update never holds up the sound.

#include "audio/dsmixer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kavro {

class TAnalysis {
public:
    static constexpr int kMaxPoints = 256;
    explicit TAnalysis(int points = 80, int updateMs = 60);

    // The newest updateMs of what the mixer's device played, at the device's rate.
    void Update(const TLevelTap& tap, int sampleRate);
    // Whole frames of PCM (8- or 16-bit, any number of channels; the first two analysed) from
    // up to two regions, oldest first, as a player's queued data is handed out. A frame split
    // across the regions is read whole; bytes short of a frame at the end are left out.
    void UpdatePcm(const TPlayingData& data, int channels, int bitsPerSample);
    // Floats interleaved by `channels`.
    void UpdateFloat(const float* frames, int count, int channels);

    int Points() const { return m_points; }
    int Channels() const { return m_channels; }  // analysed: 0 before the first update, 1 or 2
    double Level(int channel) const { return channel >= 0 && channel < 2 ? m_level[channel] : 0; }
    std::uint8_t Max(int channel, int point) const { return m_max[channel][point]; }
    std::uint8_t Min(int channel, int point) const { return m_min[channel][point]; }
    // Frames one update looks at for a device rate (0 for a rate of 0).
    int FramesPerUpdate(int sampleRate) const;

private:
    void analyse(int frames, int channels);
    void clear();

    int m_points;
    int m_updateMs;
    int m_channels = 0;
    std::array<double, 2> m_level{};
    std::array<std::array<std::uint8_t, kMaxPoints>, 2> m_max{};
    std::array<std::array<std::uint8_t, kMaxPoints>, 2> m_min{};
    std::vector<float> m_frames;        // left/right pairs of the frames being analysed
    std::vector<std::uint8_t> m_bytes;  // PCM regions joined
};

}  // namespace kavro
