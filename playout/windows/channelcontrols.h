#pragma once
// The operator's controls for the channel selected in the device table: play the selected
// schedule row, stop, pause, resume, restart all channels; the channel's state caption, the
// position display (refreshed every 60 ms while it plays) and the countdown to its next timed
// entry. It forwards the clicks to the entry player and the scheduler and decides nothing.
//
// Main thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kavro {

class ChannelPlayout;
struct NextTimedEntry;

class ChannelControls : public QWidget {
    Q_OBJECT
public:
    // selectedChannel and selectedRow tell which channel and schedule row the operator chose.
    ChannelControls(ChannelPlayout& playout, std::function<int()> selectedChannel,
                    std::function<int()> selectedRow, QWidget* parent = nullptr);

    QPushButton* buttonPlay;
    QPushButton* buttonStop;
    QPushButton* buttonPause;
    QPushButton* btnRePlay;
    QPushButton* btnPlayAll;
    QLabel* pbPosition;  // the channel's state caption
    QLabel* shInverseTime;
    QLabel* shPlayTime;
    QLabel* lbNextDDJM;
    QLabel* countdown;
    QProgressBar* pbRelay;  // the running relay's elapsed seconds of its length

    // A relay second of channel n: the position bar follows it when n is the channel selected.
    void showRelayPosition(int channel, const QString& caption, int length, int elapsed);

    // The selected channel changed: captions follow it.
    void channelSelected(int channel);

private:
    void showCountdown(const NextTimedEntry& next);
    void Timer1Timer();

    ChannelPlayout& m_playout;
    std::function<int()> m_channel;
    std::function<int()> m_row;
    QTimer* m_timer1;
    int m_ticks = 0;
};

}  // namespace kavro
