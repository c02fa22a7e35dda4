/*
 * Sends the schedule editor's reload notices to the playout program through the shared program
 * block and, once linked, as signed UDP datagrams, then polls the block each second for the
 * answer. btnConnectClick binds the socket and resolves the Server, and texts wait in m_waiting
 * until an address is known. notify records the awaited notice and starts the timer, and
 * checkAnswer stops it on the matching answer. close resets the link, the lookup and the queue.
 */
#include "playout/playoutnotifier.h"

#include "common/textcodec.h"
#include "common/timetext.h"
#include "playout/sharedblock.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace kavro {

PlayoutNotifier::PlayoutNotifier(Clock& clock, SharedProgramBlock& block, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_block(block),
      m_socket(new QUdpSocket(this)),
      m_ackTimer(new ClockTimer(clock, this)) {
    m_ackTimer->setInterval(1000);
    connect(m_ackTimer, &ClockTimer::timeout, this, &PlayoutNotifier::checkAnswer);
    connect(m_socket, &QUdpSocket::readyRead, this, &PlayoutNotifier::readPending);
}

// A pending lookup is aborted so its callback never runs on a destroyed object.
PlayoutNotifier::~PlayoutNotifier() {
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

void PlayoutNotifier::setKey(const QByteArray& key) {
    // The signer is rebuilt from the key and the clock's time in microseconds.
    m_signer = net::MessageSigner(key, m_clock.nowMs() * 1000);
}

QString PlayoutNotifier::now() const {
    return NowTimeText(m_clock);
}

void PlayoutNotifier::close() {
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_socket->close();
    m_linked = false;
    m_waiting.clear();
}

bool PlayoutNotifier::btnConnectClick(const QString& server, const QHostAddress& listen) {
    // Closing first lets the socket bind again and drops any lookup and queued texts of an earlier
    // link.
    close();
    m_server = server.trimmed();
    m_serverAddress = QHostAddress(m_server);
    if (m_server.isEmpty() || !m_socket->bind(listen, net::kEditorPort)) {
        emit helpText(QStringLiteral("连接失败:") + (m_server.isEmpty()
                                                         ? QStringLiteral("没有设置播出机地址")
                                                         : m_socket->errorString()));
        close();
        return false;
    }
    // Linked before the lookup ends, so send() queues texts rather than dropping them.
    m_linked = true;
    if (m_serverAddress.isNull()) {
        m_lookupId = QHostInfo::lookupHost(m_server, this, [this](const QHostInfo& info) {
            m_lookupId = -1;
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    m_serverAddress = a;
                    break;
                }
            if (m_serverAddress.isNull()) {
                emit helpText(QStringLiteral("找不到播出机:") + m_server + QLatin1Char(' ') +
                              info.errorString());
                close();
                return;
            }
            const QStringList waiting = std::exchange(m_waiting, {});
            for (const QString& t : waiting)
                send(t);
        });
    }
    send(net::kStatus + net::kEditorWord);
    emit helpText(QStringLiteral("已向发出连接请求,等待回应......"));
    return true;
}

void PlayoutNotifier::send(const QString& text) {
    if (!m_linked)
        return;
    if (m_serverAddress.isNull()) {
        m_waiting << text;
        return;
    }
    // Texts go out GBK-encoded and signed; a datagram written short or not at all is reported on
    // the help line.
    const QByteArray bytes = m_signer.sign(toGbk(text));
    if (m_socket->writeDatagram(bytes, m_serverAddress, net::kKavroPort) != bytes.size())
        emit helpText(QStringLiteral("发送失败:") + m_socket->errorString());
}

void PlayoutNotifier::btnUpdateClick(int channel) {
    // %2.2d pads to two digits, so channel 3 gives the suffix 03; channels outside 1..8 send
    // nothing.
    if (channel >= 1 && channel <= 8)
        notify(net::kReloadChannel + QString::asprintf("%2.2d", channel));
}

void PlayoutNotifier::btnUpdateAllClick() {
    notify(net::kReloadAll);
}

void PlayoutNotifier::notify(const QString& notice) {
    m_notice = notice;
    m_block.writeMessage(toGbk(notice));
    QString help = QStringLiteral("已向播出机发送更新通知") + notice;
    // Starting again restarts the one-second wait; a new notice replaces the one awaited.
    m_ackTimer->start();
    if (m_linked) {
        send(notice + net::kEditorWord);
        help = QStringLiteral("已向播出机发送更新通知,等待回应......");
    } else {
        help += QStringLiteral("[还没有连接成功播出机...]");
    }
    emit helpText(help);
}

void PlayoutNotifier::checkAnswer() {
    const qint32 length = m_block.messageLength();
    // An invalid length means there is no answer to read on this tick; the timer tries again a
    // second later.
    if (!net::IsValidBlockLength(length))
        return;
    const QString answer = fromGbk(m_block.messageText(length));
    // Only the answer to this very notice: "N405收到" does not answer "N403".
    if (!net::IsAnswerTo(m_notice, answer))
        return;
    // Writes an empty answer to the block, then stops polling and clears the awaited notice so a
    // later notice starts afresh.
    m_block.writeAnswer(QByteArray());
    m_ackTimer->stop();
    emit helpText((m_notice == net::kReloadAll
                       ? QStringLiteral("对方成功收到更新所有节目表的通知,")
                       : QStringLiteral("对方成功收到更新一个节目表的通知,")) +
                  now());
    emit acknowledged(std::exchange(m_notice, QString()));
}

void PlayoutNotifier::readPending() {
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (!d.isValid())
            continue;
        // Normalised to IPv4, so an IPv4-mapped IPv6 sender becomes a plain IPv4 address for
        // verifying and display.
        const QHostAddress from(d.senderAddress().toIPv4Address());
        const std::optional<QByteArray> plain =
            m_signer.verify(d.data(), from, static_cast<quint16>(d.senderPort()));
        if (!plain)
            continue;  // unsigned or forged under a key: nothing an editor acts on
        const QString text = fromGbk(*plain);
        const net::Message m = net::SplitMessage(text);
        // A reload command coming back is shown as the receipt of the notice, with its payload;
        // any other text is shown whole.
        if (m.command == net::kReloadAll || m.command == net::kReloadChannel)
            emit datagramText(from.toString() + QStringLiteral(": 成功收到通知,") + m.payload +
                              QLatin1Char(',') + now());
        else
            emit datagramText(QLatin1Char('[') + from.toString() + QStringLiteral("]发来信息:") +
                              text + QLatin1Char(',') + now());
    }
}

void PlayoutNotifier::SendExitNotice() {
    // Sent only when the address is known, since a queued text would be dropped by the close that
    // follows.
    if (m_linked && !m_serverAddress.isNull())
        send(net::kExit + net::kEditorWord);
    close();
}

}  // namespace kavro
