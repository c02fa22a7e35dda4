#pragma once
// The schedule editor's side of the messages to the playout program, without widgets, for the
// editor window to call: "连接主播出机" (link to the main playout computer over UDP),
// "更新节目" (reload one channel) and "更新所有节目" (reload all), the acknowledgement timer that
// watches the shared program block for the playout program's answer to exactly this notice, and
// the exit notice. What the operator should read goes out as helpText (the help line) and
// datagramText (a datagram received on port 1056).
//
// The notice is always written into the shared program block, so a playout program on this
// computer acts on it; a linked playout program elsewhere hears it by UDP as well.
//
// Main thread only.

#include "common/clock.h"
#include "playout/netmessages.h"

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

namespace kavro {

class SharedProgramBlock;

class PlayoutNotifier : public QObject {
    Q_OBJECT
public:
    PlayoutNotifier(Clock& clock, SharedProgramBlock& block, QObject* parent = nullptr);
    ~PlayoutNotifier() override;

    // [Net] Key of the station's Kavro.INI (empty: plain texts).
    void setKey(const QByteArray& key);

    // "连接主播出机": listens on port 1056 of `listen` and sends "N2编辑机" to the Server (a name
    // or an address; a name is looked up without blocking). False, with both endpoints closed,
    // when the port cannot be opened. The window stores the Server in the settings file.
    bool btnConnectClick(const QString& server,
                         const QHostAddress& listen = QHostAddress(QHostAddress::AnyIPv4));
    bool isLinked() const { return m_linked; }

    // "更新节目": channel 1..8.
    void btnUpdateClick(int channel);
    // "更新所有节目".
    void btnUpdateAllClick();
    // At exit: "N3编辑机" to the Server when linked, then both endpoints close.
    void SendExitNotice();

    // The notice whose answer is awaited ("" when none).
    const QString& pendingNotice() const { return m_notice; }

signals:
    void helpText(const QString& text);
    void datagramText(const QString& text);
    // The playout program answered `notice` in the shared block.
    void acknowledged(const QString& notice);

private:
    void notify(const QString& notice);
    void checkAnswer();
    void readPending();
    void send(const QString& text);
    void close();
    QString now() const;

    Clock& m_clock;
    SharedProgramBlock& m_block;
    net::MessageSigner m_signer;
    QUdpSocket* m_socket;
    ClockTimer* m_ackTimer;
    QString m_server;
    QHostAddress m_serverAddress;
    QStringList m_waiting;  // texts to send once the Server's name is looked up
    int m_lookupId = -1;
    bool m_linked = false;
    QString m_notice;
};

}  // namespace kavro
