#pragma once
// The backup playout computer's watch over its main: it polls the main every 250 ms, keeps the
// last status the main sent, and decides when to take over. One lost datagram must not put a
// second computer on air, so the takeover waits until no status has come for two seconds (eight
// polls); the main is still taken over within about two seconds of falling silent. Once on air
// the backup never steps back by itself: it goes on polling, and a main that answers again is an
// alarm for the operator, who decides which computer stays on air.
//
// Pure logic on times given by the caller (clock milliseconds on a base that never jumps), so a
// test or a benchmark can run days of it on a simulated clock.

#include <QString>
#include <QtGlobal>

namespace kavro {

class BackupWatch {
public:
    static constexpr qint64 kPollMs = 250;
    static constexpr qint64 kSilenceMs = 2000;

    enum class State {
        Unlinked,  // not following a main: plays nothing by itself until linked or restarted
        Standby,   // follows a live main
        OnAir,     // took over
    };
    enum class Action { None, Poll, TakeOver };
    enum class StatusResult {
        Kept,      // followed
        MainBack,  // the main answers again after a takeover: raise the alarm
        Ignored,   // on air, the main had already been reported back
    };

    State state() const { return m_state; }
    // Scheduled starts and the daily auto-start wait while this is true.
    bool standby() const { return m_state != State::OnAir; }
    bool linked() const { return m_state != State::Unlinked; }

    // "连接主播出机": follow the main from now on (a backup on air stays on air).
    void link();
    // "断开与播出机连接" or the main's plain exit notice: stop following; standby without a link.
    void unlink();

    // A whole status message arrived (payload: the text after "N2").
    StatusResult onStatus(const QString& payload, qint64 nowMs);
    // Called every kPollMs: whether to send a poll or to take over now. A takeover is asked for
    // once; the state is OnAir from then on.
    Action tick(qint64 nowMs);

    const QString& keptStatus() const { return m_kept; }
    // Clock time the kept status arrived.
    qint64 keptAtMs() const { return m_keptAt; }
    // Polls sent since the last status.
    int missCounter() const { return m_misses; }

private:
    State m_state = State::Unlinked;
    QString m_kept;
    qint64 m_keptAt = 0;
    qint64 m_lastStatusAt = 0;
    int m_misses = 0;
    bool m_mainBackReported = false;
};

}  // namespace kavro
