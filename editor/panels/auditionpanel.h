#pragma once
// The contents of the editor's group gbTest: the audition file field and its buttons
// ("音频试播", "打开文件", "播放", "暂停", "停止", "渐停"), "使用主设备试播", the volume,
// balance, frequency and position bars and the level meters, over an AuditionPlayer.
//
// Main thread only.

#include "editor/panels/audition.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace kavro {

class AuditionPanel : public QWidget {
    Q_OBJECT
public:
    AuditionPanel(AuditionPlayer& player, QWidget* parent = nullptr);

    // The current row's file (the window fills it on each click of a file row).
    void setFileName(const QString& storedPath);
    // The "音量" text for a row whose column 2 is `rowFile`: set when that file is the one
    // playing, nullopt otherwise.
    std::optional<QString> rowVolumeFor(const QString& rowFile) const;

    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;  // "音频试播"
    QPushButton* btnOpen = nullptr;    // "打开文件"
    QPushButton* btnPlay = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnFade = nullptr;
    QCheckBox* chkMainDevice = nullptr;  // "使用主设备试播"
    QSlider* tbVolume = nullptr;         // attenuation, -5000..0
    QSlider* tbPan = nullptr;
    QSlider* tbFrequency = nullptr;
    QSlider* tbPosition = nullptr;  // 0..1000 of the length
    QProgressBar* pbLeft = nullptr;
    QProgressBar* pbRight = nullptr;
    QLabel* lbInfo = nullptr;

signals:
    // The volume bar moved; the window writes rowVolumeFor() into the current row.
    void volumeChanged(int attenuation);
    void failed(const QString& message);

private:
    void audition();
    void updateMeters();
    void clearMeters();

    AuditionPlayer& m_player;
    QTimer* m_timer;
};

}  // namespace kavro
