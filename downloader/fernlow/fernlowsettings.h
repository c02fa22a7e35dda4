#pragma once
// The remote station downloader's own settings file (Fernlow.INI in the station folder): the
// server, the account, the station root on the server, the local folders and the window place.
// Every value is written the moment it changes, atomically.
//
// The file may hold the FTP password, so it is only ever readable by its owner: before any write
// a missing file is created with mode 0600 and an existing one is narrowed to 0600, and the
// atomic rewrite keeps those permissions, so the password never stands in a file others can read.
// The password is written only while "记住密码" (chkMima) is on; turning it off empties it.
//
// Main thread only. Writes throw FileError.

#include <QString>

namespace kavro {

class FernlowSettings {
public:
    explicit FernlowSettings(QString path);
    const QString& path() const { return m_path; }

    // Section "Start".
    QString value(const QString& key, const QString& def = {}) const;
    void setValue(const QString& key, const QString& value);

    bool rememberPassword() const;
    // Stores the choice and the password (empty when not remembered).
    void setPassword(const QString& password, bool remember);

    // Section "START": WindowsL3, WindowsT3, WindowsW3, WindowsH3.
    int windowValue(const QString& key, int def) const;
    void setWindowValue(const QString& key, int value);

private:
    void write(const QString& section, const QString& key, const QString& value);
    QString m_path;
};

}  // namespace kavro
