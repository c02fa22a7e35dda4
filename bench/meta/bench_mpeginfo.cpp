// How fast TMpegInfo finds the durations of a set of MP3 files, against ffprobe on the same files
// in the same run, and how far its durations are from the frames ffprobe counts.
// Prints `name: value` lines.

#include "audio/meta/mp3fixtures.h"
#include "audio/meta/mpeginfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace kavro;
using namespace kavro::fixtures;

namespace {

struct Entry {
    const char* name;
    Mp3Encoding encoding;
    bool id3v2;
    bool ape;
    bool id3v1;
};

// CBR and VBR at every MPEG-1, MPEG-2 and MPEG-2.5 rate, with and without info frames and tags.
const Entry kSet[] = {
    {"mpeg1-44100-cbr128-info", {44100, 2, false, "128k", true}, false, false, false},
    {"mpeg1-44100-cbr128-bare-tags", {44100, 2, false, "128k", false}, true, true, true},
    {"mpeg1-44100-vbr2-xing-tags", {44100, 2, true, "2", true}, true, false, true},
    {"mpeg1-44100-vbr4-walk", {44100, 2, true, "4", false}, false, false, false},
    {"mpeg1-48000-mono-vbr5-xing", {48000, 1, true, "5", true}, false, false, false},
    {"mpeg1-48000-cbr192-bare", {48000, 2, false, "192k", false}, true, false, false},
    {"mpeg1-32000-cbr64-info-tags", {32000, 1, false, "64k", true}, true, true, true},
    {"mpeg1-32000-vbr6-walk-tags", {32000, 2, true, "6", false}, true, true, false},
    {"mpeg2-22050-mono-cbr32-bare", {22050, 1, false, "32k", false}, false, false, true},
    {"mpeg2-22050-vbr5-xing", {22050, 2, true, "5", true}, true, false, false},
    {"mpeg2-24000-cbr64-info", {24000, 2, false, "64k", true}, false, true, false},
    {"mpeg2-24000-vbr7-walk", {24000, 1, true, "7", false}, false, false, true},
    {"mpeg2-16000-mono-cbr24-bare-tags", {16000, 1, false, "24k", false}, true, true, true},
    {"mpeg2-16000-mono-vbr5-xing", {16000, 1, true, "5", true}, false, false, false},
    {"mpeg25-11025-mono-cbr16-info", {11025, 1, false, "16k", true}, true, false, true},
    {"mpeg25-11025-vbr6-walk", {11025, 2, true, "6", false}, false, true, false},
    {"mpeg25-12000-cbr32-bare", {12000, 2, false, "32k", false}, false, false, false},
    {"mpeg25-12000-vbr6-xing-tags", {12000, 2, true, "6", true}, true, true, true},
    {"mpeg25-8000-mono-cbr8-bare-tags", {8000, 1, false, "8k", false}, true, true, true},
    {"mpeg25-8000-mono-vbr9-xing", {8000, 1, true, "9", true}, false, false, false},
};

constexpr double kSeconds = 4.0;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!toolsPresent()) {
        std::fprintf(stderr, "ffmpeg and ffprobe are needed\n");
        return 1;
    }
    QTemporaryDir dir;
    QStringList files;
    for (const Entry& e : kSet) {
        const QString bare = dir.filePath(QString::fromLatin1(e.name) + "-bare.mp3");
        const QString err = encodeMp3(e.encoding, kSeconds, bare);
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", e.name, qPrintable(err));
            return 1;
        }
        QByteArray bytes = readFile(bare);
        if (e.id3v2) {
            const QByteArray cover =
                QByteArray("\x00image/jpeg\x00\x03\x00", 14) + QByteArray(30000, 'j');
            bytes.prepend(id3v2Tag(
                {id3v2Frame("TIT2", QByteArray("\x00title", 6)), id3v2Frame("APIC", cover)},
                32000));
        }
        if (e.ape)
            bytes.append(apeTag({{"Title", "title"}, {"Comment", QByteArray(200, 'c')}}));
        if (e.id3v1)
            bytes.append(id3v1Tag("title", "artist", "album", "2024", "comment", 1, 12));
        const QString path = dir.filePath(QString::fromLatin1(e.name) + ".mp3");
        writeFile(path, bytes);
        files << path;
    }

    // TMpegInfo: whole rounds over the set for at least a second.
    TMpegInfo info;
    QList<qint64> durations(files.size());
    QElapsedTimer timer;
    timer.start();
    qint64 analysed = 0;
    do {
        for (qsizetype i = 0; i < files.size(); ++i) {
            info.readFile(files[i]);
            durations[i] = info.duration();
            ++analysed;
        }
    } while (timer.nsecsElapsed() < 1000000000LL);
    const double ourRate = analysed / (timer.nsecsElapsed() / 1e9);

    // ffprobe: one process per file, the way a person or a script asks it for a duration.
    QList<double> probed(files.size());
    timer.restart();
    for (qsizetype i = 0; i < files.size(); ++i)
        probed[i] = ffprobeDurationMs(files[i]).value_or(-1);
    const double probeRate = files.size() / (timer.nsecsElapsed() / 1e9);

    double maxDiff = 0;
    double maxDiffPlain = 0;
    QString worst;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const double counted = ffprobeFrameDurationMs(files[i]).value_or(-1);
        const double diff = std::abs(durations[i] - counted);
        if (diff > maxDiff) {
            maxDiff = diff;
            worst = QFileInfo(files[i]).completeBaseName();
        }
        maxDiffPlain = std::max(maxDiffPlain, std::abs(durations[i] - probed[i]));
    }

    std::printf("files: %lld\n", static_cast<long long>(files.size()));
    std::printf("mpeg_info_files_per_s: %.0f\n", ourRate);
    std::printf("ffprobe_files_per_s: %.1f\n", probeRate);
    std::printf("speed_ratio: %.0f\n", ourRate / probeRate);
    // Against the frames ffprobe's demuxer reads (-count_packets): the exact reference.
    std::printf("max_duration_diff_ms: %.1f\n", maxDiff);
    std::printf("max_duration_diff_file: %s\n", qPrintable(worst));
    // Against ffprobe's plain duration field, which for a variable bit rate without an info
    // frame is only an estimate from the first frame's bit rate.
    std::printf("max_duration_diff_vs_ffprobe_estimate_ms: %.1f\n", maxDiffPlain);
    return 0;
}
