/*
 * Builds the audition group's widgets and wires them to an AuditionPlayer; buttons and bars call
 * the player directly. A 50 ms timer, started by a successful audition or by Play, polls the
 * player's levels and position into the meters and position bar. clearMeters stops the timer on
 * Stop, on the player's end, and when no file is held. The volume bar also emits volumeChanged so
 * the window can write rowVolumeFor into the matching row.
 */
#include "editor/panels/auditionpanel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace kavro {

namespace {
template <typename W>
W* named(W* w, const QString& name, const QString& accessible = QString()) {
    w->setObjectName(name);
    w->setAccessibleName(accessible.isEmpty() ? name : accessible);
    return w;
}

QSlider* bar(QWidget* parent, const QString& name, int min, int max, int value) {
    auto* s = named(new QSlider(Qt::Horizontal, parent), name);
    // The range is set before the value; otherwise a start such as 44100 would be clamped to the
    // slider's default range.
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QProgressBar* meter(QWidget* parent, const QString& name) {
    auto* m = named(new QProgressBar(parent), name);
    // 0..100 matches the player's 0..1 levels scaled by 100 in updateMeters.
    m->setRange(0, 100);
    m->setValue(0);
    m->setTextVisible(false);
    return m;
}
}  // namespace

AuditionPanel::AuditionPanel(AuditionPlayer& player, QWidget* parent)
    : QWidget(parent), m_player(player), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("AuditionPanel"));
    edtFileName = named(new QLineEdit(this), QStringLiteral("edtFileName"));
    const auto button = [this](const QString& text, const QString& name) {
        return named(new QPushButton(text, this), name, text);
    };
    btnBrowse = button(QStringLiteral("音频试播"), QStringLiteral("btnBrowse"));
    btnOpen = button(QStringLiteral("打开文件"), QStringLiteral("btnOpen"));
    btnPlay = button(QStringLiteral("播放"), QStringLiteral("btnPlay"));
    btnPause = button(QStringLiteral("暂停"), QStringLiteral("btnPause"));
    btnStop = button(QStringLiteral("停止"), QStringLiteral("btnStop"));
    btnFade = button(QStringLiteral("渐停"), QStringLiteral("btnFade"));
    chkMainDevice = named(new QCheckBox(QStringLiteral("使用主设备试播"), this),
                          QStringLiteral("chkMainDevice"), QStringLiteral("使用主设备试播"));
    // Volume starts at attenuation 0 (full volume), pan at centre and frequency at 44100 Hz.
    tbVolume = bar(this, QStringLiteral("tbVolume"), -5000, 0, 0);
    tbPan = bar(this, QStringLiteral("tbPan"), -10000, 10000, 0);
    tbFrequency = bar(this, QStringLiteral("tbFrequency"), 8000, 96000, 44100);
    tbPosition = bar(this, QStringLiteral("tbPosition"), 0, 1000, 0);
    pbLeft = meter(this, QStringLiteral("pbLeft"));
    pbRight = meter(this, QStringLiteral("pbRight"));
    lbInfo = named(new QLabel(this), QStringLiteral("lbInfo"));

    // Compact: the group shares the window's side column with the buttons above it.
    pbLeft->setFixedHeight(6);
    pbRight->setFixedHeight(6);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setVerticalSpacing(1);
    grid->addWidget(edtFileName, 0, 0, 1, 4);
    grid->addWidget(btnBrowse, 0, 4);
    grid->addWidget(btnOpen, 0, 5);
    grid->addWidget(btnPlay, 1, 0);
    grid->addWidget(btnPause, 1, 1);
    grid->addWidget(btnStop, 1, 2);
    grid->addWidget(btnFade, 1, 3);
    grid->addWidget(chkMainDevice, 1, 4);
    grid->addWidget(lbInfo, 1, 5);
    grid->addWidget(tbVolume, 2, 0, 1, 2);
    grid->addWidget(tbPan, 2, 2);
    grid->addWidget(tbFrequency, 2, 3);
    grid->addWidget(tbPosition, 2, 4, 1, 2);
    grid->addWidget(pbLeft, 3, 0, 1, 3);
    grid->addWidget(pbRight, 3, 3, 1, 3);

    connect(btnBrowse, &QPushButton::clicked, this, &AuditionPanel::audition);
    connect(btnOpen, &QPushButton::clicked, this, [this] {
        // Choosing a file only fills the field; it plays when "音频试播" is pressed.
        const QString f = QFileDialog::getOpenFileName(
            this, QString(), QString(),
            QStringLiteral(
                "音频文件[*.wav;*.mp3;*.wma] (*.wav *.mp3 *.wma);;文本文件[*.txt] (*.txt)"));
        if (!f.isEmpty())
            edtFileName->setText(f);
    });
    connect(btnPlay, &QPushButton::clicked, this, [this] {
        m_player.play();
        // Restarts polling, which Stop or the end of playback may have halted.
        m_timer->start();
    });
    connect(btnPause, &QPushButton::clicked, this, [this] { m_player.pause(); });
    connect(btnStop, &QPushButton::clicked, this, [this] {
        m_player.stop();
        clearMeters();
    });
    connect(btnFade, &QPushButton::clicked, this, [this] { m_player.fadeOut(); });
    connect(chkMainDevice, &QCheckBox::toggled, this,
            [this](bool on) { m_player.setUseMainDevice(on); });
    connect(tbVolume, &QSlider::valueChanged, this, [this](int v) {
        // Every move, including one made in code, both sets the player and tells the window.
        m_player.setVolume(v);
        emit volumeChanged(v);
    });
    connect(tbPan, &QSlider::valueChanged, this, [this](int v) { m_player.setPan(v); });
    connect(tbFrequency, &QSlider::valueChanged, this, [this](int v) { m_player.setRate(v); });
    // Seeks only on release, not on every step of a drag; 250 of 1000 seeks to 0.25 of the length.
    connect(tbPosition, &QSlider::sliderReleased, this,
            [this] { m_player.seekFraction(tbPosition->value() / 1000.0); });
    connect(&m_player, &AuditionPlayer::ended, this, &AuditionPanel::clearMeters);
    connect(&m_player, &AuditionPlayer::failed, this, &AuditionPanel::failed);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &AuditionPanel::updateMeters);
}

