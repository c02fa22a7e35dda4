/*
 * Runs on each housekeeping pollSharedBlock tick. It checks the block's message flag, validates
 * the length and clears the flag, then decodes the GBK text and logs it. For a reload notice it
 * requests the reloads, writes the notice back with the acknowledgement into the block, and asks
 * the window to select a channel.
 */
#include "playout/blockpoll.h"

#include "common/textcodec.h"
#include "common/timetext.h"
#include "playout/netmessages.h"
#include "playout/playoutengine.h"
#include "playout/schedulereloads.h"

namespace kavro {

BlockPoll::BlockPoll(PlayoutEngine& engine, ScheduleReloads& reloads, QObject* parent)
    : QObject(parent), m_engine(engine), m_reloads(reloads) {
    connect(&engine.housekeeping(), &Housekeeping::pollSharedBlock, this, &BlockPoll::poll);
}

void BlockPoll::poll() {
    SharedProgramBlock& block = m_engine.sharedBlock();
    if (!block.isOpen() || block.byte(SharedProgramBlock::kMessageFlag) == 0)
        return;
    const qint32 length = block.messageLength();
    // An invalid length returns with the flag still set, so the same notice is checked again on
    // every tick.
    if (!net::IsValidBlockLength(length))
        return;
    // Cleared before reading: a notice written while this one is handled waits for the next tick.
    block.setByte(SharedProgramBlock::kMessageFlag, 0);
    const QString text = fromGbk(block.messageText(length));
    m_engine.LogOperation(QStringLiteral(" 收到更新指令:") + text);

    const QString received = QStringLiteral("收到更新节目表指令:") + NowTimeText(m_engine.clock());
    if (text == net::kReloadAll) {
        emit statusText(received);
        m_engine.LogOperation(QStringLiteral(" 开始重新加载节目表"));
        m_reloads.requestAll();
        block.writeAnswer(toGbk(net::kReloadAll + net::kAcknowledged));
        emit selectChannel(1);
    } else if (text.startsWith(net::kReloadChannel)) {
        const int n = net::ReloadNoticeChannel(text);
        // An out-of-range channel, like any unrecognised text, has already had its flag cleared
        // and its receipt logged, but gets no answer.
        if (n < 1 || n > kChannelCount)
            return;
        emit statusText(received);
        m_engine.LogOperation(QStringLiteral(" 开始重新加载单个节目表：频道") + QString::number(n));
        m_reloads.requestChannel(n);
        block.writeAnswer(toGbk(text + net::kAcknowledged));
        emit selectChannel(n);
    }
}

}  // namespace kavro
