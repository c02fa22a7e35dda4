#pragma once
// The playout program on the network: the UDP endpoint on port 1055 (of the listen address,
// every IPv4 address by default), the peers that have written to it, the answers a main gives
// (status to backups and editors, reload acknowledgements), the backup's watch over its main
// with the takeover, and the exit notices.
//
// A backup accepts the main's status and its exit notice only from the Server's address (the
// name is looked up without blocking the event loop); the optional key signs every text. The
// one socket both sends and receives, so what this program sends comes from its listen address
// and port 1055, which is what a peer checks against its Server setting.
//
// Main thread only; datagrams arrive on the event loop, the poll runs on a ClockTimer of the
// engine's clock.

#include "playout/backupwatch.h"
#include "playout/kavrooptions.h"
#include "playout/netmessages.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>

class QUdpSocket;

namespace kavro {

class ClockTimer;
class KavroSettings;
class PlayoutEngine;
class ScheduleReloads;

struct NetConfig {
    bool backup = false;                         // --backup, [Net] Backup
    QHostAddress listen{QHostAddress::AnyIPv4};  // --listen, [Net] ListenAddress
    QString server;                              // [Net] Server, else [Start] Server
    QByteArray key;                              // [Net] Key (empty: plain texts)
    QString error;                               // not empty: the settings cannot be used
};
NetConfig ReadNetConfig(const KavroSettings& settings, const KavroOptions& options);

class KavroNetwork : public QObject {
    Q_OBJECT
public:
    // The exit notices wait at most this long for the Server's address.
    static constexpr int kExitWaitMs = 200;

    KavroNetwork(PlayoutEngine& engine, ScheduleReloads& reloads, const NetConfig& config,
                 QObject* parent = nullptr);
    ~KavroNetwork() override;

    bool isBackup() const { return m_config.backup; }
    const BackupWatch& watch() const { return m_watch; }
    const QList<QHostAddress>& peers() const { return m_peers; }
    QString server() const { return m_config.server; }
    QHostAddress serverAddress() const { return m_serverAddress; }

    // Start-up: opens port 1055; a backup with a Server links at once.
    bool Start();
    // "连接主播出机" (backup only): follow the main named by `server`.
    void btnConnectClick(const QString& server);
    // "断开与播出机连接" / "断开所有计算机连接".
    void btnDisconnectClick();
    // Exit: the notices of the role, then the endpoint closes.
    void SendExitNotices();

    // The main's status: one piece per channel in use.
    QString BuildStatusMessage() const;
    // Starts the channels as the kept status says, positions moved on by elapsedMs.
    void ApplyKeptStatus(const QString& payload, qint64 elapsedMs);

signals:
    // The status panel text.
    void statusText(const QString& text);
    void peersChanged();
    void linkChanged(bool linked);
    void selectChannel(int channel);
    // The main's orderly exit notice reached this backup.
    void endRequested();
    // A main answered a poll (the window toggles its computer-name label).
    void pollAnswered();

private:
    void readPending();
    void handle(const QByteArray& bytes, const QHostAddress& from, quint16 port);
    bool send(const QString& text, const QHostAddress& to, quint16 port);
    void onPollTick();
    void takeOver();
    void lookUpServer();
    void addPeer(const QHostAddress& a);
    void setStandby();
    void log(const QString& m);
    QString now() const;

    PlayoutEngine& m_engine;
    ScheduleReloads& m_reloads;
    NetConfig m_config;
    net::MessageSigner m_signer;
    QUdpSocket* m_socket;
    ClockTimer* m_pollTimer;
    BackupWatch m_watch;
    QList<QHostAddress> m_peers;
    QList<QHostAddress> m_backupPeers;
    QSet<QHostAddress> m_refused;  // senders whose refused datagrams have been logged
    QHostAddress m_serverAddress;
    int m_lookupId = -1;
    bool m_open = false;
    bool m_following = false;  // a status has come since the link
    bool m_exited = false;
};

}  // namespace kavro