void AuditionPanel::setFileName(const QString& storedPath) {
    edtFileName->setText(storedPath);
}

std::optional<QString> AuditionPanel::rowVolumeFor(const QString& rowFile) const {
    // Nothing held never matches, not even a blank row; the row text is trimmed as the stored path
    // was.
    if (m_player.playingFile().isEmpty() || m_player.playingFile() != rowFile.trimmed())
        return std::nullopt;
    return RowVolumeText(tbVolume->value());
}

void AuditionPanel::audition() {
    const AuditionPlayer::Result r = m_player.audition(edtFileName->text());
    // A skipped file shows empty text, clearing the previous information.
    lbInfo->setText(r.text);
    if (r.outcome != AuditionPlayer::Outcome::Playing)
        return;
    // A new channel is made for each audition, so the current volume and pan bars are applied to
    // it; the frequency bar is not reapplied here.
    m_player.setVolume(tbVolume->value());
    m_player.setPan(tbPan->value());
    m_timer->start();
}

void AuditionPanel::updateMeters() {
    // A paused or stopped channel is still held, so the timer keeps running and the meters keep
    // their last values; they are cleared only when no file is held.
    if (!m_player.isPlaying()) {
        if (m_player.playingFile().isEmpty())
            clearMeters();
        return;
    }
    const auto [left, right] = m_player.levels();
    pbLeft->setValue(int(left * 100));
    pbRight->setValue(int(right * 100));
    // While the operator drags, the bar is left alone. Percent × 10 fits the 0..1000 bar, so 37
    // becomes 370, and signals are blocked so the update does not count as a user move.
    if (!tbPosition->isSliderDown()) {
        const QSignalBlocker block(tbPosition);
        tbPosition->setValue(m_player.positionPercent() * 10);
    }
}

void AuditionPanel::clearMeters() {
    // The position bar keeps its place.
    m_timer->stop();
    pbLeft->setValue(0);
    pbRight->setValue(0);
}

}  // namespace kavro
