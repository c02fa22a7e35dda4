#pragma once
// The corrupt-media sweep: damaged copies of good files of every format (cut short, bytes
// flipped, headers lying about sizes and rates, empty, under the wrong extension), each decoded
// by the real reader for up to one second of audio in a child process of its own, so that a
// crash is counted rather than ending the sweep. A child that needs more than 2 s of wall time
// for its second of audio counts as a hang. The player half plays each damaged file through a
// player on the `null` device as the playout would, then a good file, which must be heard within
// one refill of its start.

#include "audio/audiofilereader.h"
#include "audio/audiotestutil.h"
#include "audio/dsmixer.h"
#include "audio/virtualdevice.h"
#include "common/clock.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <ctime>
#include <functional>

namespace kavro::test {

struct SweepResult {
    int files = 0, crashes = 0, hangs = 0, errors = 0, played = 0;
    int nextGoodLate = 0;             // the good file after a damaged one was not heard in time
    QStringList crashed, hung, late;  // the damaged files kept for a look
};

// Good files of each format in dir; returns their paths (an error text in *error).
inline QStringList makeSweepFixtures(const QString& dir, QString* error) {
    struct Fmt {
        const char* name;
        QStringList codec;
        int channels;
    };
    const Fmt fmts[] = {{"s16.wav", {}, 2}, {"u8.wav", {"-c:a", "pcm_u8"}, 1},
                        {"a.mp3", {}, 2},   {"a.flac", {}, 2},
                        {"a.mp2", {}, 2},   {"a.ogg", {"-c:a", "libvorbis"}, 2},
                        {"a.m4a", {}, 2}};
    QStringList out;
    for (const Fmt& f : fmts) {
        const QString p = QDir(dir).filePath(QString::fromLatin1(f.name));
        const QString err = makeTone(p, 440, 2.0, 0.5, 44100, f.channels, f.codec);
        if (!err.isEmpty()) {
            *error = QString::fromLatin1(f.name) + QStringLiteral(": ") + err;
            return {};
        }
        out << p;
    }
    return out;
}

// One damaged copy of `source` into dir, by kind i % 6.
inline QString damage(const QString& source, const QString& dir, int i, QRandomGenerator& rnd) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = in.readAll();
    QString ext = QFileInfo(source).suffix();
    switch (i % 6) {
        case 0:  // cut at a random point
            data.truncate(int(rnd.bounded(qint64(data.size()))));
            break;
        case 1:  // bytes flipped
            for (int k = 0, n = 1 + int(rnd.bounded(40)); k < n; ++k)
                data[int(rnd.bounded(qint64(data.size())))] ^= char(1 + rnd.bounded(255));
            break;
        case 2:  // headers lying: random 32-bit values over the first 64 bytes
            for (int k = 0; k < 4; ++k) {
                const int at = int(rnd.bounded(std::min<qint64>(60, data.size() - 4))) & ~3;
                const quint32 v = rnd.generate();
                memcpy(data.data() + at, &v, 4);
            }
            break;
        case 3:  // zero-length or a few bytes
            data.truncate(int(rnd.bounded(8)));
            break;
        case 4: {  // wrong extension
            const char* exts[] = {"wav", "mp3", "flac", "ogg", "m4a", "mp2"};
            ext = QString::fromLatin1(exts[rnd.bounded(6)]);
            break;
        }
        default:  // flipped bytes in the header region, then cut
            for (int k = 0; k < 8 && data.size() > 0; ++k)
                data[int(rnd.bounded(std::min<qint64>(256, data.size())))] ^= char(rnd.generate());
            data.truncate(int(rnd.bounded(qint64(data.size()) + 1)));
            break;
    }
    const QString p = QDir(dir).filePath(QStringLiteral("d%1.%2").arg(i).arg(ext));
    QFile out(p);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(data);
    return p;
}

// Child: exit 0 when a second (or the whole file) decoded, 1 on a reported error.
[[noreturn]] inline void decodeOneSecond(const QString& path) {
    // The decoder's complaints about each damaged file are expected; the exit status tells.
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        dup2(devNull, 2);
    try {
        TcbAudioFileReader r(path);
        const TWaveFormat& f = r.Format();
        std::vector<std::uint8_t> buf(std::max<std::uint32_t>(f.nBlockAlign, 1) * 4096);
        std::uint64_t want = std::uint64_t(f.nSamplesPerSec) * f.nBlockAlign, got = 0;
        while (got < want) {
            const std::uint32_t n = r.Read(buf.data(), std::uint32_t(buf.size()));
            if (n == 0)
                break;
            got += n;
        }
        _exit(0);
    } catch (...) {
        _exit(1);
    }
}

