/*
 * Maps a port name to a device path: a name starting with '/' passes through, a COMn name is
 * looked up as key COMn in section COMM, and anything else found there names a built-in UART.
 */
#include "serial/portnames.h"

#include "common/inifile.h"

#include <QRegularExpression>

namespace kavro {

QString ResolvePortName(const QString& portName, const IniFile& settings) {
    const QString name = portName.trimmed();
    if (name.startsWith(QLatin1Char('/')))
        return name;
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    if (!m.hasMatch())
        return QString();
    const int n = m.captured(1).toInt();
    if (n < 1)
        return QString();
    const QString mapped =
        settings.value(QStringLiteral("COMM"), QStringLiteral("COM%1").arg(n)).trimmed();
    if (mapped.startsWith(QLatin1Char('/')))
        return mapped;
    // Example: unmapped com3 gives n=3 and /dev/ttyS2; COM0 was refused above, since it has no
    // UART index.
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

}  // namespace kavro
