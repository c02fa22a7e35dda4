/*
 * Builds and parses the playout's datagram texts, and signs or checks them. The command parsers
 * are pure string functions. A status text is built from channel pieces and read back piece by
 * piece, with defaults for missing fields. MessageSigner holds the only state: sign counts up its
 * own counter, and verify keeps the last counter accepted from each address and port so it can
 * refuse repeats.
 */
#include "playout/netmessages.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>

namespace kavro::net {

Message SplitMessage(const QString& text) {
    // A text shorter than two characters yields a short command and an empty payload.
    return Message{text.left(2), text.mid(2)};
}

QString BuildStatusMessage(const QList<ChannelStatus>& channels) {
    QString out = kStatus + QLatin1Char('|');
    // Channel 0 on row 3 at 1500 ms, playing, gives "N2|0;3;1500;播放;0;0|".
    for (const ChannelStatus& c : channels)
        out += QStringLiteral("%1;%2;%3;%4;%5;%6|")
                   .arg(c.index)
                   .arg(c.row)
                   .arg(c.positionMs)
                   .arg(c.state)
                   .arg(c.resumeRow)
                   .arg(c.resumePositionMs);
    return out;
}

bool IsCompleteStatus(const QString& payload) {
    return payload.startsWith(QLatin1Char('|')) && payload.endsWith(QLatin1Char('|'));
}

QList<ChannelStatus> ParseStatusPieces(const QString& payload) {
    QList<ChannelStatus> out;
    for (const QString& piece : payload.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList f = piece.split(QLatin1Char(';'));
        // A missing or non-numeric field reads as its default, so "0;3" gives row 3, position 0
        // and an empty state.
        auto number = [&f](int i, qint64 def) {
            bool ok = false;
            const qint64 v = f.value(i).trimmed().toLongLong(&ok);
            return ok ? v : def;
        };
        ChannelStatus c;
        c.index = static_cast<int>(number(0, -1));
        c.row = static_cast<int>(number(1, 1));
        c.positionMs = number(2, 0);
        c.state = f.value(3).trimmed();
        c.resumeRow = static_cast<int>(number(4, 0));
        c.resumePositionMs = number(5, 0);
        out << c;
    }
    return out;
}

int ReloadNoticeChannel(const QString& text) {
    bool ok = false;
    // "N407" gives 7; "N4" or "N4x1" gives 1.
    const int n = text.mid(2, 2).toInt(&ok);
    return ok ? n : 1;
}

bool IsAnswerTo(const QString& notice, const QString& answer) {
    // An empty notice matches nothing, so a bare "收到" is never taken as an answer.
    return !notice.isEmpty() && answer == notice + kAcknowledged;
}

MessageSigner::MessageSigner(const QByteArray& key, qint64 firstCounter)
    : m_key(key), m_counter(firstCounter) {}

QByteArray MessageSigner::mac(qint64 counter, const QByteArray& text) const {
    return QMessageAuthenticationCode::hash(QByteArray::number(counter) + '\n' + text, m_key,
                                            QCryptographicHash::Sha256)
        .toHex();
}

QByteArray MessageSigner::sign(const QByteArray& text) {
    if (!enabled())
        return text;
    // The counter is pre-incremented, so the first signed text carries firstCounter + 1 and each
    // later text a higher number.
    const qint64 counter = ++m_counter;
    return text + "\n#" + QByteArray::number(counter) + ' ' + mac(counter, text);
}

std::optional<QByteArray> MessageSigner::verify(const QByteArray& wire, const QHostAddress& from,
                                                quint16 port) {
    if (!enabled())
        return wire;
    // The last "\n#" is taken, so a text that itself holds "\n#" still splits at its signature.
    const qsizetype mark = wire.lastIndexOf("\n#");
    if (mark < 0)
        return std::nullopt;
    const QByteArray text = wire.left(mark);
    const QList<QByteArray> tail = wire.mid(mark + 2).split(' ');
    if (tail.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 counter = tail[0].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The MAC covers the claimed counter, so changing the counter breaks the match.
    const QByteArray expected = mac(counter, text);
    // Compared in full whatever the first difference, so the time taken tells nothing.
    if (tail[1].size() != expected.size())
        return std::nullopt;
    char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff = static_cast<char>(diff | (tail[1][i] ^ expected[i]));
    if (diff != 0)
        return std::nullopt;
    const QString who = from.toString() + QLatin1Char(' ') + QString::number(port);
    // This is checked only after the signature holds, so forged datagrams cannot move a sender's
    // counter; the first signed text from an address and port is taken at any counter.
    if (m_lastSeen.contains(who) && counter <= m_lastSeen.value(who))
        return std::nullopt;
    m_lastSeen.insert(who, counter);
    return text;
}

}  // namespace kavro::net
