/*
 * Runs the configured power-off command at most once, and loads and searches the power-off time
 * table.
 */
#include "playout/poweroff.h"

#include "common/gridfiles.h"
#include "common/timetext.h"

#include <QProcess>

namespace kavro {

QString PowerOff::command() const {
    const QString c =
        m_settings.readString(QStringLiteral("SHUTDOWN"), QStringLiteral("PowerOffCommand"))
            .trimmed();
    return c.isEmpty() ? kDefaultPowerOffCommand : c;
}

bool PowerOff::SwitchComputerOff(QString* error) {
    if (m_ran)
        return true;
    // Marked as run before anything else, so a dry run and a failed run also count, and any later
    // call returns true without running again.
    m_ran = true;
    if (m_dryRun)
        return true;
    const QString text = command();
    QStringList args = QProcess::splitCommand(text);
    auto fail = [&](const QString& why) {
        if (error)
            *error = text + QStringLiteral(": ") + why;
        return false;
    };
    if (args.isEmpty())
        return fail(QStringLiteral("empty command"));
    const QString program = args.takeFirst();
    QProcess p;
    // The command's output and errors go straight to this program's own output.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted(kPowerOffWaitMs))
        return fail(p.errorString());
    if (!p.waitForFinished(kPowerOffWaitMs)) {
        // A command still running after kPowerOffWaitMs is killed and given one more second to
        // end.
        p.kill();
        p.waitForFinished(1000);
        return fail(QStringLiteral("did not finish within %1 s").arg(kPowerOffWaitMs / 1000));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(QStringLiteral("ended with status %1").arg(p.exitCode()));
    return true;
}

void LoadShutdownTimeTable(GridTable& table, const QString& path) {
    // The table is shaped before and after loading, so a short or long file still yields exactly 3
    // columns and 49 rows. The header and the row numbers then overwrite whatever the file held,
    // with row 7 getting 007.
    table = GridTable(3, kShutdownTableRows + 1);
    LoadGridFromText(table, path);
    table.resize(3, kShutdownTableRows + 1);
    table.setCell(0, 0, QStringLiteral("序号"));
    table.setCell(1, 0, QStringLiteral("开始时间"));
    table.setCell(2, 0, QStringLiteral("结束时间"));
    for (int r = 1; r <= kShutdownTableRows; ++r)
        table.setCell(0, r, QString::asprintf("%3.3d", r));
}

namespace {
bool lacksTime(const QString& cell) {
    QString t = cell;
    t.remove(QLatin1Char(':'));
    return t.trimmed().isEmpty();
}
}  // namespace

int MatchShutdownTimeTable(const GridTable& table, int secondsOfDay) {
    // Example: row 1 from 22:00:00 to 23:59:59 and secondsOfDay 82800 give 79200 <= 82800 <=
    // 86399, so the result is 1. Rows after the first incomplete one are never reached.
    for (int r = 1; r < table.rowCount() && r <= kShutdownTableRows; ++r) {
        const QString start = table.cell(1, r);
        const QString end = table.cell(2, r);
        if (lacksTime(start) || lacksTime(end))
            return -1;
        if (TimeToSeconds(start) <= secondsOfDay && secondsOfDay <= TimeToSeconds(end))
            return r;
    }
    return -1;
}

}  // namespace kavro
