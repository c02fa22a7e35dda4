#pragma once
// A playout engine on a stepped clock over a fixture station, for the history, log and
// housekeeping tests: start it at a given moment, read the files it wrote.

#include "common/textcodec.h"
#include "playout/kavroruntime.h"
#include "playout/playoutengine.h"
#include "playout/stationfixture.h"

#include <QFile>

#include <memory>

namespace kavro::test {

inline QString ReadGbk(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
}

struct EngineStation {
    StationFixture st;
    std::unique_ptr<SteppedClock> clock;
    TAudioDeviceList outputs = VirtualStationDevices(3, QString());
    std::unique_ptr<PlayoutEngine> engine;

    EngineStation() { st.setDevices({"(01)虚拟声卡1", "(02)虚拟声卡2"}); }

    // Creates the engine at `start` and runs its start-up; false when it did not start.
    bool start(const QDateTime& start) {
        clock = std::make_unique<SteppedClock>(start);
        engine =
            std::make_unique<PlayoutEngine>(*clock, outputs, PlayoutPaths{st.path(), st.path()});
        return engine->Startup() == StartupResult::Started;
    }
    // Jumps the clock (no timers fire), as an operator setting the system time would.
    void jump(const QDateTime& t) { clock->setTime(t); }
    void advanceSeconds(double s) { clock->advance(static_cast<qint64>(s * 1000)); }
};

}  // namespace kavro::test
