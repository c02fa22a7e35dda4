#include "playout/checkdaycommand.h"

#include "common/stationpaths.h"
#include "playout/checkreport.h"

namespace kavro {

namespace {
void write(std::FILE* f, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
}
}  // namespace

CheckDayOptions ParseCheckDayOptions(const QStringList& args) {
    CheckDayOptions o;
    o.requested = args.contains(QStringLiteral("--check-day"));
    if (!o.requested)
        return o;
    auto fail = [&](const QString& why) {
        if (o.error.isEmpty())
            o.error = why;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                fail(QStringLiteral("%1 needs a value").arg(a));
                return {};
            }
            return args[++i];
        };
        if (a == QLatin1String("--check-day")) {
            const QString v = value();
            o.day = QDate::fromString(v, Qt::ISODate);
            if (!o.day.isValid())
                fail(QStringLiteral("--check-day wants YYYY-MM-DD, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--home")) {
            o.home = value();
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else {
            fail(QStringLiteral("--check-day does not go with \"%1\"").arg(a));
        }
    }
    return o;
}

int RunCheckDay(const CheckDayOptions& o, const QString& exeFolder,
                const PreAirCheckOptions& checkOptions, std::FILE* out, std::FILE* err) {
    if (!o.error.isEmpty()) {
        write(err, QStringLiteral("Kavro: ") + o.error + QLatin1Char('\n'));
        return kCheckDayUnreadable;
    }
    const QString home =
        StationFolder(o.home, QString::fromLocal8Bit(qgetenv("KAVRO_HOME")), exeFolder);
    const PreAirReport report = RunPreAirCheck(home, o.day, checkOptions);
    if (o.json) {
        write(out, QString::fromUtf8(CheckReportJson(report)));
    } else {
        for (const CheckProblem& p : report.problems)
            write(out, CheckProblemLine(p) + QLatin1Char('\n'));
        write(report.stationRead ? out : err, CheckSummaryLine(report) + QLatin1Char('\n'));
    }
    std::fflush(out);
    if (!report.stationRead)
        return kCheckDayUnreadable;
    return report.problems.isEmpty() ? kCheckDayClean : kCheckDayProblems;
}

}  // namespace kavro
