/*
 * Keeps loudness measurements per file and turns them into gain trims, measuring missing files on
 * a worker thread. The main thread loads the records, answers Lookup and GainCb from memory, and
 * queues unmeasured files. run takes jobs from a mutex-guarded queue, measures each one and posts
 * the result back, where store records it, rewrites the file and emits measured. m_queued, used
 * only on the main thread, stops a path from being queued twice while its result is pending.
 */
#include "playout/loudnesscache.h"

#include <QFileInfo>

namespace kavro {

// m_thread is declared last, so every other member is built before run starts on it.
LoudnessCache::LoudnessCache(const QString& stationDir, QObject* parent)
    : QObject(parent), m_dir(stationDir), m_thread([this] { run(); }) {}

LoudnessCache::~LoudnessCache() {
    {
        // The flag is set under the mutex so the worker cannot check it and then miss the notify;
        // join waits for the measurement in progress to end.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

QString LoudnessCache::cacheFile() const {
    return LoudnessRecordsFile(m_dir);
}

void LoudnessCache::Load() {
    QString error;
    m_records = ReadLoudnessRecords(cacheFile(), &error);
    if (!error.isEmpty())
        logLine(QStringLiteral("响度缓存读取失败:") + error);
}

std::optional<TLoudness> LoudnessCache::Lookup(const QString& path) const {
    return CurrentLoudness(m_records, path);
}

void LoudnessCache::Request(const QString& path) {
    // Empty paths, files already measured in their present state and anything that is not a
    // regular file are not queued.
    if (path.isEmpty() || Lookup(path) || !QFileInfo(path).isFile())
        return;
    enqueue(path, m_target);
}

void LoudnessCache::enqueue(const QString& path, std::optional<double> target) {
    // m_queued is only touched on the main thread, so it needs no lock; a path already waiting,
    // even for another target, is not queued again.
    if (m_queued.contains(path))
        return;
    m_queued.insert(path);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({path, target});
    }
    m_wake.notify_one();
}

int LoudnessCache::GainCb(const QString& path) {
    if (!m_normalise)
        return 0;
    if (const auto l = Lookup(path)) {
        // Measured for a lower target, the file's true peak was not needed then; now it limits
        // the gain, so it is measured, and the bound keeps the file clear of the ceiling meanwhile.
        if (l->truePeakIsBound && TruePeakLimitsGain(*l, m_target, kCeilingDbtp))
            enqueue(path, std::nullopt);
        return NormalisationGainCb(*l, m_target, kCeilingDbtp);
    }
    Request(path);
    return 0;
}

void LoudnessCache::run() {
    for (;;) {
        QString path;
        std::optional<double> target;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Stop wins over pending jobs, so paths still queued at destruction are dropped.
            m_wake.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
            if (m_stop.load())
                return;
            path = m_queue.front().path;
            target = m_queue.front().target;
            m_queue.pop_front();
        }
        // Size and modification time are read before measuring, so the record describes the file
        // as it was when it was read.
        const QFileInfo fi(path);
        const qint64 size = fi.size();
        const qint64 mtime = fi.lastModified().toMSecsSinceEpoch();
        try {
            const TLoudness l = MeasureLoudness(path, &m_stop, target);
            // Checked again so that a result finished during destruction is not posted.
            if (m_stop.load())
                return;
            // Posted with this as context, so store runs on the object's thread and m_records and
            // m_queued stay single-threaded.
            QMetaObject::invokeMethod(
                this, [this, path, size, mtime, l] { store(path, size, mtime, l); },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            const QString text = QStringLiteral("响度测量失败:") + path + QStringLiteral(": ") +
                                 QString::fromUtf8(e.what());
            QMetaObject::invokeMethod(
                this,
                [this, path, text] {
                    // No record is stored, so a later Request or GainCb queues the file again.
                    m_queued.remove(path);
                    logLine(text);
                },
                Qt::QueuedConnection);
        }
    }
}

void LoudnessCache::store(const QString& path, qint64 size, qint64 mtimeMs, const TLoudness& l) {
    m_queued.remove(path);
    m_records.insert(path, TLoudnessRecord{size, mtimeMs, l});
    // The whole record set is written after each measurement.
    save();
    emit measured(path);
}

void LoudnessCache::save() {
    QString error;
    if (!WriteLoudnessRecords(cacheFile(), m_records, &error))
        logLine(QStringLiteral("响度缓存保存失败:") + error);
}

}  // namespace kavro
