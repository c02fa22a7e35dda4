#pragma once
// A whole playout station under a stepped clock for the scenario tests: a station folder with
// Kavro.INI and schedules, the real engine on virtual devices (device n records channel n's air
// to aircheck/device-NN.wav, or discards it), tone files of distinct frequencies, the play
// history as the hooks receive it, and readings of the air-check: which tone is heard when.

#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/timetext.h"
#include "playout/channelplayout.h"
#include "playout/kavroruntime.h"
#include "playout/playoutengine.h"
#include "playout/stationfixture.h"

#include <QCoreApplication>
#include <QDir>

#include <functional>
#include <memory>

namespace kavro::test {

// Counts the events the main thread delivers, so that a wait for queued events can tell when
// there are none left.
class DeliveredEvents : public QObject {
public:
    quint64 count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
};

struct HistoryRecord {
    QDateTime at;
    int channel = 0;  // 1..8
    QString item;     // file name without folder
    QString action;
};

// "action item" of each record, for comparing a run's records as a list.
inline QStringList actions(const QList<HistoryRecord>& records) {
    QStringList out;
    for (const auto& r : records)
        out << r.action + QLatin1Char(' ') + r.item;
    return out;
}
inline QString timeOf(const HistoryRecord& r) {
    return r.at.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// One schedule row as a test writes it.
struct Entry {
    Entry(QString type_, QString file_, QString start_ = {},
          QString length_ = QStringLiteral("00:00:10"), QString filler_ = {},
          QString estStart_ = {}, QString volume_ = QStringLiteral("5000"))
        : type(type_),
          file(file_),
          start(start_),
          length(length_),
          filler(filler_),
          estStart(estStart_),
          volume(volume_) {}
    QString type;
    QString file;      // relative to the station folder, e.g. "音乐/a.wav"
    QString start;     // column 3 (timed types)
    QString length;    // column 4
    QString filler;    // column 13
    QString estStart;  // column 8 (the start time when empty)
    QString volume;    // column 6
    QString remark;    // column 9
};

class Scenario {
public:
    // Eight virtual devices that record (wav) or discard; channel n plays on device n, channel 8
    // on device 0 (there is no device 8).
    explicit Scenario(const QDateTime& start, bool record = true) : clock(start) {
        QStringList texts;
        QDir(st.path()).mkpath(QStringLiteral("aircheck"));
        QDir(st.path()).mkpath(QStringLiteral("音乐"));
        QDir(st.path()).mkpath(QStringLiteral("报时文件"));
        for (int i = 0; i < 8; ++i)
            texts << (record ? QStringLiteral("wav:") + airCheckPath(i == 0 ? 8 : i)
                             : QStringLiteral("null"));
        devices = TAudioDeviceList::VirtualOnly(texts);
        // Quiet defaults that the tests turn on where they test them.
        set("SHUTDOWN", "spFadeOut", "0");
        set("SHUTDOWN", "spFadeIn", "0");
        set("SHUTDOWN", "chkRcdToFile", "YES");
        set("START", "chkPlayFree", "NO");
        QCoreApplication::instance()->installEventFilter(&delivered);
        clock.setSettle([this] { settle(); });
    }
    ~Scenario() {
        if (engine)
            engine->Shutdown();
        clock.setSettle({});
    }

    void set(const char* section, const char* key, const QString& value) {
        st.set(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }

    QString airCheckPath(int channel) const {
        return st.file(QString::asprintf("aircheck/device-%02d.wav", channel % 8));
    }

    // A tone file in the station's folder 音乐; returns its stored (relative) path.
    QString tone(const QString& name, double hz, double seconds) {
        const QString rel = QStringLiteral("音乐/") + name;
        const QString err = makeTone(st.file(rel), hz, seconds, 0.5);
        if (!err.isEmpty())
            qFatal("tone %s: %s", qPrintable(name), qPrintable(err));
        return rel;
    }

    // The default schedule of channel n.
    void schedule(int n, const QList<Entry>& rows) {
        GridTable g(14, int(rows.size()) + 1);
        for (int r = 1; r <= rows.size(); ++r) {
            const Entry& e = rows[r - 1];
            g.setCell(0, r, QStringLiteral("%1").arg(r, 4));
            g.setCell(kColType, r, e.type);
            g.setCell(kColFile, r, e.file);
            g.setCell(kColStartTime, r, e.start);
            g.setCell(kColLength, r, e.length);
            g.setCell(kColMode, r, QStringLiteral("立体声"));
            g.setCell(kColVolume, r, e.volume);
            g.setCell(kColEstStart, r, e.estStart.isEmpty() ? e.start : e.estStart);
            g.setCell(kColFiller, r, e.filler);
            g.setCell(kColRemark, r, e.remark);
        }
        const QString p = st.file(QString::asprintf("Data/节目表.W%02d", n));
        SaveGridToIni(p, QStringLiteral("节目内容"), g);
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("审核人员"),
                       QStringLiteral("审核员"));
    }

    // Channels 1..count on devices 1..count.
    void bind(int count) {
        QStringList cells;
        for (int n = 1; n <= count; ++n)
            cells << QString::asprintf("(%02d)", n % 8);
        st.setDevices(cells);
    }

    bool start() {
        engine =
            std::make_unique<PlayoutEngine>(clock, devices, PlayoutPaths{st.path(), st.path()});
        // A flush per record is the station's protection against power cuts, not what these
        // tests look at.
        engine->history().setSyncToDisk(false);
        engine->playout().asRun().setSyncToDisk(false);
        if (beforeStartup)
            beforeStartup(*engine);
        // The records still go to the station's history file; the test keeps its own copy with
        // the milliseconds.
        auto real = engine->playout().hooks().recordHistory;
        engine->playout().hooks().recordHistory = [this, real](int ci, const QString& item,
                                                               const QString& action) {
            history << HistoryRecord{clock.now(), ci + 1, QFileInfo(item).fileName(), action};
            if (real)
                real(ci, item, action);
        };
        if (keepLog)
            QObject::connect(&engine->log(), &OperationLog::lineAdded,
                             [this](const QString& line) { logLines << line; });
        startMs = clock.nowMs();
        const bool started = engine->Startup() == StartupResult::Started;
        settle();
        return started;
    }

    ChannelPlayout& playout() { return engine->playout(); }

    // Advances the clock in steps. The clock settles (see settle()) before it leaves each
    // instant and at each instant it stops at: every timer deadline and every step's end.
    void run(qint64 ms, int stepMs = 10) {
        for (qint64 t = 0; t < ms; t += stepMs) {
            clock.advance(stepMs);
            QCoreApplication::processEvents();
        }
    }

    // Lets everything due at the clock's present instant finish: every device takes the
    // periods due and every player's worker runs its step, then what they posted (ends of play
    // and of fades) is delivered, at this same instant; a handler may start more (a file that
    // plays from now, a device opened now), so this repeats until nothing is left. The result
    // of a scenario is then a function of its inputs alone, however busy the machine. A wait
    // that gives up ends the test program with what was pending: going on would let the clock
    // run past work still due, and the outcome depend on the load.
    void settle() {
        if (!engine)
            return;
        for (int round = 0;; ++round) {
            for (int n = 1; n <= kChannelCount; ++n) {
                TChannel& c = engine->channel(n);
                if (c.mixer && !c.mixer->WaitCaughtUp(kSettleLimitMs))
                    qFatal("%s", qPrintable(pendingText()));
            }
            const quint64 before = delivered.count;
            QCoreApplication::sendPostedEvents();
            if (delivered.count == before)
                return;
            if (round > 100000)
                qFatal("events keep being posted at %s",
                       qPrintable(clock.now().toString(QStringLiteral("HH:mm:ss.zzz"))));
        }
    }
    // What a settle still waits for, for the message of a wait that gave up.
    QString pendingText() const {
        QStringList pending;
        for (int n = 1; n <= kChannelCount; ++n) {
            const TChannel& c = engine->channel(n);
            if (!c.mixer)
                continue;
            if (c.mixer->DeviceBehindClock())
                pending << QStringLiteral("channel %1: the device has not taken its period").arg(n);
            const QList<TcbDSMixerChannel*> players = c.mixer->Channels();
            for (int i = 0; i < players.size(); ++i)
                if (!players[i]->WorkerCaughtUp())
                    pending << QStringLiteral("channel %1: player %2 has not run its step")
                                   .arg(n)
                                   .arg(i);
        }
        return QStringLiteral("%1: still pending after %2 s: %3")
            .arg(clock.now().toString(QStringLiteral("HH:mm:ss.zzz")))
            .arg(kSettleLimitMs / 1000)
            .arg(pending.join(QStringLiteral("; ")));
    }
    // Real time a settle may take before it counts as hung: far beyond any load, short of the
    // test's own time limit.
    static constexpr int kSettleLimitMs = 120000;
    void runUntil(const QTime& t, int stepMs = 10) {
        const QDateTime now = clock.now();
        QDateTime target(now.date(), t);
        if (target < now)
            target = target.addDays(1);
        run(now.msecsTo(target), stepMs);
    }

    QList<HistoryRecord> records(int channel, const QString& action = {}) const {
        QList<HistoryRecord> out;
        for (const auto& r : history)
            if (r.channel == channel && (action.isEmpty() || r.action == action))
                out << r;
        return out;
    }
    bool logged(const QString& text) const {
        for (const QString& l : logLines)
            if (l.contains(text))
                return true;
        return false;
    }

    Wav air(int channel) const { return readWav(airCheckPath(channel)); }
    std::int64_t frameAt(const QDateTime& t) const {
        return (t.toMSecsSinceEpoch() - startMs) * 44100 / 1000;
    }
    // Frequency heard on the channel in the 100 ms from t (0 for silence).
    double hzAt(const Wav& w, const QDateTime& t) const {
        const std::int64_t from = frameAt(t), to = from + 4410;
        if (to > w.frames() || sineAmplitude(w, 0, from, to) < 0.001)
            return 0;
        return zeroCrossingHz(w, 0, from, to);
    }
    double levelAt(const Wav& w, const QDateTime& t) const {
        const std::int64_t from = frameAt(t), to = from + 4410;
        if (to > w.frames())
            return 0;
        return sineAmplitude(w, 0, from, to);
    }

    StationFixture st;
    SteppedClock clock;
    TAudioDeviceList devices;
    std::unique_ptr<PlayoutEngine> engine;
    QList<HistoryRecord> history;
    QStringList logLines;
    bool keepLog = true;  // off for long runs that must not grow by what they record
    // Connects what the program connects to the engine before its start (the ad merge).
    std::function<void(PlayoutEngine&)> beforeStartup;
    qint64 startMs = 0;
    DeliveredEvents delivered;
};

inline QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace kavro::test
