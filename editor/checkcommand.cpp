/*
 * Implements the editor's windowless check mode. ParseCorvaneOptions turns the argument list into
 * CorvaneOptions with no side effects and records only the first error. RunCheckCommand then loads
 * the schedule, runs CheckSchedule against the station folder and prints the report. When asked,
 * it also saves, and each outcome maps to a CheckExit value. SystemUserName supplies the editor
 * name when --user is absent.
 */
#include "editor/checkcommand.h"

#include "common/fileerror.h"
#include "common/stationpaths.h"
#include "editor/schedulecheck.h"
#include "editor/schedulefile.h"

#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include <pwd.h>
#include <unistd.h>

namespace kavro {

QString CorvaneUsageText() {
    return QStringLiteral(
        "Usage: Corvane [options]\n"
        "  --home DIR        the station folder (default: $KAVRO_HOME, else the program's own\n"
        "                    folder); paths in the schedule are taken from it\n"
        "  --check FILE      check the schedule FILE as \"保存\" does and print the report,\n"
        "                    one line each; nothing is written\n"
        "  --save            with --check: also write the sorted and timed schedule as \"保存\"\n"
        "                    does (editor name and time; the approval is cleared)\n"
        "  --user NAME       the editor name written by --save (default: the system user)\n"
        "  --help            show this text\n"
        "  --version         show the version\n"
        "\n"
        "Exit status: 0 the schedule may be saved (and was, with --save), 1 the check refuses\n"
        "it, 2 the file cannot be read or the command line is wrong, 3 the save failed.\n"
        "\n"
        "Example:\n"
        "  Corvane --home STATION --check STATION/Data/节目表.W01 --save --user 张三\n");
}

CorvaneOptions ParseCorvaneOptions(const QStringList& args) {
    CorvaneOptions o;
    // Only the first message is kept, so the reported error is the earliest problem on the line.
    auto fail = [&](const QString& why) {
        if (o.error.isEmpty())
            o.error = why;
    };
    // Index 0 is the program name and is skipped.
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // A missing or empty value records an error and still consumes that slot: for "--home ""
        // --save" the empty argument is skipped and --save is read normally.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                fail(QStringLiteral("%1 needs a value").arg(a));
                ++i;
                return {};
            }
            return args[++i];
        };
        // A repeated option overwrites its earlier value, so "--home A --home B" gives B.
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a == QLatin1String("--version"))
            o.version = true;
        else if (a == QLatin1String("--home"))
            o.home = value();
        else if (a == QLatin1String("--check"))
            o.checkFile = value();
        else if (a == QLatin1String("--save"))
            o.save = true;
        else if (a == QLatin1String("--user"))
            o.user = value();
        else
            fail(QStringLiteral("unknown argument \"%1\"").arg(a));
    }
    // This is checked only when no earlier error exists: "--save" alone reports it, but "--bogus
    // --save" reports the unknown argument instead.
    if (o.error.isEmpty() && (o.save || !o.user.isEmpty()) && o.checkFile.isEmpty())
        fail(QStringLiteral("--save and --user go with --check FILE"));
    return o;
}

QString SystemUserName() {
    // $USER wins; otherwise the passwd entry of the real uid is used, and failing both the name is
    // empty.
    const QString env = qEnvironmentVariable("USER");
    if (!env.isEmpty())
        return env;
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

int RunCheckCommand(const CorvaneOptions& o, QTextStream& out, QTextStream& err) {
    const QString station = StationFolderForApp(o.home);
    // A relative FILE is resolved against the current folder, so messages and the save both use
    // the absolute path.
    const QString path = QDir::current().absoluteFilePath(o.checkFile);
    ScheduleFile file;
    try {
        file = LoadScheduleFile(path);
    } catch (const FileError& e) {
        err << "Corvane: " << e.message() << '\n';
        // A read failure exits 2. A missing file also exits 2 but with its own message, because
        // absence comes back through file.exists rather than as a throw.
        return kCheckUnreadable;
    }
    if (!file.exists) {
        err << "Corvane: " << path << ": no such file\n";
        return kCheckUnreadable;
    }

    const ScheduleCheckResult result = CheckSchedule(file.grid, StationFileExists(station));
    for (const QString& line : result.report)
        out << line << '\n';
    // The report is flushed before any save, so it is out before a save error appears on err.
    out.flush();
    if (!result.ok)
        return kCheckRefused;
    if (!o.save)
        return kCheckSaveable;

    // With no --user the system name is used, and that may itself be empty.
    const QString editor = o.user.isEmpty() ? SystemUserName() : o.user;
    try {
        // The schedule is written back over the same path it was read from, stamped with the
        // current time.
        SaveScheduleFile(path, file.grid, editor, QDateTime::currentDateTime());
    } catch (const FileError& e) {
        err << "Corvane: 保存文件失败: " << e.message() << '\n';
        return kCheckWriteFailed;
    }
    out << "保存文件成功 " << path << '\n';
    // A successful save exits 0, the same status as a plain check that passes.
    return kCheckSaveable;
}

}  // namespace kavro
