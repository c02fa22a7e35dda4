/*
 * Runs one programme day of a station off the air. It copies the station into a working folder
 * inside the output folder and drives a playout engine there on a stepped clock with virtual
 * devices. Outside effects are set to dry run and each device gets a silence meter. Afterwards it
 * moves the day's records out, rewrites working paths back to the station's, and totals the as-run
 * log into a summary. Exit code 2 marks bad arguments or an unusable station or output folder; 1
 * marks a failure during the run.
 */
#include "playout/rehearsal/rehearsal.h"

#include "adedit/admerge.h"
#include "common/argumentwalk.h"
#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/stationpaths.h"
#include "common/textcodec.h"
#include "playout/channelplayout.h"
#include "playout/kavroruntime.h"
#include "playout/playoutengine.h"
#include "playout/rehearsal/lockstep.h"
#include "playout/rehearsal/quietskip.h"
#include "playout/rehearsal/stationcopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>

namespace kavro {

namespace {

// Virtual devices 0..8, as a station without sound cards has: channel n plays on device n by
// its number whatever card the station's device table names.
constexpr int kDeviceCount = 9;
// The working copy's folder inside the output folder; it is removed at the end of a successful
// run.
const QString kWorkFolder = QStringLiteral(".station");

// The records name files as the playout found them, in the working copy; they are to read as
// the station's own, and two rehearsals of one day in different folders are to match byte for
// byte. The history and the operation log are GBK, the as-run log UTF-8.
bool renameWorkPaths(const QString& folder, const QString& work, const QString& home,
                     QString* error) {
    // Walks every file below folder, subfolders included. A file that cannot be read stops the
    // walk, with its path in error.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(path, in.errorString());
            return false;
        }
        QByteArray bytes = in.readAll();
        in.close();
        const QByteArray before = bytes;
        // Both the UTF-8 and the GBK form are replaced in every file, so the walk need not know
        // which record a file is. Files whose bytes stay equal are not rewritten.
        bytes.replace(work.toUtf8(), home.toUtf8());
        bytes.replace(toGbk(work), toGbk(home));
        if (bytes == before)
            continue;
        // QSaveFile writes to a temporary and replaces the file only on commit, so a failed write
        // leaves the old record whole.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            *error = QStringLiteral("%1: %2").arg(path, out.errorString());
            return false;
        }
    }
    return true;
}

void print(std::FILE* f, const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), f);
    // Flushed at once, so the text is out before the process goes on or exits.
    std::fflush(f);
}

}  // namespace

bool IsRehearsalCommand(const QStringList& arguments) {
    // Only the presence of --rehearse is tested here; its value is checked by
    // ParseRehearsalOptions.
    return arguments.contains(QStringLiteral("--rehearse"));
}

QString RehearsalUsageText() {
    return QStringLiteral(
        "Usage: Kavro --home DIR --rehearse YYYY-MM-DD [--channels 1,3] [--out DIR] [--aircheck]\n"
        "  plays the programme day on virtual devices as fast as the machine goes and writes\n"
        "  the play history, the operation log, the as-run log and (--aircheck) the air-check\n"
        "  recordings into --out (default: a new folder STATION/rehearsals/YYYY-MM-DD-N); the\n"
        "  station's own files are only read\n");
}

