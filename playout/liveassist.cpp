/*
 * Ties the presenter's two lists, their two players and the overlay to the settings store. Each
 * setter applies a value to the object it belongs to and writes it under the "Start" or "AddSound"
 * section, and each getter reads it back with a default. Restore runs the other way at startup: it
 * reopens the remembered lists and hands the stored devices and continuous switch to the players.
 * The key for a list or player is chosen by comparing its address with the live members, so any
 * other one passed in is stored under the effects key.
 */
#include "playout/liveassist.h"

#include "playout/kavrosettings.h"

namespace kavro {

namespace {
const QString kStart = QStringLiteral("Start");
const QString kAddSound = QStringLiteral("AddSound");
// Used when the settings hold no overlay volume; it lies inside LiveOverlay's
// kMinVolume..kMaxVolume range, so the clamp in overlayVolume leaves it unchanged.
constexpr int kDefaultOverlayVolume = -500;
constexpr int kDefaultOverlayPan = 50;
}  // namespace

// The lists are declared before the players, so each list already exists when its player hooks the
// list's rowRemoved and cleared callbacks in its constructor.
LiveAssist::LiveAssist(const TAudioDeviceList& devices, Clock& clock, KavroSettings& settings,
                       std::array<TChannel, kChannelCount>& channels, const QString& stationDir,
                       QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_liveList(LiveListKind::Live, stationDir),
      m_effectsList(LiveListKind::Effects, stationDir),
      m_livePlayer(devices, clock, m_liveList, this),
      m_effectsPlayer(devices, clock, m_effectsList, this),
      m_overlay(channels, stationDir) {}

// An empty stored name leaves a list as constructed, and a name with the wrong extension is
// refused by LiveList::open, which also leaves the list unchanged. A missing device entry reads as
// -1, and setDeviceIndex also maps an index beyond the device list to -1, so no device is chosen.
void LiveAssist::Restore() {
    const QString live = m_settings.readString(kStart, QStringLiteral("OpenManuTab"));
    if (!live.isEmpty())
        m_liveList.open(live);
    const QString effects = m_settings.readString(kStart, QStringLiteral("OpenAudioTab"));
    if (!effects.isEmpty())
        m_effectsList.open(effects);
    m_livePlayer.setDeviceIndex(m_settings.readInt(kStart, QStringLiteral("cbManuDevID"), -1));
    m_effectsPlayer.setDeviceIndex(m_settings.readInt(kStart, QStringLiteral("cbAudioDevID"), -1));
    // Only the live player's continuous switch is stored; the effects player keeps its constructed
    // default.
    m_livePlayer.setContinuous(m_settings.get(keys::chkManu));
}

// The path is written only after the list accepted it, so a refused file never replaces the last
// good list in the settings.
bool LiveAssist::OpenList(LiveList& list, const QString& path) {
    if (!list.open(path))
        return false;
    m_settings.writeString(
        kStart,
        &list == &m_liveList ? QStringLiteral("OpenManuTab") : QStringLiteral("OpenAudioTab"),
        path);
    return true;
}

// saveAs may change the extension, so the path actually written is stored, not the one asked for:
// "/d/show.txt" on the live list is saved and remembered as "/d/show.ZBT". If saveAs throws, the
// setting stays as it was.
QString LiveAssist::SaveListAs(LiveList& list, const QString& path) {
    const QString saved = list.saveAs(path);
    m_settings.writeString(
        kStart,
        &list == &m_liveList ? QStringLiteral("OpenManuTab") : QStringLiteral("OpenAudioTab"),
        saved);
    return saved;
}

// The index is stored as given, even when setDeviceIndex turned it into -1; Restore maps it the
// same way on the next start.
void LiveAssist::ChooseDevice(LivePlayer& player, int index) {
    player.setDeviceIndex(index);
    m_settings.writeInt(
        kStart,
        &player == &m_livePlayer ? QStringLiteral("cbManuDevID") : QStringLiteral("cbAudioDevID"),
        index);
}

void LiveAssist::SetContinuous(bool on) {
    m_livePlayer.setContinuous(on);
    m_settings.set(keys::chkManu, on);
}

bool LiveAssist::showCover() const {
    return m_settings.get(keys::chkShowMP3Pic);
}

void LiveAssist::SetShowCover(bool on) {
    m_settings.set(keys::chkShowMP3Pic, on);
}

QString LiveAssist::overlayFile() const {
    return m_settings.readString(kStart, QStringLiteral("AddPlay"));
}

void LiveAssist::SetOverlayFile(const QString& file) {
    m_settings.writeString(kStart, QStringLiteral("AddPlay"), file);
}

bool LiveAssist::overlayLoop() const {
    return m_settings.readBool(kAddSound, QStringLiteral("Loop"), true);
}

void LiveAssist::SetOverlayLoop(bool on) {
    m_settings.writeBool(kAddSound, QStringLiteral("Loop"), on);
}

// Clamped on reading, so a stored -9000 comes back as -5000.
int LiveAssist::overlayVolume() const {
    return qBound(LiveOverlay::kMinVolume,
                  m_settings.readInt(kAddSound, QStringLiteral("Volume"), kDefaultOverlayVolume),
                  LiveOverlay::kMaxVolume);
}

// A stored pan outside -10000..10000 is clamped to the nearer end.
int LiveAssist::overlayPan() const {
    return qBound(-10000, m_settings.readInt(kAddSound, QStringLiteral("Pan"), kDefaultOverlayPan),
                  10000);
}

// With remember false, the value is applied without being stored, so the next session starts from
// the stored value. A volume above 0 is still stored here, even though LiveOverlay::SetVolume
// ignores it.
void LiveAssist::SetOverlayVolume(const QList<int>& channels, int volume, bool remember) {
    if (remember)
        m_settings.writeInt(kAddSound, QStringLiteral("Volume"), volume);
    m_overlay.SetVolume(channels, volume);
}

void LiveAssist::SetOverlayPan(const QList<int>& channels, int pan, bool remember) {
    if (remember)
        m_settings.writeInt(kAddSound, QStringLiteral("Pan"), pan);
    m_overlay.SetPan(channels, pan);
}

}  // namespace kavro
