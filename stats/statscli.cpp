/*
 * Turns the program's arguments into a StatsCommand and runs it without a window.
 * ParseStatsCommand walks the arguments once; each option consumes its values by advancing the
 * index, and the first bad argument stops parsing with *error set. RunStatsCommand answers help or
 * version at once. Otherwise it runs the history query and prints the query's problems to err. It
 * then prints the rows tab-separated, or, when export paths were given, writes each file through
 * ExportTable via the ResultSource adapter. The outcome line always comes last on out.
 */
#include "stats/statscli.h"

#include "common/fileerror.h"
#include "common/gridtable.h"
#include "stats/printpages.h"
#include "stats/tableexport.h"
#include "stats/tablesource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

namespace kavro {

namespace {

// The result as the exports read it, decoded row by row.
class ResultSource final : public TableSource {
public:
    // Keeps only a reference to the result, so the result must outlive this source;
    // RunStatsCommand keeps both in the same scope.
    explicit ResultSource(const HistoryResult& result) : m_result(result) {}
    int colCount() const override { return kStatsColumns; }
    int recordCount() const override { return m_result.rowCount(); }
    QString cell(int col, int row) const override {
        // Row 0 is the caption row, so source row r reads result row r - 1; for example, source
        // row 1 is the result's first row.
        return row == 0 ? m_captions.value(col) : m_result.cell(col, row - 1);
    }
    // Columns past the six listed widths fall back to 64.
    int colWidth(int col) const override { return m_widths.value(col, 64); }

private:
    const HistoryResult& m_result;
    const QStringList m_captions = StatsCaptions();
    const QList<int> m_widths{40, 60, 300, 90, 80, 80};
};

bool parseTime(const QString& text, QString* out) {
    // Minutes and seconds must be 00..59; the hour is only checked for two digits, and the text is
    // kept unchanged.
    static const QRegularExpression form(QStringLiteral("^(\\d{2}):([0-5]\\d):([0-5]\\d)$"));
    if (!form.match(text).hasMatch())
        return false;
    *out = text;
    return true;
}

bool parseDate(const QString& text, QDate* out) {
    // The pattern only checks the shape; fromString then rejects impossible dates such as
    // 2023-02-30, which makes this return false.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(text).hasMatch())
        return false;
    *out = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return out->isValid();
}

}  // namespace

bool WantsCommandLine(const QStringList& args) {
    return !args.isEmpty();
}

QString StatsUsage() {
    return QStringLiteral(
        "用法: Tallyra [--home DIR] --from YYYY-MM-DD --to YYYY-MM-DD [--channel OP VALUE]\n"
        "              [--file OP TEXT] [--action TEXT] [--time-from HH:MM:SS]\n"
        "              [--time-to HH:MM:SS] [--export FILE]\n"
        "  OP: = > >= < <= <> 包含\n"
        "  --action: 全部 开始播出 停止播出 暂停播出 恢复播出 播出完毕 报时 开启 关闭 (or any "
        "word)\n"
        "  --export: .csv (UTF-8), .xlsx or .pdf, by the extension\n"
        "  Without arguments the program opens its window.\n"
        "  Exit codes: 0 done, 1 export failed, 2 bad arguments.\n");
}

bool ParseStatsCommand(const QStringList& args, StatsCommand* command, QString* error) {
    StatsCommand c;
    bool haveFrom = false;
    bool haveTo = false;
    // Checks that count values follow position i; with three arguments and i = 2, one value needs
    // index 3, and 3 >= 3 fails.
    auto need = [&](int i, int count, const QString& name) {
        if (i + count >= args.size()) {
            *error = QStringLiteral("%1 needs %2 value(s)").arg(name).arg(count);
            return false;
        }
        return true;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            c.help = true;
        } else if (a == QLatin1String("--version")) {
            c.version = true;
        } else if (a == QLatin1String("--home")) {
            if (!need(i, 1, a))
                return false;
            // A later --home replaces an earlier one, as it does for every single-valued option.
            c.home = args[++i];
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            if (!need(i, 1, a))
                return false;
            QDate d;
            if (!parseDate(args[++i], &d)) {
                *error = QStringLiteral("%1: not a date YYYY-MM-DD: %2").arg(a, args[i]);
                return false;
            }
            if (a == QLatin1String("--from")) {
                c.query.from = d;
                haveFrom = true;
            } else {
                c.query.to = d;
                haveTo = true;
            }
        } else if (a == QLatin1String("--channel") || a == QLatin1String("--file")) {
            if (!need(i, 2, a))
                return false;
            CompareOp op;
            // The operator comes at i + 1 and the value at i + 2; the index only moves past both
            // once the operator is accepted.
            if (!ParseCompareOp(args[i + 1], &op)) {
                *error = QStringLiteral("%1: unknown operator %2 (use = > >= < <= <> 包含)")
                             .arg(a, args[i + 1]);
                return false;
            }
            const QString value = args[i + 2].trimmed();
            i += 2;
            if (a == QLatin1String("--channel")) {
                c.query.channelOp = op;
                c.query.channel = value;
            } else {
                c.query.fileOp = op;
                c.query.file = value;
            }
        } else if (a == QLatin1String("--action")) {
            if (!need(i, 1, a))
                return false;
            c.query.action = args[++i].trimmed();
            // An action given as blank text means all actions.
            if (c.query.action.isEmpty())
                c.query.action = kAllActions;
        } else if (a == QLatin1String("--time-from") || a == QLatin1String("--time-to")) {
            if (!need(i, 1, a))
                return false;
            QString t;
            if (!parseTime(args[++i], &t)) {
                *error = QStringLiteral("%1: not a time HH:MM:SS: %2").arg(a, args[i]);
                return false;
            }
            (a == QLatin1String("--time-from") ? c.query.timeFrom : c.query.timeTo) = t;
        } else if (a == QLatin1String("--export")) {
            if (!need(i, 1, a))
                return false;
            // The path is appended before its format is checked, but a bad format returns false,
            // so *command is never written with it.
            c.exportPaths.append(args[++i]);
            if (ExportFormatOf(args[i]) == ExportFormat::Unknown) {
                *error =
                    QStringLiteral("--export: use a .csv, .xlsx or .pdf file: %1").arg(args[i]);
                return false;
            }
        } else {
            *error = QStringLiteral("unknown argument: %1").arg(a);
            return false;
        }
    }
    // Help and version need no dates; nothing here checks that --from comes before --to.
    if (!c.help && !c.version && (!haveFrom || !haveTo)) {
        *error = QStringLiteral("--from and --to are required");
        return false;
    }
    *command = c;
    return true;
}