// Child: the damaged file on a player of a mixer on the `null` device, as the playout plays an
// entry, for up to half a second of a stepped clock (or until it ends or fails), then the next
// good file on the same player. Exit 0 when the good file is heard within one refill of its
// start, 3 when it is not.
[[noreturn]] inline void playThenGood(const QString& damaged, const QString& good) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        dup2(devNull, 2);
    try {
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(6, 0)));
        const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({QStringLiteral("null")});
        TcbDSMixer mixer(devices, clock);
        auto* player = new TcbDSMixerChannel(mixer);  // owned by the mixer
        mixer.Open();
        const auto step = [&] {
            clock.advance(TVirtualDevice::kPeriodMs);
            if (!mixer.WaitCaughtUp(60000))
                _exit(4);
        };
        try {
            player->OpenFile(damaged);
            player->Play();
            for (int ms = 0; ms < 500 && player->State() == csPlaying;
                 ms += TVirtualDevice::kPeriodMs)
                step();
        } catch (const std::exception&) {
            // Refused or failed: the playout logs it and goes on to the next entry.
        }
        player->OpenFile(good);
        player->Play();
        const std::uint64_t before = mixer.Device()->FramesRendered();
        for (int ms = 0; ms < TcbDSMixerChannel::kBufferLengthMs / 100;
             ms += TVirtualDevice::kPeriodMs)
            step();
        // What the device played since the good file started: its tone, not silence.
        const int frames = int(
            std::min<std::uint64_t>(mixer.Device()->FramesRendered() - before, TLevelTap::kFrames));
        std::vector<float> heard(std::size_t(frames) * 2);
        int channels = 0;
        const int got = mixer.LevelTap().read(heard.data(), frames, &channels);
        float peak = 0;
        for (int k = 0; k < got * 2; ++k)
            peak = std::max(peak, std::fabs(heard[std::size_t(k)]));
        _exit(peak > 0.1f ? 0 : 3);
    } catch (...) {
        _exit(3);
    }
}

enum class ChildEnd { Exited, Crashed, Hung };

// Runs `child` in a process of its own; *code is its exit status when it exited.
inline ChildEnd runChild(const std::function<void()>& child, int limitMs, int* code) {
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(0);
    }
    int status = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >
            limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return ChildEnd::Hung;
        }
        usleep(1000);
    }
    if (WIFSIGNALED(status))
        return ChildEnd::Crashed;
    *code = WEXITSTATUS(status);
    return ChildEnd::Exited;
}

// withPlayer: each damaged file also goes through a player, followed by a good file.
inline SweepResult runSweep(const QStringList& good, const QString& dir, int count, quint32 seed,
                            bool withPlayer = false) {
    QRandomGenerator rnd(seed);
    SweepResult res;
    for (int i = 0; i < count; ++i) {
        const QString p = damage(good[i % good.size()], dir, i, rnd);
        if (p.isEmpty())
            continue;
        ++res.files;
        int code = 0;
        ChildEnd end = runChild([&] { decodeOneSecond(p); }, 2000, &code);
        if (end == ChildEnd::Exited && withPlayer) {
            const QString next = good[(i + 1) % good.size()];
            int playCode = 0;
            // Half a second of the damaged file and one refill of the good one, at most 2 s.
            end = runChild([&] { playThenGood(p, next); }, 2000, &playCode);
            if (end == ChildEnd::Exited && playCode != 0) {
                ++res.nextGoodLate;
                res.late << p;
            }
        }
        if (end == ChildEnd::Hung) {
            ++res.hangs;
            res.hung << p;
            continue;
        }
        if (end == ChildEnd::Crashed) {
            ++res.crashes;
            res.crashed << p;
            continue;
        }
        if (code == 0)
            ++res.played;
        else
            ++res.errors;
        if (!res.late.contains(p))
            QFile::remove(p);
    }
    return res;
}

}  // namespace kavro::test
