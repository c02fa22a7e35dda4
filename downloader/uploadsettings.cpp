/*
 * Reads and writes the upload windows' settings in two INI files. Account, server, station, store
 * folder and TLS go in the shared file; the password and its remember flag go in the program's own
 * file. load() reads both, parsing only once when they are the same path, and each setter writes
 * one key at once through WriteIniString. Before a non-empty password is stored, the own file is
 * created or narrowed to owner-only permissions.
 */
#include "downloader/uploadsettings.h"

#include "common/fileerror.h"
#include "common/inifile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

const QString kStart = QStringLiteral("Start");

bool IsYes(const QString& text) {
    // Accepts "yes" or "true" in any case, with surrounding blanks; anything else, including an
    // empty value, is false.
    return text.trimmed().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
           text.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// A rewrite keeps the file's permissions, so making the file owner-only once, before the first
// password goes in, keeps every later copy private too.
void MakeOwnerOnly(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_CREAT makes a missing file with mode 0600, and fchmod also narrows an existing file, whose
    // mode O_CREAT leaves unchanged.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // errno is saved before close() can change it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileError(path, QString::fromLocal8Bit(strerror(error)));
    }
    ::close(fd);
}

}  // namespace

FtpSettings UploadSettings::ftp() const {
    FtpSettings s;
    // Only the host is trimmed; user and password go through as typed.
    s.host = server.trimmed();
    s.user = user;
    s.password = password;
    s.useTls = useTls;
    s.caFile = caFile;
    return s;
}

UploadSettings UploadSettingsStore::load() const {
    const IniFile shared = IniFile::load(m_files.shared);
    // When both paths are the same, the parsed shared file is reused.
    const IniFile own = m_files.own == m_files.shared ? shared : IniFile::load(m_files.own);
    UploadSettings s;
    s.user = shared.value(kStart, QStringLiteral("UserIDEdit"));
    s.server = shared.value(kStart, QStringLiteral("FtpServerEdit"));
    s.station = shared.value(kStart, QStringLiteral("edStation"), kDefaultStationFolder);
    s.storeDir = shared.value(kStart, QStringLiteral("StoreDir"));
    s.useTls = IsYes(shared.value(kStart, QStringLiteral("UseTLS")));
    s.caFile = shared.value(kStart, QStringLiteral("TlsCaFile"));
    s.rememberPassword =
        IsYes(own.value(kStart, QStringLiteral("chkMima"), QStringLiteral("TRUE")));
    s.password = s.rememberPassword ? own.value(kStart, QStringLiteral("PasswordEdit")) : QString();
    return s;
}

void UploadSettingsStore::setUser(const QString& user) {
    WriteIniString(m_files.shared, kStart, QStringLiteral("UserIDEdit"), user);
}
void UploadSettingsStore::setServer(const QString& server) {
    WriteIniString(m_files.shared, kStart, QStringLiteral("FtpServerEdit"), server);
}
void UploadSettingsStore::setStation(const QString& station) {
    WriteIniString(m_files.shared, kStart, QStringLiteral("edStation"), station);
}
void UploadSettingsStore::setStoreDir(const QString& storeDir) {
    WriteIniString(m_files.shared, kStart, QStringLiteral("StoreDir"), storeDir);
}

void UploadSettingsStore::setPassword(const QString& password, bool remember) {
    const QString stored = remember ? password : QString();
    // The file's mode is changed only when a password is actually written; an empty value leaves
    // it as it is.
    if (!stored.isEmpty())
        MakeOwnerOnly(m_files.own);
    WriteIniString(m_files.own, kStart, QStringLiteral("PasswordEdit"), stored);
}

void UploadSettingsStore::setRememberPassword(bool remember, const QString& password) {
    // The flag is written first, then the password is stored or blanked to match it.
    WriteIniString(m_files.own, kStart, QStringLiteral("chkMima"),
                   remember ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    setPassword(password, remember);
}

}  // namespace kavro
