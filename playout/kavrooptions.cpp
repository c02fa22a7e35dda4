/*
 * Turns the program's command line into a KavroOptions and supplies the usage text that describes
 * it. ParseKavroOptions asks ArgumentWalk for each option in turn and for its value where the
 * option takes one. A bad value or an unknown option is reported through walk.fail, and the walk's
 * error is copied into the result once the loop ends, so a non-empty error marks the whole result
 * as unusable. Options that are not given keep the defaults of KavroOptions, for example -1 for
 * virtualDevices and runForSeconds, which means "not given".
 */
#include "playout/kavrooptions.h"

#include "common/argumentwalk.h"

namespace kavro {

// The ranges stated here, such as --speed above 0 up to 10000, repeat the checks in
// ParseKavroOptions below, so a change to one needs the same change in the other.
QString KavroUsageText() {
    return QStringLiteral(
        "Usage: Kavro [options]\n"
        "  --home DIR                 the station folder (default: $KAVRO_HOME, else the\n"
        "                             program's own folder)\n"
        "  --headless                 run without a window; the operation log goes to stdout\n"
        "  --clock \"YYYY-MM-DD HH:MM:SS\"\n"
        "                             a rehearsal on a simulated clock: start it at that local\n"
        "                             time; schedules, time signals, the change of programme\n"
        "                             day and the records follow it, not the computer's clock\n"
        "  --speed N                  run the simulated clock N times faster (above 0 up to\n"
        "                             10000, default 1); without --clock it starts at the\n"
        "                             current time\n"
        "  --virtual-devices N        use N virtual output devices 虚拟声卡0 ... in place of the\n"
        "                             sound cards (also [Audio] VirtualDevices in Kavro.INI)\n"
        "  --aircheck DIR             virtual devices record to DIR/device-NN.wav\n"
        "  --virtual-inputs LIST      relay inputs tone:HZ:DBFS, wavin:PATH, silence, comma\n"
        "                             separated (also [Audio] VirtualInputs in Kavro.INI)\n"
        "                             (also [Audio] AirCheckDir in Kavro.INI)\n"
        "  --run-for SECONDS          run that many clock seconds after start-up, then shut\n"
        "                             down in order and exit 0\n"
        "  --backup                   run as the backup playout computer: follow the main\n"
        "                             named by [Net] Server and take over when it falls silent\n"
        "                             (also [Net] Backup=YES in Kavro.INI)\n"
        "  --listen ADDRESS           the IPv4 address for the network messages on port 1055\n"
        "                             (also [Net] ListenAddress; default every address)\n"
        "  --check-day YYYY-MM-DD [--json]\n"
        "                             check that programme day without playing it: every\n"
        "                             usable channel's schedule, file, relay address, time\n"
        "                             signal and serial port; one line per problem (or one JSON\n"
        "                             document); exit 0 clean, 1 problems, 2 station unreadable\n"
        "  --rehearse YYYY-MM-DD      rehearse a programme day faster than real time (with\n"
        "                             --channels, --out, --aircheck; see --rehearse --help)\n"
        "  --help                     show this text\n"
        "  --version                  show the version\n"
        "\n"
        "Example: a rehearsal of the half minute around 06:00 (the demo station's change of\n"
        "programme day), ten times faster, with the air recorded:\n"
        "  Kavro --home STATION --headless --virtual-devices 9 --aircheck OUT \\\n"
        "        --clock \"2026-05-06 05:59:50\" --speed 10 --run-for 30\n");
}

KavroOptions ParseKavroOptions(const QStringList& args) {
    KavroOptions o;
    ArgumentWalk walk(args);
    while (walk.next()) {
        const QString a = walk.option();
        // "-h" is the only short spelling accepted. It sets the help flag and the walk goes on, so
        // later options are still parsed and checked.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--headless")) {
            o.headless = true;
        } else if (a == QLatin1String("--home")) {
            o.home = walk.value();
        } else if (a == QLatin1String("--clock")) {
            // The date and time arrive as one argument, so they must be quoted together.
            // "2026-05-06 05:59:50" parses; "2026-05-06" alone gives an invalid QDateTime and a
            // failure.
            const QString v = walk.value();
            const QDateTime t = QDateTime::fromString(v, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!t.isValid())
                walk.fail(
                    QStringLiteral("--clock wants \"YYYY-MM-DD HH:MM:SS\", not \"%1\"").arg(v));
            else
                o.clock = t;
        } else if (a == QLatin1String("--speed")) {
            const QString v = walk.value();
            bool ok = false;
            o.speed = v.toDouble(&ok);
            if (!ok || o.speed <= 0 || o.speed > 10000)
                walk.fail(QStringLiteral("--speed wants a number above 0 up to 10000, not \"%1\"")
                              .arg(v));
        } else if (a == QLatin1String("--virtual-devices")) {
            const QString v = walk.value();
            bool ok = false;
            // 0 is accepted and differs from the default -1. PrepareKavroRuntime lets any value of
            // 0 or more win over [Audio] VirtualDevices, so "--virtual-devices 0" forces the
            // system devices even when Kavro.INI asks for virtual ones.
            o.virtualDevices = v.toInt(&ok);
            if (!ok || o.virtualDevices < 0 || o.virtualDevices > 64)
                walk.fail(QStringLiteral("--virtual-devices wants 0 to 64, not \"%1\"").arg(v));
        } else if (a == QLatin1String("--backup")) {
            o.backup = true;
        } else if (a == QLatin1String("--listen")) {
            o.listen = walk.value();
        } else if (a == QLatin1String("--virtual-inputs")) {
            o.virtualInputs = walk.value();
        } else if (a == QLatin1String("--aircheck")) {
            o.airCheckDir = walk.value();
        } else if (a == QLatin1String("--run-for")) {
            const QString v = walk.value();
            bool ok = false;
            // 0 is allowed and arms a zero-second timer, so the program shuts down as soon as the
            // event loop runs. Negatives are refused so that -1 stays the "run until told to stop"
            // mark.
            o.runForSeconds = v.toInt(&ok);
            if (!ok || o.runForSeconds < 0)
                walk.fail(QStringLiteral("--run-for wants whole seconds, not \"%1\"").arg(v));
        } else {
            // Any argument that matches none of the names above is refused rather than ignored.
            walk.fail(QStringLiteral("unknown option \"%1\"").arg(a));
        }
    }
    // Fields set before a failure keep their values, so callers must test error first.
    o.error = walk.error();
    return o;
}

}  // namespace kavro
