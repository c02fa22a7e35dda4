#pragma once
// The station's settings file Kavro.INI as the playout program sees it: every value is read with
// its default (and kept in memory, so the 333 ms scheduler can ask freely) and every change is
// written to the file at once; there is no save step. Section and key names match without regard
// to case, as in the file itself.
//
// Main thread only. Another program (Corvane) writes the same file: reload() drops the cached
// values so the next reads see its changes.

#include "playout/settingskeys.h"

#include <QHash>
#include <QString>

namespace kavro {

// A fixed file of the station folder: the exact name, else a file whose name differs only in
// letter case (KAVRO.INI copied from a Windows station), else the exact name for creating it.
QString StationFile(const QString& stationDir, const QString& name);

class KavroSettings {
public:
    explicit KavroSettings(const QString& iniPath);

    const QString& path() const { return m_path; }

    // Plain values: a missing key gives the default.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Boolean text: true exactly when the upper-cased text is "YES" or "TRUE".
    bool readBool(const QString& section, const QString& key, bool def) const;
    // Decimal text; bad text gives the default.
    int readInt(const QString& section, const QString& key, int def) const;
    // A time text hh:mm:ss read as seconds; a missing key gives defSeconds.
    int readTimeSeconds(const QString& section, const QString& key, int defSeconds) const;

    // Writes at once. Throws FileError when the file cannot be written; the cached value is
    // changed only after the write succeeded, so memory never claims what the file lacks.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeInt(const QString& section, const QString& key, int value);

    // The typed keys of settingskeys.h: their default when missing, ints kept in their range.
    bool get(const BoolKey& k) const;
    int get(const IntKey& k) const;
    int get(const TimeKey& k) const;  // seconds of the day
    QString get(const TextKey& k) const;
    // Write at once, as writeString; an int is stored inside its range, a time as hh:mm:ss.
    void set(const BoolKey& k, bool value);
    void set(const IntKey& k, int value);
    void set(const TimeKey& k, int seconds);
    void set(const TextKey& k, const QString& value);

    void reload();
    bool sectionExists(const QString& section) const;

    static bool IsTrueText(const QString& text);
    static QString BoolText(bool value) {
        return value ? QStringLiteral("YES") : QStringLiteral("NO");
    }

    // The keys the playout start-up and the channel set-up read, with their defaults.
    int LoadTime() const {
        return readTimeSeconds(QStringLiteral("LoadSet"), QStringLiteral("LoadTime"), 0);
    }
    bool chkPlayNoAuditor() const {
        return readBool(QStringLiteral("START"), QStringLiteral("chkPlayNoAuditor"), true);
    }
    bool chkUseSeason() const {
        return readBool(QStringLiteral("START"), QStringLiteral("chkUseSeason"), false);
    }
    bool chkShowMainWin() const {
        return readBool(QStringLiteral("START"), QStringLiteral("chkShowMainWin"), true);
    }
    bool chkForcePlay() const {
        return readBool(QStringLiteral("SHUTDOWN"), QStringLiteral("ForcePlay"), true);
    }
    bool chkCanChgChlState() const {
        return readBool(QStringLiteral("SHUTDOWN"), QStringLiteral("CanChgChlState"), true);
    }
    bool chkCanAddPlay() const {
        return readBool(QStringLiteral("SHUTDOWN"), QStringLiteral("CanAddPlay"), true);
    }
    bool chkRcdOper() const {
        return readBool(QStringLiteral("SHUTDOWN"), QStringLiteral("chkRcdOper"), true);
    }
    bool chkRcdToFile() const {
        return readBool(QStringLiteral("SHUTDOWN"), QStringLiteral("chkRcdToFile"), false);
    }
    bool chkShutDown() const {
        return readBool(QStringLiteral("SHUTDOWN"), QStringLiteral("ShutDown"), false);
    }
    int MaxRunTime() const {
        return readInt(QStringLiteral("SHUTDOWN"), QStringLiteral("MaxRunTime"), 30);
    }
    // Eight "1"/"0" characters, the k-th for channel k; short texts are padded with "0".
    QString chkGG() const {
        return channelMask(QStringLiteral("SelGGChl"), QStringLiteral("chkGG"));
    }
    QString chkChl() const {
        return channelMask(QStringLiteral("SelObject"), QStringLiteral("chkChl"));
    }

    // Station-wide audio choices for a station without sound cards.
    int VirtualDevices() const {
        return readInt(QStringLiteral("Audio"), QStringLiteral("VirtualDevices"), 0);
    }
    QString AirCheckDir() const {
        return readString(QStringLiteral("Audio"), QStringLiteral("AirCheckDir"));
    }
    QString VirtualInputs() const {
        return readString(QStringLiteral("Audio"), QStringLiteral("VirtualInputs"));
    }

private:
    QString channelMask(const QString& section, const QString& key) const;
    static QString cacheKey(const QString& section, const QString& key);

    QString m_path;
    // Missing keys are cached as null strings so that a missing key is not looked up again.
    mutable QHash<QString, QString> m_cache;
};

}  // namespace kavro