int RunStatsCommand(const StatsCommand& command, QTextStream& out, QTextStream& err) {
    if (command.help) {
        out << StatsUsage();
        return kExitOk;
    }
    if (command.version) {
        out << "Tallyra " << QCoreApplication::applicationVersion() << "\n";
        return kExitOk;
    }
    // The query runs even when nothing matches; the exit code stays 0 unless an export fails.
    const HistoryResult result = RunHistoryQuery(command.home, command.query);
    for (const QString& problem : result.problems)
        err << "Tallyra: " << problem << "\n";
    int exitCode = kExitOk;
    if (command.exportPaths.isEmpty()) {
        for (int r = 0; r < result.rowCount(); ++r)
            out << result.row(r).join(QLatin1Char('\t')) << "\n";
    } else {
        const ResultSource table(result);
        PrintLayout layout;
        // The title also names the spreadsheet's sheet when the export is .xlsx.
        layout.title = QStringLiteral("播出统计 %1 -- %2")
                           .arg(command.query.from.toString(QStringLiteral("yyyy-MM-dd")),
                                command.query.to.toString(QStringLiteral("yyyy-MM-dd")));
        ResetColumns(layout, table.colCount());
        // One timestamp is shared by every exported file.
        const QDateTime stamp = QDateTime::currentDateTime();
        for (const QString& path : command.exportPaths) {
            QStringList warnings;
            // A failed export does not stop the later ones; the exit code stays 1 once any export
            // has failed.
            try {
                ExportTable(path, table, layout, stamp, &warnings);
                out << "已导出: " << path << "\n";
            } catch (const FileError& e) {
                err << "Tallyra: " << e.message() << "\n";
                exitCode = kExitFailed;
            }
            // Warnings are printed even when the export then threw.
            for (const QString& w : warnings)
                err << "Tallyra: " << w << "\n";
        }
    }
    out << QueryDoneText(result.rowCount()) << "\n";
    out.flush();
    err.flush();
    return exitCode;
}

}  // namespace kavro
