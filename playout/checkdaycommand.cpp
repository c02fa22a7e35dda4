/*
 * Runs the pre-air check as a command. It parses the --check-day options, resolves the station
 * folder, and supplies a relay-input check built from the station's Kavro.INI unless the caller
 * gave one. It then runs the check and writes either problem and summary lines or one JSON
 * document. The exit code tells apart a wrong command line or unread station, a day with problems,
 * and a clean day.
 */
#include "playout/checkdaycommand.h"

#include "common/argumentwalk.h"
#include "common/stationpaths.h"
#include "playout/kavrosettings.h"

#include <QDir>

#include <memory>
#include "playout/checkreport.h"

namespace kavro {

namespace {
// Writes the text as UTF-8 bytes and adds nothing; callers append their own newlines.
void write(std::FILE* f, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
}
}  // namespace

std::function<QString(int)> StationRelayInputs(const QString& home) {
    const KavroSettings settings(StationFile(home, QStringLiteral("Kavro.INI")));
    // As the playout lists them: with virtual outputs the virtual inputs alone, else the sound
    // cards' inputs and then the virtual ones.
    QStringList inputs = TAudioInputList::SplitList(settings.VirtualInputs());
    // Relative wavin: paths are made absolute against the station folder. The prefix match ignores
    // case, but the rewritten entry gets lowercase wavin:. For example, WAVIN:in/a.wav under /st
    // becomes wavin:/st/in/a.wav.
    for (QString& i : inputs)
        if (i.startsWith(QLatin1String("wavin:"), Qt::CaseInsensitive))
            i = QStringLiteral("wavin:") + QDir(home).absoluteFilePath(i.mid(6));
    // If building the input list throws, the failure becomes a check that gives the same reason
    // for every index, so the day check still runs.
    try {
        auto list = std::make_shared<TAudioInputList>(
            settings.VirtualDevices() > 0 ? TAudioInputList::VirtualOnly(inputs)
                                          : TAudioInputList::WithSystemDevices(inputs));
        // The list is held by a shared_ptr so the copyable std::function can keep it alive.
        return [list](int index) { return RelayInputProblem(*list, index); };
    } catch (const std::exception& e) {
        const QString why =
            QStringLiteral("the relay inputs cannot be listed: ") + QString::fromUtf8(e.what());
        return [why](int) { return why; };
    }
}

// Without --check-day the arguments are not walked, so the playout's own options are left alone.
// With it, any option other than --check-day, --home and --json is an error, and a day not in
// YYYY-MM-DD form records an error.
CheckDayOptions ParseCheckDayOptions(const QStringList& args) {
    CheckDayOptions o;
    o.requested = args.contains(QStringLiteral("--check-day"));
    if (!o.requested)
        return o;
    ArgumentWalk walk(args);
    while (walk.next()) {
        const QString a = walk.option();
        if (a == QLatin1String("--check-day")) {
            const QString v = walk.value();
            o.day = QDate::fromString(v, Qt::ISODate);
            if (!o.day.isValid())
                walk.fail(QStringLiteral("--check-day wants YYYY-MM-DD, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--home")) {
            o.home = walk.value();
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else {
            walk.fail(QStringLiteral("--check-day does not go with \"%1\"").arg(a));
        }
    }
    o.error = walk.error();
    return o;
}

int RunCheckDay(const CheckDayOptions& o, const QString& exeFolder,
                const PreAirCheckOptions& checkOptions, std::FILE* out, std::FILE* err) {
    // A wrong command line exits with kCheckDayUnreadable before any station is read.
    if (!o.error.isEmpty()) {
        write(err, QStringLiteral("Kavro: ") + o.error + QLatin1Char('\n'));
        return kCheckDayUnreadable;
    }
    const QString home =
        StationFolder(o.home, QString::fromLocal8Bit(qgetenv("KAVRO_HOME")), exeFolder);
    PreAirCheckOptions options = checkOptions;
    if (!options.relayInputProblem)
        options.relayInputProblem = StationRelayInputs(home);
    const PreAirReport report = RunPreAirCheck(home, o.day, options);
    if (o.json) {
        write(out, QString::fromUtf8(CheckReportJson(report)));
    } else {
        for (const CheckProblem& p : report.problems)
            write(out, CheckProblemLine(p) + QLatin1Char('\n'));
        // When the station could not be read, the summary goes to err; problem lines always go to
        // out.
        write(report.stationRead ? out : err, CheckSummaryLine(report) + QLatin1Char('\n'));
    }
    std::fflush(out);
    // Exit order: an unreadable station first, then problems versus a clean day.
    if (!report.stationRead)
        return kCheckDayUnreadable;
    return report.problems.isEmpty() ? kCheckDayClean : kCheckDayProblems;
}

}  // namespace kavro
