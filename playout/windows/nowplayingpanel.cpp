/*
 * On every 60 ms tick of the engine clock, refresh reads the selected channel's mixer level tap
 * into one TAnalysis and feeds both wave views and both meters from it. It then shows either the
 * lyric lines TLyricsFollower steps to for the programme player, or the spoken-text view while
 * that channel speaks. Speech text and word marks arrive by signal and are applied only when they
 * belong to the selected channel. Advertising lines from Music.txt in the station directory are
 * loaded once, at construction.
 */
#include "playout/windows/nowplayingpanel.h"

#include "common/clock.h"
#include "playout/channelplayout.h"
#include "playout/playoutengine.h"
#include "playout/settingskeys.h"
#include "playout/speechtext.h"
#include "playout/windows/levelviews.h"
#include "playout/windows/lyricsview.h"

#include <QDir>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kDisplayMs = 60;
}

NowPlayingPanel::NowPlayingPanel(PlayoutEngine& engine, std::function<int()> selectedChannel,
                                 QWidget* parent)
    : QWidget(parent),
      m_engine(engine),
      m_selected(std::move(selectedChannel)),
      m_timer(new ClockTimer(engine.clock(), this)),
      m_lyrics(new LyricsView(this)),
      m_spoken(new SpokenTextView(this)) {
    setObjectName(QStringLiteral("NowPlayingPanel"));
    // The two settings are read only here. Changing ShowWave or ShowVol later does not show or
    // hide the views of an existing panel.
    m_showWave = engine.settings().get(keys::ShowWave);
    m_showVol = engine.settings().get(keys::ShowVol);
    QString ads, error;
    // If Music.txt cannot be read, SetAdvertising is not called and the error text is discarded.
    if (ReadSpeechText(QDir(engine.paths().stationDir).filePath(QStringLiteral("Music.txt")), &ads,
                       &error))
        m_follower.SetAdvertising(
            ads.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* waves = new QVBoxLayout;
    // Two views and two meters are built whatever the settings say, indexed 0 and 1 for
    // WaveformView and Level(). The settings only decide their visibility.
    for (int c = 0; c < 2; ++c) {
        m_waves[c] = new WaveformView(c, this);
        m_waves[c]->setVisible(m_showWave);
        waves->addWidget(m_waves[c]);
        m_meters[c] = new LevelMeter(this);
        m_meters[c]->setVisible(m_showVol);
    }
    row->addLayout(waves);
    row->addWidget(m_meters[0]);
    row->addWidget(m_meters[1]);
    row->addWidget(m_lyrics, 1);
    row->addWidget(m_spoken, 1);
    m_spoken->hide();

    SpeechPlayout& speech = engine.playout().speech();
    connect(&speech, &SpeechPlayout::textLoaded, this, [this](int n, const QString& text) {
        // The selected channel is read when the signal arrives, so text for any other channel is
        // dropped and not kept for later.
        if (n == m_selected())
            m_spoken->showText(text);
    });
    connect(&speech, &SpeechPlayout::wordReached, this, [this](int n, int position, int length) {
        if (n == m_selected())
            m_spoken->markWord(position, length);
    });
    m_timer->setInterval(kDisplayMs);
    connect(m_timer, &ClockTimer::timeout, this, &NowPlayingPanel::refresh);
    m_timer->start();
}

void NowPlayingPanel::refresh() {
    const int n = m_selected();
    // Channels outside 1..kChannelCount, such as 0, leave every display as it was.
    if (n < 1 || n > kChannelCount)
        return;
    TChannel& c = m_engine.channel(n);
    if (c.mixer) {
        // An open mixer passes its device rate and a closed one passes 0. A channel with no mixer
        // gives UpdateFloat a null buffer of length zero with two channels.
        m_analysis.Update(c.mixer->LevelTap(), c.mixer->IsOpen() ? c.mixer->DeviceRate() : 0);
    } else {
        m_analysis.UpdateFloat(nullptr, 0, 2);
    }
    for (int ch = 0; ch < 2; ++ch) {
        if (m_showWave)
            m_waves[ch]->showAnalysis(m_analysis);
        if (m_showVol)
            m_meters[ch]->setLevel(m_analysis.Level(ch));
    }
    const bool speaking = m_engine.playout().speech().Speaking(n);
    // Spoken text and lyrics never show together; Speaking(n) on this tick decides which one is
    // visible.
    m_spoken->setVisible(speaking);
    m_lyrics->setVisible(!speaking);
    TcbDSMixerChannel* p = c.players[kProgrammePlayer];
    if (!speaking && p && p->State() == csPlaying) {
        // The follower is given the file name and position on every tick. The index it returns
        // becomes the first line drawn, and -1 blanks the view.
        const int line = m_follower.Step(p->FileName(), p->Position());
        m_lyrics->showLines(m_follower.Lyrics().Lines(), line);
    } else if (!speaking) {
        // Lyrics are cleared when the programme player is absent or not playing. While the channel
        // speaks they are left untouched, since the lyrics view is hidden.
        m_lyrics->showLines({}, -1);
    }
}

}  // namespace kavro
