#pragma once
// Opens a set of audio files and web radio addresses with the playout's own reader, on a few
// worker threads, and tells for each whether it would play and how long it lasts. Each distinct
// path is opened once, however many entries name it.
//
// ProbeMedia blocks its caller until every path has an answer; any thread.

#include <QHash>
#include <QString>
#include <QStringList>

namespace kavro {

struct MediaProbeResult {
    enum class Outcome { Plays, Missing, Unreadable, CannotDecode };
    Outcome outcome = Outcome::Missing;
    qint64 durationMs = 0;  // 0 for live streams and files that do not play
    QString error;          // the reader's reason when it does not play
};

struct MediaProbeOptions {
    // Web radio: how long connecting and the first read may take.
    int networkTimeoutMs = 3000;
    // Worker threads; 0 takes the machine's core count (at least two, since most of a probe is
    // waiting on the disk or the network).
    int workers = 0;
};

// Opens one path: a local file (existence, read access, the decoder's first block) or an
// http(s) address (connection and first block within the timeout).
MediaProbeResult ProbeOne(const QString& path, const MediaProbeOptions& options);

QHash<QString, MediaProbeResult> ProbeMedia(const QStringList& paths,
                                            const MediaProbeOptions& options = {});

}  // namespace kavro
