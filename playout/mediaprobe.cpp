/*
 * Tells whether each path would play by opening it with the playout's reader and decoding one
 * block, and runs these probes for a list in parallel. ProbeOne checks local files on disk first
 * and passes web addresses straight to the reader. ProbeMedia removes duplicate paths, shares them
 * among worker threads through an atomic index, and gathers the results into a hash keyed by path.
 */
#include "playout/mediaprobe.h"

#include "audio/audiofilereader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kavro {

namespace {
bool isAddress(const QString& path) {
    const QString lower = path.left(8).toLower();
    return lower.startsWith(QLatin1String("http://")) ||
           lower.startsWith(QLatin1String("https://"));
}
}  // namespace

MediaProbeResult ProbeOne(const QString& path, const MediaProbeOptions& options) {
    MediaProbeResult r;
    const bool address = isAddress(path);
    if (!address) {
        const QFileInfo info(path);
        if (!info.exists()) {
            r.outcome = MediaProbeResult::Outcome::Missing;
            return r;
        }
        QFile f(path);
        // The file is opened only to prove read access; QFile closes it when f goes out of scope.
        if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
            r.outcome = MediaProbeResult::Outcome::Unreadable;
            r.error = info.isFile() ? f.errorString() : QStringLiteral("not a file");
            return r;
        }
    }
    try {
        TAudioReaderOptions ro;
        ro.networkTimeoutMs = options.networkTimeoutMs;
        TcbAudioFileReader reader(path, ro);
        // A header the demuxer accepts is not yet audio: the first block must decode too.
        std::vector<char> block(8192);
        if (reader.Read(block.data(), static_cast<std::uint32_t>(block.size())) == 0) {
            r.outcome = MediaProbeResult::Outcome::CannotDecode;
            r.error = QStringLiteral("no audio in the file");
            return r;
        }
        r.outcome = MediaProbeResult::Outcome::Plays;
        // Live sources have no length and report 0.
        r.durationMs = reader.IsLive() ? 0 : reader.Duration() / 10000;
    } catch (const std::exception& e) {
        // A reader that throws while opening or reading counts as not decodable, and its message
        // is kept.
        r.outcome = MediaProbeResult::Outcome::CannotDecode;
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

QHash<QString, MediaProbeResult> ProbeMedia(const QStringList& paths,
                                            const MediaProbeOptions& options) {
    // Duplicates go here, and the order of distinct is unspecified; results are matched back by
    // path at the end.
    const QStringList distinct = QSet<QString>(paths.begin(), paths.end()).values();
    std::vector<MediaProbeResult> results(static_cast<size_t>(distinct.size()));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // Each index is taken by exactly one thread, so each results slot has one writer and needs
        // no lock.
        for (qsizetype i = next++; i < distinct.size(); i = next++)
            results[static_cast<size_t>(i)] = ProbeOne(distinct[i], options);
    };
    int workers = options.workers > 0 ? options.workers : std::max(2, QThread::idealThreadCount());
    // There are never more workers than paths: 3 distinct paths on 8 cores make 3 workers, the
    // caller plus two threads. No paths make none, and work finds nothing to do.
    workers = static_cast<int>(std::min<qsizetype>(workers, distinct.size()));
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    // Results are read only after every thread is joined.
    for (auto& t : threads)
        t.join();
    QHash<QString, MediaProbeResult> out;
    for (qsizetype i = 0; i < distinct.size(); ++i)
        out.insert(distinct[i], results[static_cast<size_t>(i)]);
    return out;
}

}  // namespace kavro
