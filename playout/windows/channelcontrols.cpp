/*
 * Builds the control strip under the device table: five buttons that pass clicks to the entry
 * player or the playout, labels for the position, remaining and elapsed time and the next timed
 * entry's countdown, and a relay progress bar. The channel and row come from the given callbacks
 * at each click, so they follow the current selection. A 60 ms timer refreshes the time labels.
 * State-change and countdown signals, relay reports and channelSelected update the rest.
 * channelSelected also passes the selection to the scheduler and time signals.
 */
#include "playout/windows/channelcontrols.h"

#include "common/timetext.h"
#include "playout/channelplayout.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace kavro {

namespace {
// The text, object name and tool tip are UTF-8 literals; the parent widget owns the button.
QPushButton* button(const char* text, const char* name, const char* hint, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(QString::fromUtf8(hint));
    return b;
}
}  // namespace

ChannelControls::ChannelControls(ChannelPlayout& playout, std::function<int()> selectedChannel,
                                 std::function<int()> selectedRow, QWidget* parent)
    : QWidget(parent),
      m_playout(playout),
      m_channel(std::move(selectedChannel)),
      m_row(std::move(selectedRow)),
      m_timer1(new QTimer(this)) {
    buttonPlay = button("播出", "buttonPlay", "手动强制启动当前行节目", this);
    buttonStop = button("停止", "buttonStop", "停止音频播放", this);
    buttonPause = button("暂停", "buttonPause", "暂停音频播放", this);
    btnRePlay = button("继续", "btnRePlay", "继续音频播放", this);
    btnPlayAll = button("全部重播", "btnPlayAll", "重新启动所有频道播出", this);
    pbPosition = new QLabel(this);
    shInverseTime = new QLabel(this);
    shPlayTime = new QLabel(this);
    lbNextDDJM = new QLabel(QStringLiteral(" 00:00:00"), this);
    lbNextDDJM->setToolTip(QStringLiteral("下一定点节目时间"));
    countdown = new QLabel(this);
    countdown->setToolTip(QStringLiteral("下一定点节目倒计时"));
    pbRelay = new QProgressBar(this);
    pbRelay->setObjectName(QStringLiteral("pbRelay"));
    pbRelay->setAccessibleName(QStringLiteral("转播进度"));
    pbRelay->setTextVisible(false);
    // A range of 0..1 at value 0 shows an empty bar until a relay of the selected channel reports.
    pbRelay->setRange(0, 1);
    pbRelay->setValue(0);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    int col = 0;
    for (QPushButton* b : {buttonPlay, buttonStop, buttonPause, btnRePlay, btnPlayAll})
        grid->addWidget(b, 0, col++);
    grid->addWidget(pbPosition, 1, 0, 1, 3);
    grid->addWidget(shInverseTime, 1, 3);
    grid->addWidget(shPlayTime, 1, 4);
    grid->addWidget(lbNextDDJM, 2, 0, 1, 3);
    grid->addWidget(countdown, 2, 3, 1, 2);
    grid->addWidget(pbRelay, 3, 0, 1, 5);

    EntryPlayer& e = m_playout.entries();
    connect(buttonPlay, &QPushButton::clicked, this,
            [this, &e] { e.buttonPlayClick(m_channel(), m_row()); });
    connect(buttonStop, &QPushButton::clicked, this,
            [this, &e] { e.buttonStopClick(m_channel()); });
    connect(buttonPause, &QPushButton::clicked, this,
            [this, &e] { e.buttonPauseClick(m_channel()); });
    connect(btnRePlay, &QPushButton::clicked, this, [this, &e] { e.btnRePlayClick(m_channel()); });
    connect(btnPlayAll, &QPushButton::clicked, this, [this] { m_playout.btnPlayAllClick(); });
    // Only the selected channel's state is shown; changes on other channels are dropped here.
    connect(&e, &EntryPlayer::channelStateChanged, this, [this](int n) {
        if (n == m_channel())
            pbPosition->setText(m_playout.entries().ChannelStateText(n));
    });
    connect(&m_playout.scheduler(), &TimeScheduler::countdownChanged, this,
            &ChannelControls::showCountdown);
    connect(m_timer1, &QTimer::timeout, this, &ChannelControls::Timer1Timer);
    m_timer1->start(60);
}

void ChannelControls::channelSelected(int n) {
    // The scheduler and the time signals each keep their own selected channel. Both are set so
    // that the countdown and a signal sent to the selected channel only follow this selection.
    m_playout.scheduler().selectedChannel = n;
    m_playout.timeSignals().selectedChannel = n;
    pbPosition->setText(m_playout.entries().ChannelStateText(n));
    // The bar showed the channel selected before; this one's relay fills it at its next second.
    pbRelay->setRange(0, 1);
    pbRelay->setValue(0);
    showCountdown(m_playout.scheduler().NextTimedEntryText(n));
}

void ChannelControls::showRelayPosition(int n, const QString& caption, int length, int elapsed) {
    // Relay reports for channels not selected are ignored, so the bar only tracks the channel on
    // view.
    if (n != m_channel())
        return;
    pbPosition->setText(caption);
    // A length of 00:00:00 still shows a whole bar at its end, not an empty range.
    pbRelay->setRange(0, std::max(length, 1));
    // For example, length 120 with elapsed 130 gives value 120, and a negative elapsed gives 0.
    pbRelay->setValue(std::clamp(elapsed, 0, std::max(length, 1)));
}

void ChannelControls::showCountdown(const NextTimedEntry& next) {
    lbNextDDJM->setText(next.label);
    countdown->setText(SecondsToTime(next.secondsLeft));
}

void ChannelControls::Timer1Timer() {
    const PositionDisplay d = m_playout.entries().PositionText(m_channel());
    // With no length and no remaining time there is nothing to show, and the labels keep their
    // last text.
    if (d.lengthMs == 0 && d.inverseTime.isEmpty())
        return;
    shInverseTime->setText(d.inverseTime);
    // The elapsed time changes only on every second shot, about every 120 ms, while the remaining
    // time follows each 60 ms shot.
    if (++m_ticks % 2 == 0)
        shPlayTime->setText(d.playTime);
}

}  // namespace kavro
