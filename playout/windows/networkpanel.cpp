/*
 * Builds one status-bar row with the host name, the Server field, the connect and disconnect
 * buttons and the peer drop-down, and wires it to the KavroNetwork that PlayoutNetwork::udp()
 * returns. Clicks go to that object's click handlers. Its signals come back to enable the
 * disconnect button, refill the peer list and blink the host label. PlayoutNetwork's status texts
 * go to stNet. addTo puts stNet into the status bar's stretching area and the panel itself into
 * the permanent area.
 */
#include "playout/windows/networkpanel.h"

#include "playout/playoutnetwork.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace kavro {

NetworkPanel::NetworkPanel(PlayoutNetwork& network, QWidget* parent)
    : QWidget(parent), m_udp(network.udp()) {
    lbComputerName = new QLabel(QHostInfo::localHostName(), this);
    edServer = new QLineEdit(m_udp.server(), this);
    edServer->setMaxLength(30);
    edServer->setToolTip(QStringLiteral("主播出机的计算机名或地址"));
    btnConnect = new QPushButton(QStringLiteral("连接主播出机"), this);
    btnDisconnect = new QPushButton(QStringLiteral("断开与播出机连接"), this);
    btnDisconnect->setToolTip(m_udp.isBackup() ? QStringLiteral("断开与主播出机的连接")
                                               : QStringLiteral("断开所有计算机连接"));
    cbPeers = new QComboBox(this);
    cbPeers->setMinimumContentsLength(15);
    stNet = new QLabel(this);
    // The object names let other code and tests find these widgets by name, for example with
    // findChild.
    lbComputerName->setObjectName(QStringLiteral("lbComputerName"));
    edServer->setObjectName(QStringLiteral("edServer"));
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnDisconnect->setObjectName(QStringLiteral("btnDisconnect"));
    cbPeers->setObjectName(QStringLiteral("cbPeers"));
    stNet->setObjectName(QStringLiteral("stNet"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(lbComputerName), static_cast<QWidget*>(edServer),
                       static_cast<QWidget*>(btnConnect), static_cast<QWidget*>(btnDisconnect),
                       static_cast<QWidget*>(cbPeers)})
        row->addWidget(w);

    // Only a backup follows a Server of its own choosing.
    edServer->setEnabled(m_udp.isBackup());
    btnConnect->setEnabled(m_udp.isBackup());
    // Disconnect starts disabled. After that it is switched by linkChanged, by its own click and,
    // on a main, by showPeers depending on whether any peer is known.
    btnDisconnect->setEnabled(false);

    connect(btnConnect, &QPushButton::clicked, this,
            [this] { m_udp.btnConnectClick(edServer->text()); });
    connect(btnDisconnect, &QPushButton::clicked, this, [this] {
        m_udp.btnDisconnectClick();
        // The button is disabled at once, so the disconnect does not depend on a linkChanged
        // signal arriving to grey it out.
        btnDisconnect->setEnabled(false);
    });
    connect(&m_udp, &KavroNetwork::linkChanged, btnDisconnect, &QPushButton::setEnabled);
    connect(&m_udp, &KavroNetwork::peersChanged, this, &NetworkPanel::showPeers);
    connect(&network, &PlayoutNetwork::statusText, stNet,
            [this](const QString& t) { stNet->setText(QLatin1Char(' ') + t); });
    connect(&m_udp, &KavroNetwork::pollAnswered, this, [this] {
        // Each answered poll flips m_blink, so the label alternates between the coloured style
        // (blue on a backup, red on a main) and the default style. The blink rate therefore
        // follows the rate of poll answers.
        m_blink = !m_blink;
        const QString colour = m_udp.isBackup() ? QStringLiteral("blue") : QStringLiteral("red");
        lbComputerName->setStyleSheet(m_blink ? QStringLiteral("color: ") + colour : QString());
    });
}

void NetworkPanel::addTo(QStatusBar* bar) {
    bar->addWidget(stNet, 1);
    bar->addPermanentWidget(this);
}

void NetworkPanel::showPeers() {
    // The chosen text is saved before clear(), because clearing drops the selection. If the saved
    // address is no longer listed, findText returns -1 and the combo stays on its first item.
    const QString current = cbPeers->currentText();
    cbPeers->clear();
    for (const QHostAddress& a : m_udp.peers())
        cbPeers->addItem(a.toString());
    // The operator's choice stays chosen while the list changes around it.
    const int keep = cbPeers->findText(current);
    if (keep >= 0)
        cbPeers->setCurrentIndex(keep);
    // A main can send its disconnect notice once it knows someone.
    if (!m_udp.isBackup())
        btnDisconnect->setEnabled(!m_udp.peers().isEmpty());
}

}  // namespace kavro
