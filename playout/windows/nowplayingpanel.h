#pragma once
// What the selected channel sounds like, beside the channel controls: its level meters and wave
// views (the air of its device, every 60 ms), the lyrics of its song or the lyric-ad lines, and
// the text it speaks with the word being heard.
//
// Main thread.

#include "playout/lyrics.h"
#include "playout/tanalysis.h"

#include <QWidget>

#include <functional>

namespace kavro {

class ClockTimer;
class LevelMeter;
class LyricsView;
class PlayoutEngine;
class SpokenTextView;
class WaveformView;

class NowPlayingPanel : public QWidget {
    Q_OBJECT
public:
    NowPlayingPanel(PlayoutEngine& engine, std::function<int()> selectedChannel,
                    QWidget* parent = nullptr);

    // One display step (the timer's); public for the window tests.
    void refresh();
    const TAnalysis& analysis() const { return m_analysis; }
    const LyricsView& lyricsView() const { return *m_lyrics; }
    const LevelMeter& meter(int channel) const { return *m_meters[channel]; }

private:
    PlayoutEngine& m_engine;
    std::function<int()> m_selected;
    TAnalysis m_analysis;
    TLyricsFollower m_follower;
    ClockTimer* m_timer;
    std::array<LevelMeter*, 2> m_meters{};
    std::array<WaveformView*, 2> m_waves{};
    LyricsView* m_lyrics;
    SpokenTextView* m_spoken;
    bool m_showWave = true;
    bool m_showVol = true;
};

}  // namespace kavro
