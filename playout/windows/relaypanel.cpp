/*
 * Builds the manual relay box and the emergency box, and forwards each click to Relays with the
 * channel that selectedChannel returns at that moment. A manual start writes Relays' answer into
 * lbZB and copies the started player's volume into the slider; stop and showChannel re-read the
 * state text instead. The emergency start and stop buttons enable each other, pass whether "选择频道"
 * is checked and report the change through emergencyChanged. Every slider change is sent to
 * Relays, which is why showChannel sets the slider with its signals blocked.
 */
#include "playout/windows/relaypanel.h"

#include "playout/relays.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kavro {

RelayPanel::RelayPanel(Relays& relays, std::function<int()> selectedChannel, QWidget* parent)
    : QWidget(parent), m_relays(relays), m_selected(std::move(selectedChannel)) {
    auto* layout = new QVBoxLayout(this);

    auto* manual = new QGroupBox(QStringLiteral("转播手动操作"), this);
    auto* m = new QHBoxLayout(manual);
    btnZBPlay = new QPushButton(QStringLiteral("手动强制转播"), manual);
    btnZBStop = new QPushButton(QStringLiteral("停止转播"), manual);
    btnZBPause = new QPushButton(QStringLiteral("暂停转播"), manual);
    tbZBVol = new QSlider(Qt::Horizontal, manual);
    // The range runs from 0 to 10000 with a starting value of 8000, and values go to tbZBVolChange
    // unscaled.
    tbZBVol->setRange(0, 10000);
    tbZBVol->setValue(8000);
    tbZBVol->setToolTip(QStringLiteral("设置转播音量大小"));
    lbZB = new QLabel(QStringLiteral("未启动"), manual);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnZBPlay, btnZBStop, btnZBPause, tbZBVol, lbZB})
        m->addWidget(w);
    layout->addWidget(manual);

    auto* emergency = new QGroupBox(QStringLiteral("紧急插播："), this);
    auto* e = new QHBoxLayout(emergency);
    btnStartZB = new QPushButton(QStringLiteral("开始紧急插播"), emergency);
    btnStartZB->setToolTip(QStringLiteral("紧急插播后，原来正在插播的节目将被取代终止！"));
    btnStopZB = new QPushButton(QStringLiteral("停止紧急转播"), emergency);
    // Only one of the two emergency buttons is enabled at a time, and the pair starts in the
    // not-started state.
    btnStopZB->setEnabled(false);
    btnControll = new QPushButton(QStringLiteral("打开紧急控制"), emergency);
    auto* choice = new QGroupBox(QStringLiteral("叠加/转播 频道 "), emergency);
    auto* c = new QHBoxLayout(choice);
    rdAChl = new QRadioButton(QStringLiteral("当前频道"), choice);
    rdAllChl = new QRadioButton(QStringLiteral("选择频道"), choice);
    // Only rdAllChl->isChecked() is ever read, so the current-channel button matters only by
    // unchecking the other one.
    rdAChl->setChecked(true);
    c->addWidget(rdAChl);
    c->addWidget(rdAllChl);
    for (QWidget* w : std::initializer_list<QWidget*>{btnStartZB, btnStopZB, btnControll, choice})
        e->addWidget(w);
    layout->addWidget(emergency);
    layout->addStretch();

    connect(btnZBPlay, &QPushButton::clicked, this, [this] {
        const int n = m_selected();
        lbZB->setText(m_relays.btnZBPlayClick(n));
        if (const TAudioInputPlayer* p = m_relays.player(n))
            tbZBVol->setValue(p->Volume());
    });
    connect(btnZBStop, &QPushButton::clicked, this, [this] {
        m_relays.btnZBStopClick(m_selected());
        // Re-reading the state after stop refreshes lbZB and, when Relays reports a volume, the
        // slider.
        showChannel(m_selected());
    });
    connect(btnZBPause, &QPushButton::clicked, this,
            [this] { m_relays.btnZBPauseClick(m_selected()); });
    connect(tbZBVol, &QSlider::valueChanged, this,
            [this](int v) { m_relays.tbZBVolChange(m_selected(), v); });
    connect(btnStartZB, &QPushButton::clicked, this, [this] {
        // The buttons are swapped before Relays is called and the signal is emitted after it, so
        // listeners hear of the emergency only once Relays has acted.
        btnStartZB->setEnabled(false);
        btnStopZB->setEnabled(true);
        m_relays.btnStartZBClick(m_selected(), rdAllChl->isChecked());
        emit emergencyChanged(true);
    });
    connect(btnStopZB, &QPushButton::clicked, this, [this] {
        btnStartZB->setEnabled(true);
        btnStopZB->setEnabled(false);
        m_relays.btnStopZBClick(m_selected(), rdAllChl->isChecked());
        emit emergencyChanged(false);
    });
    connect(btnControll, &QPushButton::clicked, this, &RelayPanel::controlRequested);
}

void RelayPanel::showChannel(int n) {
    // volume stays -1 when RelayStateText reports no volume, and the slider then keeps its value.
    int volume = -1;
    lbZB->setText(m_relays.RelayStateText(n, &volume));
    if (volume >= 0) {
        // With the slider's signals blocked, this display update does not go back to Relays
        // through tbZBVolChange as a new volume.
        const QSignalBlocker b(tbZBVol);
        tbZBVol->setValue(volume);
    }
}

}  // namespace kavro
