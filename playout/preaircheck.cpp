/*
 * Checks a station's schedules for one day before they air, without playing anything.
 * RunPreAirCheck loads the settings, the device table, the season table and the filler music, then
 * loads each usable channel's schedule through ScheduleLoader with a clock set to the programme
 * day's start. ChannelCheck walks the rows, reporting overlaps, dead air, relay and serial-port
 * problems, and collects each file or web address the entries need into a list shared by all
 * channels. The enabled time signals add their files to that list. ProbeMedia examines each
 * distinct path once, and each need is judged against its result.
 */
#include "playout/preaircheck.h"

#include "audio/audioinputplayer.h"
#include "common/filehelpers.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "common/stationpaths.h"
#include "common/timetext.h"
#include "playout/devicetable.h"
#include "playout/fillermusic.h"
#include "playout/kavrosettings.h"
#include "playout/mediaprobe.h"
#include "playout/programmestate.h"
#include "playout/relays.h"
#include "playout/scheduleloader.h"
#include "playout/schedulersettings.h"
#include "playout/timesignals.h"
#include "serial/devicecommands.h"
#include "serial/portnames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace kavro {

namespace {

constexpr int kDaySeconds = 86400;

// Folds any second count, negative or past midnight, into one day: 99000 gives 12600 (03:30:00),
// and -60 gives 86340.
QString clockText(int secondOfDay) {
    return SecondsToTime(((secondOfDay % kDaySeconds) + kDaySeconds) % kDaySeconds);
}

// A file or address an entry needs, with what the entry expects of it.
struct MediaNeed {
    // 0 for a time signal, which belongs to no channel or row.
    int channel = 0;
    int row = 0;
    QString time;
    QString stored;         // as the schedule names it
    QString path;           // resolved
    int lengthSeconds = 0;  // the entry's planned length; 0: not compared
    bool timeSignal = false;
    bool existenceOnly = false;  // texts for the speech engine
};

// A timed entry and the sequential entries that follow it in the same layer (the programme, or the
// inserts), as planned: seconds after the programme day's start.
struct Block {
    // startRel stays fixed while endRel grows by each following entry's length, so endRel is where
    // the block is planned to end.
    int startRel = 0;
    int endRel = 0;
    int firstRow = 0;
};

class ChannelCheck {
public:
    // Checks one channel's rows, appending problems to out and the files and addresses to probe to
    // needs; both lists are shared across channels.
    ChannelCheck(int channel, int loadTime, bool filler, int tolerance, QList<CheckProblem>& out,
                 QList<MediaNeed>& needs, const QString& stationDir)
        : m_n(channel),
          m_loadTime(loadTime),
          m_filler(filler),
          m_tolerance(tolerance),
          m_out(out),
          m_needs(needs),
          m_dir(stationDir) {}

    // The channel's relay setting and the check of its capture input (unset: not checked).
    QString relayParameters;
    // Given a capture input index, returns why it cannot be used, or an empty string.
    std::function<QString(int)> relayInputProblem;
    // Set by the first device-command row, whose row and time the serial-port problem is reported
    // at.
    bool usesSerialPort = false;
    int firstDeviceRow = 0;
    QString firstDeviceTime;

    // All rows are read first, because the timelines need every block's final end.
    void check(const GridTable& g) {
        for (int r = 1; r < g.rowCount(); ++r) {
            row(g, r);
        }
        timeline(m_programme, true);
        timeline(m_inserts, false);
    }

private:
    void problem(int row, const QString& time, const QString& kind, const QString& item,
                 const QString& detail) {
        m_out.append(CheckProblem{m_n, row, time, kind, item, detail});
    }

