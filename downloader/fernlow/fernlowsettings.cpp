/*
 * Reads and writes the downloader's settings in one INI file. General values live in section
 * "Start" and the window place in section "START". Each write goes through write(), which first
 * creates the file or narrows it to owner-only mode and then stores the key. Reads go straight to
 * the INI helpers and never touch the permissions.
 */
#include "downloader/fernlow/fernlowsettings.h"

#include "common/fileerror.h"
#include "common/inifile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kavro {

namespace {

const QString kStart = QStringLiteral("Start");
const QString kPlace = QStringLiteral("START");

// The file exists afterwards and only its owner may read or write it.
void RestrictToOwner(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    // The mode given to open only applies when O_CREAT makes a new file, so fchmod is what narrows
    // a file that already exists.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // errno is read before close, because close could overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw FileError(path, why);
    }
    ::close(fd);
}

}  // namespace

FernlowSettings::FernlowSettings(QString path) : m_path(std::move(path)) {}

QString FernlowSettings::value(const QString& key, const QString& def) const {
    return ReadIniStringDef(m_path, kStart, key, def);
}

void FernlowSettings::setValue(const QString& key, const QString& value) {
    write(kStart, key, value);
}

bool FernlowSettings::rememberPassword() const {
    // A missing key counts as "TRUE", so remembering is on until it is turned off. Case is
    // ignored, so "true" also counts.
    return value(QStringLiteral("chkMima"), QStringLiteral("TRUE"))
               .compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

void FernlowSettings::setPassword(const QString& password, bool remember) {
    write(kStart, QStringLiteral("chkMima"),
          remember ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    // When remembering is off, an empty string replaces any stored password.
    write(kStart, QStringLiteral("PasswordEdit"), remember ? password : QString());
}

int FernlowSettings::windowValue(const QString& key, int def) const {
    bool ok = false;
    const int v = ReadIniString(m_path, kPlace, key).toInt(&ok);
    // A missing or non-numeric entry makes toInt fail, so def is returned; for example "abc" with
    // def 640 gives 640.
    return ok ? v : def;
}

void FernlowSettings::setWindowValue(const QString& key, int value) {
    write(kPlace, key, QString::number(value));
}

void FernlowSettings::write(const QString& section, const QString& key, const QString& value) {
    // Permissions are set before every write, so each stored value lands in an owner-only file.
    RestrictToOwner(m_path);
    WriteIniString(m_path, section, key, value);
}

}  // namespace kavro
