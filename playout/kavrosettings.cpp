/*
 * Reads and writes Kavro.INI through a cache of raw texts, keyed by section and key in lower case,
 * so each key is read from the file at most once until reload() empties the cache. The typed
 * readers, and the get/set pairs for the keys of settingskeys.h, all go through readString and
 * writeString. Writes go to the file first and only then into the cache.
 */
#include "playout/kavrosettings.h"

#include "common/inifile.h"
#include "common/stationpaths.h"
#include "common/timetext.h"

#include <QDir>

#include <algorithm>

namespace kavro {

// Asking for "Kavro.INI" where only "KAVRO.INI" exists gives that file. When neither exists, the
// exact name under the station folder is returned so that it can be created.
QString StationFile(const QString& stationDir, const QString& name) {
    const QString exact = QDir(stationDir).filePath(name);
    const QString found = FindPathIgnoringCase(QDir(stationDir).absoluteFilePath(name));
    return found.isEmpty() ? exact : found;
}

KavroSettings::KavroSettings(const QString& iniPath) : m_path(iniPath) {}

// The newline between the two parts keeps section "ab" with key "c" apart from section "a" with
// key "bc".
QString KavroSettings::cacheKey(const QString& section, const QString& key) {
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}

QString KavroSettings::readString(const QString& section, const QString& key,
                                  const QString& def) const {
    const QString k = cacheKey(section, key);
    auto it = m_cache.constFind(k);
    if (it == m_cache.constEnd()) {
        // A null default marks "missing" in the cache: ReadIniStringDef hands it back unchanged.
        it = m_cache.insert(k, ReadIniStringDef(m_path, section, key, QString()));
    }
    // The default is applied on each call, not cached, so two callers can use different defaults
    // for the same missing key.
    return it->isNull() ? def : *it;
}

bool KavroSettings::IsTrueText(const QString& text) {
    const QString t = text.trimmed().toUpper();
    return t == QLatin1String("YES") || t == QLatin1String("TRUE");
}

bool KavroSettings::readBool(const QString& section, const QString& key, bool def) const {
    // Only a missing key gives def; any present text that is not YES or TRUE reads as false.
    const QString v = readString(section, key);
    if (v.isNull())
        return def;
    return IsTrueText(v);
}

int KavroSettings::readInt(const QString& section, const QString& key, int def) const {
    bool ok = false;
    // Surrounding spaces are trimmed, so " 12 " gives 12. A missing key is null and fails toInt,
    // so it gives def.
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

int KavroSettings::readTimeSeconds(const QString& section, const QString& key,
                                   int defSeconds) const {
    const QString v = readString(section, key);
    // A blank value counts as missing here, not only an absent key.
    if (v.trimmed().isEmpty())
        return defSeconds;
    return static_cast<int>(TimeToSeconds(v));
}

void KavroSettings::writeString(const QString& section, const QString& key, const QString& value) {
    WriteIniString(m_path, section, key, value);
    // A null value is cached as an empty string, so later reads see a present, empty key rather
    // than a missing one.
    m_cache.insert(cacheKey(section, key), value.isNull() ? QStringLiteral("") : value);
}

void KavroSettings::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, BoolText(value));
}

void KavroSettings::writeInt(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

namespace {
QString l1(const char* s) {
    return QString::fromLatin1(s);
}
// A byte-wide key wraps into 0..255 before the clamp: -1 becomes 255 and 300 becomes 44. The
// result is then held to min..max.
int inRange(const IntKey& k, int v) {
    if (k.byteWide)
        v = ((v % 256) + 256) % 256;
    return std::clamp(v, k.min, k.max);
}
}  // namespace

bool KavroSettings::get(const BoolKey& k) const {
    return readBool(l1(k.section), l1(k.key), k.def);
}
int KavroSettings::get(const IntKey& k) const {
    return inRange(k, readInt(l1(k.section), l1(k.key), k.def));
}
int KavroSettings::get(const TimeKey& k) const {
    return readTimeSeconds(l1(k.section), l1(k.key), k.defSeconds);
}
QString KavroSettings::get(const TextKey& k) const {
    return readString(l1(k.section), l1(k.key), QString::fromUtf8(k.def));
}
void KavroSettings::set(const BoolKey& k, bool value) {
    writeBool(l1(k.section), l1(k.key), value);
}
void KavroSettings::set(const IntKey& k, int value) {
    // The value is brought into range before it is written, so it reads back unchanged through
    // get.
    writeInt(l1(k.section), l1(k.key), inRange(k, value));
}
void KavroSettings::set(const TimeKey& k, int seconds) {
    writeString(l1(k.section), l1(k.key), SecondsToTime(seconds));
}
void KavroSettings::set(const TextKey& k, const QString& value) {
    writeString(l1(k.section), l1(k.key), value);
}

bool KavroSettings::sectionExists(const QString& section) const {
    return IniSectionExists(m_path, section);
}

// Also drops the cached missing markers, so keys added by another writer are found on the next
// read.
void KavroSettings::reload() {
    m_cache.clear();
}

// Cut to 8 characters and padded with '0': "101" gives "10100000", and a missing key gives
// "00000000".
QString KavroSettings::channelMask(const QString& section, const QString& key) const {
    QString mask = readString(section, key).left(8);
    while (mask.size() < 8)
        mask += QLatin1Char('0');
    return mask;
}

}  // namespace kavro
