/*
 * Writes and reads back an XDG autostart entry. enable quotes each argument of command() for an
 * Exec line, joins them with blanks, applies the string-value escapes and writes the file
 * atomically. isEnabled undoes the same steps in reverse through unescapeValue and
 * SplitDesktopExec and compares the result with command(). disable deletes the file. The quoting
 * here and the splitting are built as inverses, so an entry written by enable reads back as the
 * same argument list.
 */
#include "playout/autostart.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavro {

QString DefaultAutostartPath() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The base directory specification ignores a relative value.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/kavro.desktop");
}

namespace {

bool needsQuotes(const QString& arg) {
    // An argument holding any of these characters, or an empty one, is wrapped in double quotes.
    // An empty argument thus becomes "", which SplitDesktopExec reads back as one empty argument.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (arg.isEmpty())
        return true;
    for (QChar c : arg) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

QString quoteArg(const QString& arg) {
    QString out;
    const bool quoted = needsQuotes(arg);
    if (quoted)
        out += QLatin1Char('"');
    for (QChar c : arg) {
        if (c == QLatin1Char('%')) {
            // The percent sign is doubled whether or not the argument is quoted, and
            // SplitDesktopExec halves %% in both cases.
            out += QStringLiteral("%%");  // a lone % would start a field code
            continue;
        }
        // Inside quotes these four characters get a backslash. For example a"b becomes "a\"b",
        // which escapeValue then turns into "a\\"b" in the file.
        if (quoted && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                       c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (quoted)
        out += QLatin1Char('"');
    return out;
}

// The string-value escapes of a desktop entry, applied over the quoted command line.
QString escapeValue(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash at the very end of the value is kept as it is.
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar n = s[++i];
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else
            out += QLatin1Char('\\') + n;
    }
    return out;
}

}  // namespace

QString DesktopExecValue(const QStringList& args) {
    QStringList quoted;
    for (const QString& a : args)
        quoted << quoteArg(a);
    return escapeValue(quoted.join(QLatin1Char(' ')));
}

// Blanks, tabs and newlines split arguments only outside quotes. A quote may open in mid-argument,
// so a"b c"d reads as the single argument ab cd. Outside quotes a backslash is kept literally.
bool SplitDesktopExec(const QString& value, QStringList* args) {
    const QString line = unescapeValue(value);
    args->clear();
    QString cur;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size() &&
                       QStringLiteral("\"`$\\").contains(line[i + 1])) {
                cur += line[++i];
            } else if (c == QLatin1Char('%') && i + 1 < line.size() &&
                       line[i + 1] == QLatin1Char('%')) {
                cur += line[++i];
            } else {
                cur += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg)
                *args << cur;
            cur.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('%') && i + 1 < line.size() && line[i + 1] == QLatin1Char('%'))
            cur += line[++i];
        else
            cur += c;
    }
    // An unclosed quote returns false, and args may already hold the arguments before it.
    if (quoted)
        return false;
    if (inArg)
        *args << cur;
    return true;
}

Autostart::Autostart(const QString& program, const QString& stationDir, const QString& entryPath)
    : m_program(program), m_stationDir(stationDir), m_path(entryPath) {}

QStringList Autostart::command() const {
    // Both paths are made absolute, so the entry does not depend on the working directory at
    // login. isEnabled compares against these same absolute forms.
    return {QFileInfo(m_program).absoluteFilePath(), QStringLiteral("--home"),
            QFileInfo(m_stationDir).absoluteFilePath()};
}

bool Autostart::isEnabled() const {
    bool exists = false;
    const QString text = QString::fromUtf8(readWholeFile(m_path, &exists));
    // A missing file means not enabled.
    if (!exists)
        return false;
    bool inEntry = false;
    // trimmed also removes a carriage return, so CRLF files read the same. A group header switches
    // inEntry, so only keys under [Desktop Entry] count.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key must be exactly Exec. Keys such as Exec[de] or ExecX are passed over.
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        QStringList args;
        // The first Exec key in the group decides; any later Exec line is not looked at.
        return SplitDesktopExec(line.mid(eq + 1).trimmed(), &args) && args == command();
    }
    return false;
}

void Autostart::enable() {
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(dir))
        throw FileError(dir, QStringLiteral("cannot create the folder"));
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Kavro\n"
                             "Comment=Station playout\n"
                             "Exec=%1\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(DesktopExecValue(command()));
    writeFileAtomically(m_path, text.toUtf8());
}

void Autostart::disable() {
    QFile f(m_path);
    // A missing entry is not an error; only a failed removal throws.
    if (f.exists() && !f.remove())
        throw FileError(m_path, f.errorString());
}

}  // namespace kavro
