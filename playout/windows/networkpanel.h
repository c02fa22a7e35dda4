#pragma once
// The playout window's network controls, shown in its status bar: the computer-name label that
// blinks with each answered poll, the Server field and "连接主播出机" (a backup only),
// "断开与播出机连接" / "断开所有计算机连接", the drop-down of the computers heard from, and the
// status panel where the network texts appear.
//
// Main thread only.

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kavro {

class KavroNetwork;
class PlayoutNetwork;

class NetworkPanel : public QWidget {
    Q_OBJECT
public:
    NetworkPanel(PlayoutNetwork& network, QWidget* parent = nullptr);

    // Adds the panel and the status text to a window's status bar.
    void addTo(QStatusBar* bar);

    QLabel* lbComputerName;
    QLineEdit* edServer;
    QPushButton* btnConnect;
    QPushButton* btnDisconnect;
    QComboBox* cbPeers;
    QLabel* stNet;  // the status panel: each text with one leading space

private:
    void showPeers();
    KavroNetwork& m_udp;
    bool m_blink = false;
};

}  // namespace kavro
