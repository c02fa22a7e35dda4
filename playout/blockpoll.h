#pragma once
// Takes the update notices that Corvane and Fernlow leave in the shared program block, once a
// second on the housekeeping tick: "N1" reloads every schedule, "N4" + channel one channel's;
// each is answered in the block ("N1收到", "N4nn收到") for the program that wrote it. A length
// outside 1..1024 is not taken (the flag stays), so a stray or hostile length never reads past
// the message area.
//
// Main thread only.

#include <QObject>
#include <QString>

namespace kavro {

class PlayoutEngine;
class ScheduleReloads;

class BlockPoll : public QObject {
    Q_OBJECT
public:
    BlockPoll(PlayoutEngine& engine, ScheduleReloads& reloads, QObject* parent = nullptr);

    void poll();

signals:
    // The status panel text.
    void statusText(const QString& text);
    // The window selects this channel's row in the device table.
    void selectChannel(int channel);

private:
    PlayoutEngine& m_engine;
    ScheduleReloads& m_reloads;
};

}  // namespace kavro
