#pragma once
// The remembered settings of the upload windows (section "Start"): FTP account, server, station
// folder name and the station root on the server. Corvane keeps the account, server, station and
// root in the shared Kavro.INI, which Kavro and Fernlow read too; Spotwell keeps everything in
// its own file. The password lives only in the program's own file, which is made readable by its
// owner alone before a password is written into it, and it is stored empty while "记住密码" is
// off.
//
// Each setter writes at once (the window calls them on every change). Failures throw FileError.
// Main thread.

#include "downloader/ftpclient.h"

#include <QString>

namespace kavro {

struct UploadSettingsFiles {
    QString shared;  // account, server, station, root, TLS (Kavro.INI for Corvane)
    QString own;     // password and "记住密码" (the program's own settings file)
};

struct UploadSettings {
    QString user;
    QString password;
    bool rememberPassword = true;
    QString server;
    QString station;
    QString storeDir;
    bool useTls = false;  // "UseTLS=YES": explicit TLS on control and data connections
    QString caFile;       // "TlsCaFile": the CA of a private server certificate

    FtpSettings ftp() const;
};

inline const QString kDefaultStationFolder = QStringLiteral("电台节目");

class UploadSettingsStore {
public:
    explicit UploadSettingsStore(UploadSettingsFiles files) : m_files(std::move(files)) {}

    UploadSettings load() const;
    void setUser(const QString& user);
    void setServer(const QString& server);
    void setStation(const QString& station);
    void setStoreDir(const QString& storeDir);
    // The password is written only while remember is on; otherwise an empty one is.
    void setPassword(const QString& password, bool remember);
    void setRememberPassword(bool remember, const QString& password);

private:
    UploadSettingsFiles m_files;
};

}  // namespace kavro