    // The blocks of a layer in time order (the arranged schedule keeps inserts in blocks of
    // their own, not in time order): one that starts before the one before it has ended
    // overlaps it; a gap between programmes is dead air unless filler music plays there.
    void timeline(QList<Block> blocks, bool programme) {
        // The sort is stable, so blocks starting at the same second keep their row order.
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const Block& a, const Block& b) { return a.startRel < b.startRel; });
        // Points into the local copy, which the loop never changes. Comparing with the latest end,
        // not the previous block, catches blocks inside a long earlier one: with A 0..600, B
        // 100..200 and C 300..400, both B and C are reported as overlapping A.
        const Block* latest = nullptr;  // the block planned to end last so far
        for (const Block& b : blocks) {
            const QString time = clockText(b.startRel + m_loadTime);
            if (latest && b.startRel < latest->endRel) {
                problem(b.firstRow, time, checkkind::kOverlap, QString(),
                        QStringLiteral("starts inside the entries from row %1, planned to end at "
                                       "%2")
                            .arg(latest->firstRow)
                            .arg(clockText(latest->endRel + m_loadTime)));
            } else if (latest && programme && !m_filler &&
                       b.startRel - latest->endRel > m_tolerance) {
                // Dead air is checked only in the programme layer: with programmes ending at 600,
                // the next starting at 700 and a tolerance of 30, a 100 s gap is reported.
                problem(b.firstRow, time, checkkind::kDeadAir, QString(),
                        QStringLiteral("nothing planned and no filler music from %1 (%2 s)")
                            .arg(clockText(latest->endRel + m_loadTime))
                            .arg(b.startRel - latest->endRel));
            }
            if (!latest || b.endRel > latest->endRel)
                latest = &b;
        }
    }

    void row(const GridTable& g, int r) {
        const QString type = g.cell(kColType, r).trimmed();
        const QString start = g.cell(kColStartTime, r).trimmed();
        const QString stored = g.cell(kColFile, r).trimmed();
        const int length = static_cast<int>(TimeToSeconds(g.cell(kColLength, r).trimmed()));
        if (type.isEmpty() && stored.isEmpty())
            return;
        // Device commands take no time and join no block; only the first one is kept, for the
        // serial-port check.
        if (type == kTypeDevice) {
            if (!usesSerialPort) {
                usesSerialPort = true;
                firstDeviceRow = r;
                firstDeviceTime = start.isEmpty() ? QString() : NormaliseTime(start);
            }
            return;
        }
        const bool insert = IsInsertType(type);
        QList<Block>& layer = insert ? m_inserts : m_programme;
        if (!start.isEmpty()) {
            // Schedule time counts from the programme day's midnight and runs past the next
            // one ("27:30:00"); a start outside the day's span from LoadTime never comes, nor
            // do the entries that follow it.
            const int startRel = static_cast<int>(TimeToSeconds(start)) - m_loadTime;
            (insert ? m_insertReachable : m_programmeReachable) =
                startRel >= 0 && startRel < kDaySeconds;
            // Example: with LoadTime 06:00:00 (21600), a start of 27:30:00 gives 77400 and opens a
            // block. A start of 05:00:00 gives -3600 and opens none, so the layer's following
            // entries are skipped until its next timed entry in range.
            if (startRel >= 0 && startRel < kDaySeconds)
                layer.append(Block{startRel, startRel, r});
        }
        if (!(insert ? m_insertReachable : m_programmeReachable))
            return;
        // A sequential entry before any timed one has no planned time.
        QString time;
        // An entry's planned time is where its block has reached before the entry is added. A
        // timed entry gets its own start; in a block starting at 600 whose first entry lasts 120
        // s, the next entry gets 720. A negative length adds nothing.
        if (!layer.isEmpty()) {
            Block& block = layer.last();
            time = clockText(block.endRel + m_loadTime);
            block.endRel += std::max(0, length);
        }

        if (IsRelayEntryType(type)) {
            relay(r, time, stored);
        } else if (IsFileEntryType(type)) {
            if (stored.isEmpty()) {
                problem(r, time, checkkind::kMissingFile, stored, QStringLiteral("no file named"));
                return;
            }
            const QString path = ResolveStationPath(stored, m_dir);
            // A text for the speech engine has no decodable length, so only its existence is
            // checked.
            const bool text = IsTextOrIniFile(path);
            m_needs.append(MediaNeed{m_n, r, time, stored, path, text ? 0 : length, false, text});
        }
    }

    void relay(int r, const QString& time, const QString& source) {
        if (!source.startsWith(QString::fromUtf8(Relays::kWebRadioPrefix))) {
            // A line-in relay plays the capture input of the channel's relay setting.
            if (!relayInputProblem)
                return;
            const QString why = relayInputProblem(TRelayParameters::Parse(relayParameters).capture);
            if (!why.isEmpty())
                problem(r, time, checkkind::kRelay, source, why);
            return;
        }
        if (m_n != 1) {
            problem(r, time, checkkind::kRelay, source,
                    QStringLiteral("web radio plays on channel 1 only; the entry is skipped"));
            return;
        }
        QString error;
        // An address that cannot be derived from the entry is reported with the reason Relays
        // gives; a derived one is probed like a file.
        const QString address = Relays::WebRadioAddress(source, &error);
        if (address.isEmpty()) {
            problem(r, time, checkkind::kRelay, source, error);
            return;
        }
        m_needs.append(MediaNeed{m_n, r, time, source, address, 0, false, false});
    }

    int m_n;
    int m_loadTime;
    bool m_filler;
    int m_tolerance;
    QList<CheckProblem>& m_out;
    QList<MediaNeed>& m_needs;
    QString m_dir;
    QList<Block> m_programme;
    QList<Block> m_inserts;
    bool m_programmeReachable = true;
    bool m_insertReachable = true;
};

