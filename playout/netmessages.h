#pragma once
// The datagram texts that the playout programs and the schedule editor exchange on ports 1055
// (Kavro) and 1056 (Corvane): the commands, the status message a main sends to its backups and
// editors, the optional signature that keeps strangers from ending or freezing a backup, and the
// checks on the shared program block's message length. Pure functions and values: no sockets,
// no clock, so that tests and benchmarks can use them as they are.
//
// Every text travels as GBK without a terminator; its first two characters are the command.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace kavro::net {

inline constexpr quint16 kKavroPort = 1055;
inline constexpr quint16 kEditorPort = 1056;
// A main answers every address that polls it; past this many the oldest are forgotten, so a
// flood of forged senders cannot grow the list (and the exit notices) without end.
inline constexpr int kPeerLimit = 64;
// What a block message (and a datagram we act on) may hold.
inline constexpr int kBlockMessageMax = 1024;

// Who sends: the payload of "N2", "N3" and "N1" texts.
inline const QString kEditorWord = QStringLiteral("编辑机");
inline const QString kBackupWord = QStringLiteral("备份机");
inline const QString kMainWord = QStringLiteral("播出机");

inline const QString kReloadAll = QStringLiteral("N1");
inline const QString kStatus = QStringLiteral("N2");
inline const QString kExit = QStringLiteral("N3");
inline const QString kReloadChannel = QStringLiteral("N4");
inline const QString kAcknowledged = QStringLiteral("收到");
// The answer to an N1 datagram, sent to port 1056.
inline const QString kReloadAnswer = QStringLiteral("N1 收到了");

inline const QString kStateStopped = QStringLiteral("停止");
inline const QString kStatePlaying = QStringLiteral("播放");
inline const QString kStatePaused = QStringLiteral("暂停");

struct Message {
    QString command;  // first two characters
    QString payload;  // the rest
};
Message SplitMessage(const QString& text);

// One channel's piece of the status message.
struct ChannelStatus {
    int index = -1;  // 0-based
    int row = 1;
    qint64 positionMs = 0;
    QString state;
    int resumeRow = 0;
    qint64 resumePositionMs = 0;
    bool operator==(const ChannelStatus&) const = default;
};

// "N2|" then "i;row;position;state;resumeRow;resumePosition|" per channel.
QString BuildStatusMessage(const QList<ChannelStatus>& channels);
// A status payload (the text after "N2") is whole when its last piece is closed by "|"; a
// datagram cut short ends inside a piece and must not be kept.
bool IsCompleteStatus(const QString& payload);
// The pieces in order, empty ones skipped. A channel index that is not a number reads as -1,
// a missing row as 1 and missing positions as 0.
QList<ChannelStatus> ParseStatusPieces(const QString& payload);

// "N4" + channel: the channel (characters 3 and 4, 1 when they are not a number).
int ReloadNoticeChannel(const QString& text);

// Whether a block message length may be taken.
inline bool IsValidBlockLength(qint64 length) {
    return length >= 1 && length <= kBlockMessageMax;
}

// Corvane's check of the block's answer to its own notice: the whole text, nothing more.
// notice is "N1" or "N4nn"; the answer is "N1收到" or "N4nn收到".
bool IsAnswerTo(const QString& notice, const QString& answer);

// The optional signature ([Net] Key). With a key every text goes out as
//   text + "\n#" + counter + " " + HMAC-SHA256(key, counter + "\n" + text) in hex
// and is taken only when the signature matches and the counter is above the last one taken from
// that address and port, so a recorded datagram sent again is refused. The counter starts at the
// sender's clock in microseconds, so a restarted sender still counts above what it sent before.
// Without a key the texts go out exactly as they are, and signed texts are not understood.
class MessageSigner {
public:
    MessageSigner() = default;
    MessageSigner(const QByteArray& key, qint64 firstCounter);

    bool enabled() const { return !m_key.isEmpty(); }
    QByteArray sign(const QByteArray& text);
    // The text without its signature, or nothing when it must be refused.
    std::optional<QByteArray> verify(const QByteArray& wire, const QHostAddress& from,
                                     quint16 port);

private:
    QByteArray mac(qint64 counter, const QByteArray& text) const;
    QByteArray m_key;
    qint64 m_counter = 0;
    QHash<QString, qint64> m_lastSeen;
};

}  // namespace kavro::net