RehearsalOptions ParseRehearsalOptions(const QStringList& args) {
    RehearsalOptions o;
    ArgumentWalk walk(args);
    while (walk.next()) {
        const QString a = walk.option();
        if (a == QLatin1String("--home")) {
            o.home = walk.value();
        } else if (a == QLatin1String("--rehearse")) {
            const QString v = walk.value();
            o.day = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            if (!o.day.isValid())
                walk.fail(QStringLiteral("--rehearse wants a date YYYY-MM-DD, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--channels")) {
            const QString v = walk.value();
            // Empty parts are dropped and repeats are kept once, so "1,,3,1" gives channels 1 and
            // 3. Any part that is not a number from 1 to kChannelCount fails the walk.
            for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int n = part.trimmed().toInt(&ok);
                if (!ok || n < 1 || n > kChannelCount)
                    walk.fail(QStringLiteral("--channels wants channel numbers 1 to 8, not \"%1\"")
                                  .arg(v));
                else if (!o.channels.contains(n))
                    o.channels << n;
            }
            // A value made only of commas leaves no channel and fails as well.
            if (o.channels.isEmpty())
                walk.fail(
                    QStringLiteral("--channels wants channel numbers 1 to 8, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--out")) {
            o.out = walk.value();
        } else if (a == QLatin1String("--aircheck")) {
            o.airCheck = true;
        } else if (a == QLatin1String("--headless")) {
            // A rehearsal never shows a window; the word is welcome for scripts that always give
            // it.
        } else {
            walk.fail(QStringLiteral("unknown option for a rehearsal \"%1\"").arg(a));
        }
    }
    // A missing date fails even when every other option was fine.
    if (!o.day.isValid())
        walk.fail(QStringLiteral("--rehearse needs a date YYYY-MM-DD"));
    // Errors are returned in o.error, not thrown; RunRehearsalCommand prints them with the usage
    // text.
    o.error = walk.error();
    return o;
}

Rehearsal::Rehearsal(const QString& home, const RehearsalOptions& options, const QString& binDir)
    : m_home(QDir::cleanPath(QFileInfo(home).absoluteFilePath())),
      m_options(options),
      m_binDir(binDir) {}

QString Rehearsal::NewFolder(const QString& home, const QDate& day) {
    const QString base = QDir(home).filePath(QStringLiteral("rehearsals/") +
                                             day.toString(QStringLiteral("yyyy-MM-dd")));
    // Tries -1, -2, ... and returns the first name not taken: with -1 and -2 present it returns
    // -3. The folder is not created here.
    for (int n = 1;; ++n) {
        const QString p = base + QLatin1Char('-') + QString::number(n);
        if (!QFileInfo::exists(p))
            return p;
    }
}

RehearsalResult Rehearsal::run() {
    RehearsalResult res;
    // Sets the exit code and message and returns res, so each check can end run with a single
    // return.
    auto fail = [&res](int code, const QString& why) {
        res.exitCode = code;
        res.error = why;
        return res;
    };
    const QString stationIni = StationFile(m_home, QStringLiteral("Kavro.INI"));
    if (!QFileInfo(m_home).isDir())
        return fail(2, QStringLiteral("the station folder %1 does not exist").arg(m_home));
    if (!QFileInfo(stationIni).isFile() || !QFileInfo(stationIni).isReadable())
        return fail(2, QStringLiteral("the station's settings %1 cannot be read").arg(stationIni));

    QString out = m_options.out.isEmpty() ? NewFolder(m_home, m_options.day) : m_options.out;
    out = QFileInfo(out).absoluteFilePath();
    // An existing empty folder is accepted. Hidden and system entries count as content, so nothing
    // already in the folder is overwritten.
    if (QFileInfo(out).exists() &&
        !QDir(out).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return fail(
            2,
            QStringLiteral("%1 already holds files; a rehearsal never overwrites them").arg(out));
    const QString work = QDir(out).filePath(kWorkFolder);
    if (!QDir().mkpath(work))
        return fail(2, QStringLiteral("cannot create %1").arg(work));
    res.outDir = out;

    StationCopyRules rules;
    // The record and recording folders are not copied, so the records found in the working copy at
    // the end come from this run.
    rules.skipTopFolders = {QStringLiteral("Played"), QStringLiteral("操作记录"),
                            QStringLiteral("aircheck"), QStringLiteral("rehearsals")};
    const QString airCheckSetting =
        ReadIniString(stationIni, QStringLiteral("Audio"), QStringLiteral("AirCheckDir")).trimmed();
    if (!airCheckSetting.isEmpty())
        rules.skipPaths << QDir::cleanPath(QDir(m_home).absoluteFilePath(airCheckSetting));
    // The output folder is skipped too, since --out may lie inside the station folder and would
    // otherwise be copied into itself.
    rules.skipPaths << QDir::cleanPath(out);
    QString error;
    if (!CopyStationTree(m_home, work, rules, &error))
        return fail(2, QStringLiteral("the station cannot be read: ") + error);
    const QString workIni = StationFile(work, QStringLiteral("Kavro.INI"));
    // WriteIniString reports failure by throwing FileError, which becomes exit code 1.
    try {
        // A rehearsal always keeps its operation log.
        WriteIniString(workIni, QStringLiteral("SHUTDOWN"), QStringLiteral("chkRcdToFile"),
                       QStringLiteral("YES"));
    } catch (const FileError& e) {
        return fail(1, e.message());
    }

    // The day starts LoadTime seconds after midnight and lasts one day: a load time of 18000 runs
    // from 05:00 to 05:00 the next day.
    const int loadTime = KavroSettings(workIni).LoadTime();
    const QDateTime start(m_options.day, QTime(0, 0).addSecs(loadTime));
    const qint64 startMs = start.toMSecsSinceEpoch();
    const qint64 endMs = start.addDays(1).toMSecsSinceEpoch();

    const QString airCheckDir =
        m_options.airCheck ? QDir(out).filePath(QStringLiteral("aircheck")) : QString();
    if (!airCheckDir.isEmpty() && !QDir().mkpath(airCheckDir))
        return fail(1, QStringLiteral("cannot create %1").arg(airCheckDir));
    // Each of the nine virtual devices gets its own silence meter, which starts at the day's
    // start.
    TAudioDeviceList devices = VirtualStationDevices(kDeviceCount, airCheckDir);
    std::vector<std::shared_ptr<TSilenceMeter>> meters;
    for (int i = 0; i < kDeviceCount; ++i) {
        meters.push_back(std::make_shared<TSilenceMeter>(startMs));
        devices.SetObserver(i, meters.back());
    }

    QList<int> rehearsed;  // channels that played, with their devices
    QList<int> deviceOf;
    {
        SteppedClock clock(start);
        clock.setRunsWorkInline(true);
        PlayoutEngine engine(clock, devices, PlayoutPaths{work, m_binDir});
        engine.setRehearsal(true);
        engine.history().setSyncToDisk(false);
        engine.playout().serialDevices().setDryRun(true);
        engine.playout().deadAir().setCommandsDryRun(true);
        engine.housekeeping().powerOff().setDryRun(true);
        // Ads are merged from the working copy. A failed merge is written to the operation log and
        // reported to the loader by false.
        engine.scheduleLoader().mergeAds = [&engine, work](TChannel& c) {
            QString why;
            if (MergeChannelAds(c.schedule, work, c.number, c.programmeDay, &why))
                return true;
            engine.LogOperation(why);
            return false;
        };
        const QList<int> only = m_options.channels;
        // Channels not chosen with --channels are disabled as soon as the device table has loaded
        // during Startup. With no choice, nothing is changed.
        QObject::connect(&engine, &PlayoutEngine::startupStep, &engine,
                         [&engine, only](StartupStep step) {
                             if (step != StartupStep::DeviceTableLoaded || only.isEmpty())
                                 return;
                             for (int n = 1; n <= kChannelCount; ++n)
                                 if (!only.contains(n))
                                     engine.deviceTable().setState(n, kStateDisabled);
                         });
        // Lets a caller adjust the engine before Startup, after the dry-run settings above.
        if (beforeStartup)
            beforeStartup(engine);
        // Created before Startup, so the settles the clock asks for during Startup are already
        // handled.
        LockStep lock(clock, engine);
        if (engine.Startup() != StartupResult::Started)
            return fail(1, QStringLiteral("the playout did not start (see %1)")
                               .arg(QDir(out).filePath(QStringLiteral("操作记录"))));
        // An air-check is a recording of the whole day, so its quiet stretches are played too.
        QuietSkip skip(engine, m_options.day, only);
        // The first settle finishes what Startup left due at the start instant.
        bool ok = lock.settle();
        // The day ends the instant before the next one begins (the change of programme day
        // would load the next day's schedules and start its records).
        const qint64 lastMs = endMs - 1;
        // Each pass advances at most stepMs of clock time and then asks QuietSkip for a jump. The
        // loop also ends when the engine stops running or a settle hangs.
        while (ok && clock.nowMs() < lastMs && engine.isRunning()) {
            ok = lock.runUntil(std::min(clock.nowMs() + stepMs, lastMs), stepMs);
            const qint64 to = m_options.airCheck ? -1 : skip.jumpFrom(clock.nowMs(), lastMs);
            if (ok && to > 0)
                clock.setTime(QDateTime::fromMSecsSinceEpoch(to));
        }
        if (!ok)
            return fail(
                1, QStringLiteral("the rehearsal hung at %1: %2")
                       .arg(clock.now().toString(QStringLiteral("HH:mm:ss.zzz")), lock.pending()));
        // Channels are picked while the engine still exists, since its channel table goes with it.
        for (int n = 1; n <= kChannelCount; ++n) {
            const TChannel& c = engine.channel(n);
            // Without a choice, the channels with a schedule: a station's spare channels have
            // nothing to rehearse and would only report a day of silence.
            if (c.usable && c.deviceIndex >= 0 && c.deviceIndex < kDeviceCount &&
                (only.isEmpty() ? c.scheduleFileFound : only.contains(n))) {
                rehearsed << n;
                deviceOf << c.deviceIndex;
            }
        }
        // The engine is shut down inside the scope, before the silence meters are read below.
        engine.Shutdown();
    }
    for (int i = 0; i < rehearsed.size(); ++i) {
        // Meters are indexed by device, so a channel's silences come from the device it played on.
        TSilenceMeter& m = *meters[std::size_t(deviceOf[i])];
        ChannelSilences c;
        c.channel = rehearsed[i];
        c.silences = m.finish(endMs);
        c.dropped = m.dropped();
        res.silences << c;
    }

    // The records the day left go beside the air-check; the working copy goes.
    for (const QString& name : {QStringLiteral("Played"), QStringLiteral("操作记录")}) {
        const QString from = QDir(work).filePath(name);
        const QString to = QDir(out).filePath(name);
        if (!QFileInfo(from).isDir())
            continue;
        if (!QDir().rename(from, to))
            return fail(1, QStringLiteral("cannot move %1 into %2").arg(from, out));
        // Paths are rewritten only after the move, in the records' new place, so the rewritten
        // files are the ones kept.
        if (!renameWorkPaths(to, QDir::cleanPath(work), QDir::cleanPath(m_home), &error))
            return fail(1, error);
    }
    // A leftover working copy earns only a warning; the run still succeeds.
    if (!QDir(work).removeRecursively())
        std::fprintf(stderr, "Kavro: the working copy %s could not be removed\n",
                     work.toLocal8Bit().constData());

    // The as-run log is read from the output folder, where the records now lie. The lines returned
    // by one poll of a fresh reader are totalled.
    res.asRunPath = AsRunPath(out, m_options.day);
    const AsRunReader::Update asRun = AsRunReader(res.asRunPath).poll();
    if (!asRun.error.isEmpty())
        return fail(1, QStringLiteral("the as-run log cannot be read: ") + asRun.error);
    res.totals = TotalAsRun(asRun.added);
    res.summary = RehearsalSummaryText(m_options.day, out, res.totals, res.silences);
    return res;
}

int RunRehearsalCommand(const QStringList& arguments, const QString& binDir) {
    const RehearsalOptions o = ParseRehearsalOptions(arguments);
    if (!o.error.isEmpty()) {
        print(stderr,
              QStringLiteral("Kavro: ") + o.error + QLatin1Char('\n') + RehearsalUsageText());
        return 2;
    }
    // The station folder is resolved by StationFolder from --home, the KAVRO_HOME variable and the
    // program folder.
    const QString home =
        StationFolder(o.home, QString::fromLocal8Bit(qgetenv("KAVRO_HOME")), binDir);
    Rehearsal r(home, o, binDir);
    const RehearsalResult res = r.run();
    if (!res.error.isEmpty()) {
        print(stderr, QStringLiteral("Kavro: ") + res.error + QLatin1Char('\n'));
        // Errors go to stderr with the run's exit code; the summary goes to stdout with exit code
        // 0.
        return res.exitCode;
    }
    print(stdout, res.summary);
    return 0;
}

}  // namespace kavro