// A channel counts only when it has a device named and a state other than disabled or no device.
bool channelUsable(const DeviceTable& devices, int n) {
    const QString state = devices.state(n);
    return !devices.deviceCell(n).trimmed().isEmpty() && state != kStateDisabled &&
           state != kStateNoDevice;
}

void checkSerialPort(const QString& iniPath, const ChannelCheck& c, int n,
                     QList<CheckProblem>& out) {
    IniFile ini;
    try {
        ini = IniFile::load(iniPath);
    } catch (const std::exception&) {
        // Kavro.INI was read a moment ago; a port named nowhere is COM1 as the playout opens it.
    }
    const CommPageSettings page = CommPageSettings::load(ini);
    const QString device = ResolvePortName(page.port, ini);
    // Reported once per channel, at its first device row, when the name cannot be resolved or no
    // such device file exists.
    if (device.isEmpty() || !QFileInfo::exists(device))
        out.append(
            CheckProblem{n, c.firstDeviceRow, c.firstDeviceTime, checkkind::kSerialPort, page.port,
                         device.isEmpty() ? QStringLiteral("the port name is not understood")
                                          : QStringLiteral("no such serial port: ") + device});
}

// Builds a TimeSignals on a throwaway clock, blank channels and empty hooks only to read its
// table. Each enabled row adds the file due at its trigger second, with channel and row 0.
void timeSignalNeeds(KavroSettings& settings, const QString& stationDir, QList<MediaNeed>& needs) {
    SchedulerSettings schedulerSettings(settings);
    SteppedClock clock(QDateTime::currentDateTime());
    std::array<TChannel, kChannelCount> channels;
    const PlayoutHooks hooks;
    TimeSignals table(clock, schedulerSettings, channels, hooks, stationDir);
    table.LoadTimeSignalTable();
    for (int row = 1; row <= TimeSignals::kRows; ++row) {
        if (!table.isOn(row))
            continue;
        const int second = table.triggerSecond(row);
        const QString path = table.TimeSignalDue(second);
        needs.append(MediaNeed{0, 0, clockText(second), QDir(stationDir).relativeFilePath(path),
                               path, 0, true, false});
    }
}

