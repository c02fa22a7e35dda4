#pragma once
// The loudness of every file the playout plays, measured once and kept in the station folder
// (see audio/loudnessrecords.h), so that a changed file is measured again. A true peak that was
// not measured, since it did not limit the gain towards the target of the day, is kept as a
// bound; should a higher target make it limit, it is measured then.
// Measuring runs on a thread of its own, ahead of play: a file asked for before it is measured
// plays unchanged and is measured for next time. With [Audio] Normalise=YES, GainCb() gives the
// player's gain trim that brings a file to [Audio] LoudnessTarget, limited so its true peak stays
// under -1 dBTP.
//
// Main thread, except the measuring thread, which only hands its results back queued.

#include "audio/loudnessrecords.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kavro {

class LoudnessCache : public QObject {
    Q_OBJECT
public:
    static constexpr double kCeilingDbtp = -1.0;

    explicit LoudnessCache(const QString& stationDir, QObject* parent = nullptr);
    ~LoudnessCache() override;

    std::function<void(const QString&)> log;

    void setNormalise(bool on) { m_normalise = on; }
    bool normalise() const { return m_normalise; }
    void setTargetLufs(double lufs) { m_target = lufs; }

    // Reads the cache file (a missing one is an empty cache).
    void Load();
    // The stored measurement, when it is of the file as it is now.
    std::optional<TLoudness> Lookup(const QString& path) const;
    // Queues the file for measuring unless it is known or queued.
    void Request(const QString& path);
    // The trim for the player that plays the file: 0 while normalising is off or the file is
    // not measured yet (it is then queued).
    int GainCb(const QString& path);
    QString cacheFile() const;

signals:
    void measured(const QString& path);

private:
    void run();
    // Queues the file for measuring for the target (none: the true peak in any case).
    void enqueue(const QString& path, std::optional<double> target);
    void store(const QString& path, qint64 size, qint64 mtimeMs, const TLoudness& l);
    void save();
    void logLine(const QString& m) {
        if (log)
            log(m);
    }

    QString m_dir;
    bool m_normalise = false;
    double m_target = -23.0;
    TLoudnessRecords m_records;
    QSet<QString> m_queued;  // main thread's view: asked for, result not back yet

    std::mutex m_mutex;
    std::condition_variable m_wake;
    struct Job {
        QString path;
        std::optional<double> target;
    };
    std::deque<Job> m_queue;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace kavro
