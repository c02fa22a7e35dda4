/*
 * Carries the signed UDP messages between a main playout computer, its backups and editors, with
 * text encoded as GBK and dispatched by command in handle. A main answers status requests with
 * each usable channel's row, state and position, and remembers which requesters are backups. A
 * backup polls its configured main through BackupWatch on the poll timer and follows the answers
 * while on standby. On TakeOver it starts each channel from the last kept status. Start runs at
 * the engine's StartUdpListener step and SendExitNotices at aboutToShutDown; nothing is sent while
 * the socket is closed.
 */
#include "playout/kavronetwork.h"

#include "common/fileerror.h"
#include "common/textcodec.h"
#include "common/timetext.h"
#include "playout/channelplayout.h"
#include "playout/playoutengine.h"
#include "playout/schedulereloads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstdio>

namespace kavro {

// Backup is on when either the option or [Net] Backup says so, and an option address wins over
// [Net] ListenAddress. Text that is no IP address leaves c.listen null and sets c.error. Server
// falls back from [Net] to [Start].
NetConfig ReadNetConfig(const KavroSettings& settings, const KavroOptions& options) {
    NetConfig c;
    const QString net = QStringLiteral("Net");
    c.backup = options.backup || settings.readBool(net, QStringLiteral("Backup"), false);
    const QString listen =
        !options.listen.isEmpty()
            ? options.listen
            : settings.readString(net, QStringLiteral("ListenAddress")).trimmed();
    if (!listen.isEmpty()) {
        c.listen = QHostAddress(listen);
        if (c.listen.isNull())
            c.error = QStringLiteral("监听地址无效 (not an IP address to listen on): ") + listen;
    }
    c.server = settings.readString(net, QStringLiteral("Server")).trimmed();
    if (c.server.isEmpty())
        c.server = settings.readString(QStringLiteral("Start"), QStringLiteral("Server")).trimmed();
    c.key = settings.readString(net, QStringLiteral("Key")).toUtf8();
    return c;
}

KavroNetwork::KavroNetwork(PlayoutEngine& engine, ScheduleReloads& reloads, const NetConfig& config,
                           QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_reloads(reloads),
      m_config(config),
      m_signer(config.key, engine.clock().nowMs() * 1000),
      m_socket(new QUdpSocket(this)),
      m_pollTimer(new ClockTimer(engine.clock(), this)) {
    m_pollTimer->setInterval(static_cast<int>(BackupWatch::kPollMs));
    connect(m_pollTimer, &ClockTimer::timeout, this, &KavroNetwork::onPollTick);
    connect(m_socket, &QUdpSocket::readyRead, this, &KavroNetwork::readPending);
    // The socket binds only at the engine's StartUdpListener start-up step, not here.
    connect(&engine, &PlayoutEngine::startupStep, this, [this](StartupStep step) {
        if (step == StartupStep::StartUdpListener)
            Start();
    });
    connect(&engine, &PlayoutEngine::aboutToShutDown, this, &KavroNetwork::SendExitNotices);
    setStandby();
}

KavroNetwork::~KavroNetwork() {
    // The lookup callback captures this, so a pending lookup is cancelled before the object goes.
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

void KavroNetwork::log(const QString& m) {
    m_engine.LogOperation(m);
}

QString KavroNetwork::now() const {
    return NowTimeText(m_engine.clock());
}

void KavroNetwork::setStandby() {
    // A main never waits; a backup starts nothing by itself until it has taken over.
    m_engine.playout().scheduler().standby = m_config.backup && m_watch.standby();
}

bool KavroNetwork::Start() {
    // On a failed bind m_open stays false, so send, btnConnectClick and SendExitNotices do nothing
    // afterwards; the reason goes to the operation log and stderr.
    if (!m_socket->bind(m_config.listen, net::kKavroPort)) {
        const QString m = QStringLiteral("网络端口%1无法打开:").arg(net::kKavroPort) +
                          m_config.listen.toString() + QStringLiteral(" ") +
                          m_socket->errorString();
        log(m);
        std::fprintf(stderr, "Kavro: %s\n", m.toLocal8Bit().constData());
        return false;
    }
    m_open = true;
    // Resolved on a main as well, since SendExitNotices gives the Server address the main's
    // notice.
    lookUpServer();
    // Only a backup polls; with no Server set it waits until btnConnectClick names one.
    if (m_config.backup) {
        m_pollTimer->start();
        if (!m_config.server.isEmpty())
            btnConnectClick(m_config.server);
        else
            log(QStringLiteral("备份播出机没有设置主播出机地址,等待连接"));
    }
    return true;
}

void KavroNetwork::lookUpServer() {
    // Any earlier lookup is cancelled and the address cleared, so until a new one resolves, send
    // refuses the Server as a destination.
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_serverAddress = QHostAddress();
    if (m_config.server.isEmpty())
        return;
    // A literal IP address is used at once; other text is looked up by name, taking the first IPv4
    // address returned and logging when there is none.
    const QHostAddress literal(m_config.server);
    if (!literal.isNull()) {
        m_serverAddress = literal;
        return;
    }
    m_lookupId = QHostInfo::lookupHost(m_config.server, this, [this](const QHostInfo& info) {
        m_lookupId = -1;
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                m_serverAddress = a;
                return;
            }
        log(QStringLiteral("找不到主机:") + m_config.server + QStringLiteral(" ") +
            info.errorString());
    });
}

void KavroNetwork::btnConnectClick(const QString& server) {
    // Ignored on a main and before Start has bound the socket.
    if (!m_config.backup || !m_open)
        return;
    // A changed Server is stored in [Start] Server, where a write failure is only logged, and
    // resolved again; an unchanged one keeps its address.
    if (server.trimmed() != m_config.server) {
        m_config.server = server.trimmed();
        try {
            m_engine.settings().writeString(QStringLiteral("Start"), QStringLiteral("Server"),
                                            m_config.server);
        } catch (const FileError& e) {
            log(e.message());
        }
        lookUpServer();
    }
    // Clearing m_following makes the next kept status log the connection again, and the direct
    // onPollTick asks the main without waiting for the timer.
    m_watch.link();
    m_following = false;
    setStandby();
    log(QStringLiteral("连接主播出机:") + m_config.server);
    emit linkChanged(true);
    onPollTick();
}

void KavroNetwork::btnDisconnectClick() {
    if (!m_open)
        return;
    // A backup tells only its main that it leaves, marked with the backup word, then unlinks; a
    // main sends the plain notice to every peer it has heard from.
    if (m_config.backup) {
        send(net::kExit + net::kBackupWord, m_serverAddress, net::kKavroPort);
        m_watch.unlink();
        setStandby();
    } else {
        for (const QHostAddress& a : std::as_const(m_peers))
            send(net::kExit, a, net::kKavroPort);
    }
    emit linkChanged(false);
}

void KavroNetwork::SendExitNotices() {
    // Runs once: m_exited blocks a second call, and afterwards the socket is closed and m_open
    // false, so every later send fails.
    if (!m_open || m_exited)
        return;
    m_exited = true;
    // The Server's name may still be in lookup: wait for it a little, never long.
    if (m_serverAddress.isNull() && m_lookupId >= 0) {
        QElapsedTimer t;
        t.start();
        // Processing events lets the lookup callback fill m_serverAddress; the wait ends when it
        // does, when the lookup ends without one, or after kExitWaitMs.
        while (m_serverAddress.isNull() && m_lookupId >= 0 && t.elapsed() < kExitWaitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    if (m_config.backup) {
        // An unlinked backup has no main to tell.
        if (m_watch.state() != BackupWatch::State::Unlinked)
            send(net::kExit + net::kBackupWord, m_serverAddress, net::kKavroPort);
    } else {
        // Every backup that follows this main hears that the main ends in order, whether or not
        // this computer's Server names it. A backup gets only that notice: the plain one would
        // unlink it first, and with the main's notice lost it would then stay silent.
        QList<QHostAddress> backups = m_backupPeers;
        if (!m_serverAddress.isNull() && !backups.contains(m_serverAddress))
            backups << m_serverAddress;
        for (const QHostAddress& a : std::as_const(backups))
            send(net::kExit + net::kMainWord, a, net::kKavroPort);
        for (const QHostAddress& a : std::as_const(m_peers))
            if (!backups.contains(a))
                send(net::kExit, a, net::kKavroPort);
    }
    m_pollTimer->stop();
    m_socket->close();
    m_open = false;
}

bool KavroNetwork::send(const QString& text, const QHostAddress& to, quint16 port) {
    // A closed socket or a null address, such as a Server not yet resolved, sends nothing and
    // reports failure.
    if (!m_open || to.isNull())
        return false;
    const QByteArray bytes = m_signer.sign(toGbk(text));
    // Counts as sent only when the whole signed datagram was written.
    return m_socket->writeDatagram(bytes, to, port) == bytes.size();
}

void KavroNetwork::addPeer(const QHostAddress& a) {
    // Each address is held once and at most kPeerLimit of them, dropping the oldest; peersChanged
    // is emitted only when one is added.
    if (m_peers.contains(a))
        return;
    if (m_peers.size() >= net::kPeerLimit)
        m_peers.removeFirst();
    m_peers.append(a);
    emit peersChanged();
}

void KavroNetwork::readPending() {
    while (m_socket->hasPendingDatagrams()) {
        // The whole datagram, however long: an eight-channel status passes 256 bytes.
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (d.isValid())
            handle(d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
    }
}

void KavroNetwork::handle(const QByteArray& bytes, const QHostAddress& fromRaw, quint16 port) {
    // Senders are kept as IPv4 addresses, so an IPv4-mapped sender compares equal to the resolved
    // Server and to stored peers.
    const QHostAddress from(fromRaw.toIPv4Address());
    const std::optional<QByteArray> plain = m_signer.verify(bytes, from, port);
    if (!plain) {
        // Once per sender: a flood of forgeries must not flood the operation log.
        if (!m_refused.contains(from) && m_refused.size() < net::kPeerLimit) {
            m_refused.insert(from);
            log(QStringLiteral("拒绝未通过验证的网络信息,来自[") + from.toString() +
                QStringLiteral("]"));
        }
        return;
    }
    const net::Message m = net::SplitMessage(fromGbk(*plain));
    const QString address = from.toString();
    const bool fromServer = !m_serverAddress.isNull() && from == m_serverAddress;
    // Every verified sender becomes a peer, even one whose exit notice removes it again just
    // below.
    addPeer(from);

    if (m.command == net::kExit) {
        emit statusText(QStringLiteral("收到机器退出通知，来自[") + address + m.payload +
                        QStringLiteral("]，") + now());
        m_peers.removeAll(from);
        m_backupPeers.removeAll(from);
        emit peersChanged();
        if (!m_config.backup)
            return;
        // Only the Server's notices move a backup.
        if (!fromServer) {
            if (m.payload == net::kMainWord)
                log(QStringLiteral("忽略退出通知:[") + address +
                    QStringLiteral("]不是主播出机的地址"));
            return;
        }
        // The main word means the main ended in order and the backup ends with it. A plain notice
        // unlinks a backup still on standby, while one that has taken over keeps playing.
        if (m.payload == net::kMainWord) {
            log(QStringLiteral("主播出机正常退出,备份播出机随之退出"));
            emit endRequested();
        } else if (m_watch.state() == BackupWatch::State::Standby) {
            m_watch.unlink();
            setStandby();
            emit linkChanged(false);
        }
    } else if (m.command == net::kReloadAll) {
        send(net::kReloadAnswer, from, net::kEditorPort);
        emit statusText(QStringLiteral("收到更新节目表指令，来自[") + address +
                        QStringLiteral("]，") + now());
        m_reloads.requestAll();
        emit selectChannel(1);
    } else if (m.command == net::kStatus && m_config.backup) {
        if (!m.payload.startsWith(QLatin1Char('|')))
            return;  // another computer's request; only a main answers them
        // Answers from anyone but the Server, and incomplete ones, never reach the watch.
        if (!fromServer) {
            log(QStringLiteral("忽略状态信号:[") + address + QStringLiteral("]不是主播出机的地址"));
            return;
        }
        if (!net::IsCompleteStatus(m.payload)) {
            log(QStringLiteral("忽略不完整的状态信号:") + m.payload);
            return;
        }
        switch (m_watch.onStatus(m.payload, m_engine.clock().monotonicMs())) {
            case BackupWatch::StatusResult::Kept:
                // Only the first kept status after a link logs the connection; each kept one is
                // shown and counts as an answered poll.
                if (!m_following) {
                    m_following = true;
                    log(QStringLiteral("已连接主播出机[") + address + QStringLiteral("],备份待命"));
                }
                emit statusText(QStringLiteral("收到[") + address + QStringLiteral("]状态信号:") +
                                m.payload);
                emit pollAnswered();
                break;
            // The main answers again after this backup took over; nothing is stopped, and the
            // operator has to act.
            case BackupWatch::StatusResult::MainBack: {
                const QString alarm = QStringLiteral("警告:主播出机[") + address +
                                      QStringLiteral("]恢复响应,备份播出机继续播出,请人工处理!") +
                                      now();
                log(alarm);
                emit statusText(alarm);
                break;
            }
            case BackupWatch::StatusResult::Ignored:
                break;
        }
    } else if (m.command == net::kStatus) {
        // On a main, a payload beginning with '|' is a status answer, not a request, and is not
        // taken.
        if (m.payload.startsWith(QLatin1Char('|')))
            return;
        // A request with the backup word marks the sender as a backup, which gets the answer on
        // the Kavro port and the main word at exit; other requesters get it on the editor port.
        const bool backup = m.payload == net::kBackupWord;
        if (backup && !m_backupPeers.contains(from)) {
            if (m_backupPeers.size() >= net::kPeerLimit)
                m_backupPeers.removeFirst();
            m_backupPeers << from;
        }
        if (!send(BuildStatusMessage(), from, backup ? net::kKavroPort : net::kEditorPort))
            log(QStringLiteral("状态信号发送失败:[") + address + QStringLiteral("] ") +
                m_socket->errorString());
        emit pollAnswered();
    }
}

void KavroNetwork::onPollTick() {
    switch (m_watch.tick(m_engine.clock().monotonicMs())) {
        case BackupWatch::Action::None:
            break;
        case BackupWatch::Action::Poll:
            // A failed poll is only a lost poll: the backup stays on standby until the main has
            // been silent for the whole takeover time.
            if (!m_serverAddress.isNull() &&
                !send(net::kStatus + net::kBackupWord, m_serverAddress, net::kKavroPort))
                log(QStringLiteral("向主播出机发送状态请求失败:") + m_socket->errorString());
            break;
        case BackupWatch::Action::TakeOver:
            takeOver();
            break;
    }
}

void KavroNetwork::takeOver() {
    // Re-reads the watch after its TakeOver action, so the scheduler's standby follows the new
    // state before any channel starts.
    setStandby();
    // Time since the last kept status, added to playing positions: a channel kept at 30000 ms and
    // taken over 8000 ms later resumes at 38000 ms, while a paused one stays at 30000 ms.
    const qint64 elapsed = m_engine.clock().monotonicMs() - m_watch.keptAtMs();
    log(QStringLiteral("启动备份播放!"));
    emit statusText(QStringLiteral("启动备份播放!") + now());
    ApplyKeptStatus(m_watch.keptStatus(), elapsed);
}

QString KavroNetwork::BuildStatusMessage() const {
    QList<net::ChannelStatus> list;
    // Unusable channels are left out; the others report a zero-based index, the current row,
    // stopped with position 0 unless the programme player plays or pauses, and any saved
    // programme's row and position.
    for (int n = 1; n <= kChannelCount; ++n) {
        const TChannel& c = m_engine.channel(n);
        if (!c.usable)
            continue;
        net::ChannelStatus s;
        s.index = n - 1;
        s.row = c.play.currentRow;
        s.state = net::kStateStopped;
        s.positionMs = 0;
        if (TcbDSMixerChannel* p = c.players[kProgrammePlayer]) {
            const TChannelState st = p->State();
            if (st != csStopped) {
                s.state = st == csPaused ? net::kStatePaused : net::kStatePlaying;
                s.positionMs = p->Position();
            }
        }
        if (c.play.savedProgramme.saved) {
            s.resumeRow = c.play.savedProgramme.row;
            s.resumePositionMs = c.play.savedProgramme.position;
        }
        list << s;
    }
    return net::BuildStatusMessage(list);
}

void KavroNetwork::ApplyKeptStatus(const QString& payload, qint64 elapsedMs) {
    EntryPlayer& entries = m_engine.playout().entries();
    for (const net::ChannelStatus& s : net::ParseStatusPieces(payload)) {
        if (s.index < 0 || s.index >= kChannelCount)
            break;  // what follows a broken piece cannot be trusted either
        const int n = s.index + 1;
        TChannel& c = m_engine.channel(n);
        SavedProgramme& saved = c.play.savedProgramme;
        // Cleared on every listed channel, then filled only for a resume row inside this
        // computer's schedule (1 to rowCount() - 1), with type, file and volume read from this
        // schedule, not the main's.
        saved = SavedProgramme{};
        if (s.resumeRow > 0 && s.resumeRow < c.schedule.rowCount()) {
            saved.saved = true;
            saved.row = s.resumeRow;
            saved.type = c.schedule.cell(kColType, s.resumeRow).trimmed();
            saved.file = entries.EntryFilePath(n, s.resumeRow);
            saved.position = static_cast<int>(s.resumePositionMs);
            saved.volume = EntryPlayer::EntryVolume(c.schedule.cell(kColVolume, s.resumeRow));
        }
        if (s.state == net::kStateStopped)
            continue;
        if (!c.usable) {
            log(ChannelText(n) + QStringLiteral("不可用,无法接替播出"));
            continue;
        }
        const qint64 position = s.positionMs + (s.state == net::kStatePlaying ? elapsedMs : 0);
        // A playing or paused channel without a row above 0 starts filler music instead of an
        // entry.
        if (s.row < 1) {
            entries.StartFillerMusic(n);
            continue;
        }
        log(ChannelText(n) + QStringLiteral("接替播出:第") + QString::number(s.row) +
            QStringLiteral("条,位置") + QString::number(position) + QStringLiteral("毫秒"));
        // A paused channel is started at its position and then paused; a failed pause is logged
        // with its prefix through TryPlayerOperation.
        if (entries.StartEntry(n, s.row, static_cast<int>(position)) &&
            s.state == net::kStatePaused) {
            TcbDSMixerChannel* p = c.players[kProgrammePlayer];
            TryPlayerOperation(
                n, QStringLiteral("暂停失败:"), [this](const QString& m) { log(m); },
                [p] { p->Pause(); });
        }
    }
}

}  // namespace kavro
