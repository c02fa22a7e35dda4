#pragma once
// The relay page of the main window: the manual relay of the channel selected in the device
// table ("转播手动操作": start, stop, pause, volume) and the emergency relay ("紧急插播：") over
// the selected channel or every usable one. What they do is Relays'; this page only forwards the
// clicks and shows the answers.
//
// Main thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kavro {

class Relays;

class RelayPanel : public QWidget {
    Q_OBJECT
public:
    RelayPanel(Relays& relays, std::function<int()> selectedChannel, QWidget* parent = nullptr);

    // The device table's selection moved to channel n.
    void showChannel(int channel);

    QPushButton* btnZBPlay;
    QPushButton* btnZBStop;
    QPushButton* btnZBPause;
    QSlider* tbZBVol;
    QLabel* lbZB;
    QPushButton* btnStartZB;
    QPushButton* btnStopZB;
    QPushButton* btnControll;
    QRadioButton* rdAChl;
    QRadioButton* rdAllChl;

signals:
    // The emergency relay started (the main controls are to be locked) or ended.
    void emergencyChanged(bool active);
    // "打开紧急控制": the serial device page of the settings window is wanted.
    void controlRequested();

private:
    Relays& m_relays;
    std::function<int()> m_selected;
};

}  // namespace kavro