QString probeDetail(const MediaProbeResult& r) {
    return r.error.isEmpty() ? QString() : r.error;
}

}  // namespace

// Empty when the input exists and, for a WAV-file input, its file is present.
QString RelayInputProblem(const TAudioInputList& inputs, int index) {
    if (!inputs.Valid(index))
        return QStringLiteral("the relay input %1 does not exist (%2 inputs)")
            .arg(index)
            .arg(inputs.Count());
    const TAudioInputInfo& info = inputs.At(index);
    if (info.kind == TAudioInputInfo::Kind::WavIn && !QFileInfo(info.path).isFile())
        return QStringLiteral("the relay input's file is missing: ") + info.path;
    return {};
}

// An unreadable station directory or Kavro.INI returns at once with only error set; otherwise
// stationRead is set and every usable channel is checked.
PreAirReport RunPreAirCheck(const QString& stationDir, const QDate& day,
                            const PreAirCheckOptions& options) {
    PreAirReport report;
    report.day = day;
    const QString iniPath = StationFile(stationDir, QStringLiteral("Kavro.INI"));
    if (!QFileInfo(stationDir).isDir() || !QFileInfo(iniPath).isReadable()) {
        report.error = QStringLiteral("cannot read the station: ") + iniPath;
        return report;
    }
    report.stationRead = true;

    KavroSettings settings(iniPath);
    SchedulerSettings schedulerSettings(settings);
    DeviceTable devices;
    try {
        devices.load(iniPath);
    } catch (const std::exception&) {
        devices.shape();
    }
    GridTable seasons(3, 5);
    try {
        LoadGridFromText(seasons, StationFile(stationDir, QStringLiteral("换季时间.TXT")));
    } catch (const std::exception&) {
        // No season table: the seasons are off, as at the playout's start.
    }
    ShapeSeasonTable(seasons);
    FillerMusic filler(schedulerSettings, stationDir);
    filler.Load();
    // Filler music hides dead air only when it is switched on and its list yields a first file.
    const bool hasFiller = schedulerSettings.chkUseFree() && !filler.FirstPath().isEmpty();

    // The loader asks its clock for the programme day: the check stands at the day's start.
    const int loadTime = settings.LoadTime();
    SteppedClock clock(QDateTime(day, QTime(0, 0)).addSecs(loadTime));
    ScheduleLoader loader(clock, settings, devices, seasons, stationDir);
    // Files are found whatever letter case the schedule uses.
    loader.probe = [](const QString& path) { return FindPathIgnoringCase(path); };
    QList<CheckProblem> problems;
    QList<MediaNeed> needs;
    int channelNow = 0;
    // Errors are charged to the channel being loaded, through channelNow.
    loader.onError = [&](const QString& m) {
        problems.append(
            CheckProblem{channelNow, 0, QString(), checkkind::kUnreadableSchedule, QString(), m});
    };
    // A failed ad merge is reported under the kind ads, and the loader is told of the failure by
    // the false return.
    loader.mergeAds = [&](TChannel& c) {
        if (!options.mergeAds)
            return true;
        QString error;
        if (options.mergeAds(c.schedule, stationDir, c.number, c.programmeDay, &error))
            return true;
        problems.append(
            CheckProblem{c.number, 0, QString(), QStringLiteral("ads"), QString(), error});
        return false;
    };

    bool anyUsable = false;
    for (int n = 1; n <= kChannelCount; ++n) {
        if (!channelUsable(devices, n))
            continue;
        anyUsable = true;
        ++report.channels;
        channelNow = n;
        TChannel c;
        c.number = n;
        c.usable = true;
        loader.LoadChannelSchedule(c);
        // Without a schedule file, the channel has nothing more to check.
        if (!c.scheduleFileFound) {
            problems.append(CheckProblem{n, 0, QString(), checkkind::kNoSchedule,
                                         QDir(stationDir).relativeFilePath(c.scheduleFile),
                                         QStringLiteral("no schedule file for the day")});
            continue;
        }
        // An unaudited schedule is reported but still checked, so its other problems show too.
        if (!c.usable)
            problems.append(CheckProblem{
                n, 0, QString(), checkkind::kNotAudited,
                QDir(stationDir).relativeFilePath(c.scheduleFile),
                QStringLiteral("the schedule is not audited and the station plays only audited "
                               "ones")});
        report.entries += c.entryCount;
        ChannelCheck check(n, loadTime, hasFiller, options.toleranceSeconds, problems, needs,
                           stationDir);
        check.relayParameters = devices.relayParameters(n);
        check.relayInputProblem = options.relayInputProblem;
        check.check(c.schedule);
        if (check.usesSerialPort)
            checkSerialPort(iniPath, check, n, problems);
    }
    // Time signals are needed only when some channel will play.
    if (anyUsable)
        timeSignalNeeds(settings, stationDir, needs);

    QStringList paths;
    for (const MediaNeed& need : needs)
        paths << need.path;
    MediaProbeOptions probeOptions;
    probeOptions.networkTimeoutMs = options.networkTimeoutMs;
    probeOptions.workers = options.workers;
    // Paths are probed together, and the hash holds each distinct path once. A file used by many
    // entries therefore counts once in media, and every entry reads the same result.
    const QHash<QString, MediaProbeResult> probed = ProbeMedia(paths, probeOptions);
    report.media = static_cast<int>(probed.size());
    for (const MediaNeed& need : needs) {
        const MediaProbeResult& r = probed[need.path];
        auto add = [&](const QString& kind, const QString& detail) {
            problems.append(
                CheckProblem{need.channel, need.row, need.time, kind, need.stored, detail});
        };
        using O = MediaProbeResult::Outcome;
        // Outcomes are judged in order, and the first match gives the problem: web addresses must
        // play, then missing, then unreadable. Texts stop there; others go on to undecodable, and
        // last to a length that differs by more than the tolerance.
        const bool address = need.stored.startsWith(QString::fromUtf8(Relays::kWebRadioPrefix));
        if (address) {
            if (r.outcome != O::Plays)
                add(checkkind::kRelay,
                    QStringLiteral("the web radio cannot be opened: ") + probeDetail(r));
        } else if (r.outcome == O::Missing) {
            add(need.timeSignal ? checkkind::kMissingTimeSignal : checkkind::kMissingFile,
                QStringLiteral("no such file"));
        } else if (r.outcome == O::Unreadable) {
            add(checkkind::kUnreadableFile, probeDetail(r));
        } else if (need.existenceOnly) {
            // A text to be spoken: the speech engine reads it, not the decoder.
        } else if (r.outcome == O::CannotDecode) {
            add(checkkind::kCannotDecode, probeDetail(r));
        } else if (need.lengthSeconds > 0 &&
                   std::abs(r.durationMs - qint64(need.lengthSeconds) * 1000) >
                       qint64(options.toleranceSeconds) * 1000) {
            // Example: a 180 s entry, a file of 182400 ms and a tolerance of 2 s differ by 2400 ms
            // > 2000. This is reported as 182 s against 180 s, after rounding to whole seconds.
            add(checkkind::kLength, QStringLiteral("the file lasts %1, the entry %2")
                                        .arg(SecondsToTime((r.durationMs + 500) / 1000),
                                             SecondsToTime(need.lengthSeconds)));
        }
    }
    // Sorted by channel, then row. The sort is stable, so problems of one row keep the order they
    // were found in. Time-signal problems (channel 0) come first, and row-0 problems lead their
    // channel.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const CheckProblem& a, const CheckProblem& b) {
                         return std::pair(a.channel, a.row) < std::pair(b.channel, b.row);
                     });
    report.problems = problems;
    return report;
}

}  // namespace kavro
