#pragma once
// The ad editor's preview on the editor's audition player: the player keeps its own mixer, so
// the preview never reaches the playout's outputs. Main thread only.

#include "adedit/adpreview.h"
#include "editor/panels/audition.h"

namespace kavro {

class AuditionAdPreview : public AdPreview {
public:
    explicit AuditionAdPreview(AuditionPlayer& player) : m_player(player) {}

    qint64 play(const QString& path, QString* error) override;
    void stop() override;
    bool isPlaying() const override;
    qint64 positionMs() override;
    void seekFraction(double fraction) override;

private:
    AuditionPlayer& m_player;
    qint64 m_lengthMs = 0;
};

}  // namespace kavro
