#include "playout/loudnesscache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <cmath>

namespace kavro {

namespace {
QString numberText(double v) {
    return std::isfinite(v) ? QString::number(v, 'f', 2) : QStringLiteral("-inf");
}
// A true peak that is only a bound is written with a "<" before it.
QString peakText(const TLoudness& l) {
    return (l.truePeakIsBound ? QStringLiteral("<") : QString()) + numberText(l.truePeakDbtp);
}
double numberOf(const QString& t, bool* ok) {
    if (t == QLatin1String("-inf")) {
        *ok = true;
        return -HUGE_VAL;
    }
    return t.toDouble(ok);
}
}  // namespace

LoudnessCache::LoudnessCache(const QString& stationDir, QObject* parent)
    : QObject(parent), m_dir(stationDir), m_thread([this] { run(); }) {}

LoudnessCache::~LoudnessCache() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

QString LoudnessCache::cacheFile() const {
    return QDir(m_dir).filePath(QStringLiteral("LoudnessCache.txt"));
}

void LoudnessCache::Load() {
    QFile f(cacheFile());
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("响度缓存读取失败:") + f.errorString());
        return;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split(QLatin1Char('\t'));
        if (cells.size() != 5)
            continue;
        bool ok[4] = {};
        Record r;
        r.size = cells[1].toLongLong(&ok[0]);
        r.mtimeMs = cells[2].toLongLong(&ok[1]);
        r.loudness.integratedLufs = numberOf(cells[3], &ok[2]);
        r.loudness.truePeakIsBound = cells[4].startsWith(QLatin1Char('<'));
        r.loudness.truePeakDbtp =
            numberOf(r.loudness.truePeakIsBound ? cells[4].mid(1) : cells[4], &ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3])
            m_records.insert(cells[0], r);
    }
}

std::optional<TLoudness> LoudnessCache::Lookup(const QString& path) const {
    const auto it = m_records.constFind(path);
    if (it == m_records.constEnd())
        return std::nullopt;
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() != it->size ||
        fi.lastModified().toMSecsSinceEpoch() != it->mtimeMs)
        return std::nullopt;
    return it->loudness;
}

void LoudnessCache::Request(const QString& path) {
    if (path.isEmpty() || Lookup(path) || !QFileInfo(path).isFile())
        return;
    enqueue(path, m_target);
}

void LoudnessCache::enqueue(const QString& path, std::optional<double> target) {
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
            m_wake.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
            if (m_stop.load())
                return;
            path = m_queue.front().path;
            target = m_queue.front().target;
            m_queue.pop_front();
        }
        const QFileInfo fi(path);
        const qint64 size = fi.size();
        const qint64 mtime = fi.lastModified().toMSecsSinceEpoch();
        try {
            const TLoudness l = MeasureLoudness(path, &m_stop, target);
            if (m_stop.load())
                return;
            QMetaObject::invokeMethod(
                this, [this, path, size, mtime, l] { store(path, size, mtime, l); },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            const QString text = QStringLiteral("响度测量失败:") + path + QStringLiteral(": ") +
                                 QString::fromUtf8(e.what());
            QMetaObject::invokeMethod(
                this,
                [this, path, text] {
                    m_queued.remove(path);
                    logLine(text);
                },
                Qt::QueuedConnection);
        }
    }
}

void LoudnessCache::store(const QString& path, qint64 size, qint64 mtimeMs, const TLoudness& l) {
    m_queued.remove(path);
    m_records.insert(path, Record{size, mtimeMs, l});
    save();
    emit measured(path);
}

void LoudnessCache::save() {
    QSaveFile f(cacheFile());
    if (!f.open(QIODevice::WriteOnly)) {
        logLine(QStringLiteral("响度缓存保存失败:") + f.errorString());
        return;
    }
    QTextStream out(&f);
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it)
        out << it.key() << '\t' << it->size << '\t' << it->mtimeMs << '\t'
            << numberText(it->loudness.integratedLufs) << '\t' << peakText(it->loudness) << '\n';
    out.flush();
    if (!f.commit())
        logLine(QStringLiteral("响度缓存保存失败:") + f.errorString());
}

}  // namespace kavro
