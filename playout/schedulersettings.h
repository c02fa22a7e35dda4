#pragma once
// The settings that playing entries, filler music, the time scheduler and the time signals read
// from Kavro.INI, each with the default a station gets when the key is missing. Reads go through
// KavroSettings, which caches them, so the 333 ms tick may ask freely; the settings window writes
// them there.
//
// Main thread only.

#include "playout/kavrosettings.h"

#include <QString>

namespace kavro {

class SchedulerSettings {
public:
    explicit SchedulerSettings(KavroSettings& settings) : m_s(settings) {}

    KavroSettings& store() { return m_s; }

    // Entries.
    // Checked at every start whatever the file says (the key is only written); the settings
    // window may switch it off for the rest of the run.
    bool chkForceStopCB() const { return m_forceStopCB; }
    void setForceStopCB(bool on) { m_forceStopCB = on; }
    bool chkNoStop() const { return b("SHUTDOWN", "NoStop", true); }
    bool chkUseFree() const { return b("START", "chkUseFree", true); }
    bool chkRandomPlay() const { return b("START", "chkRandomPlay", false); }
    bool chkPlayFree() const { return b("START", "chkPlayFree", true); }
    int tbFreeVol() const { return clamp(i("START", "tbFreeVol", -2000), -5000, 0); }
    int spFadeIn() const { return clamp(i("SHUTDOWN", "spFadeIn", 1), 0, 5); }
    int spInResume() const { return clamp(i("SHUTDOWN", "spInResume", 400), 0, 5000); }
    bool chkLastPosPlay() const { return b("START", "chkLastPosPlay", true); }
    // The shared position in the filler list (1-based row of the last title played).
    int LastMusicPos() const { return i("Start", "LastMusicPos", 0); }
    void setLastMusicPos(int row);

    // The scheduler.
    bool chkStrictTime() const { return b("SHUTDOWN", "StrictTime", true); }
    bool chkSameTime() const { return b("SHUTDOWN", "chkSameTime", true); }
    int spFadeOut() const { return clamp(i("SHUTDOWN", "spFadeOut", 3), 0, 5); }
    bool chkDDSB() const { return b("START", "chkDDSB", true); }

    // Time signals.
    bool rbMixedPlay() const { return b("Clock", "rbMixedPlay", true); }
    bool chkDecVol() const { return b("Clock", "chkDecVol", true); }
    bool chkRegHint() const { return b("Clock", "chkRegHint", true); }
    // rdAllChl ("选择频道") unless [SelObject] Channel holds the caption of rdAChl.
    bool rdAllChl() const;
    int TrackVolTime() const { return clamp(i("TimeAlarm", "Volume", 0), -10000, 0); }
    int TrackPanTime() const { return clamp(i("TimeAlarm", "Pan", 0), -10000, 10000); }
    QString chkChl() const { return m_s.chkChl(); }

private:
    bool b(const char* section, const char* key, bool def) const {
        return m_s.readBool(QLatin1String(section), QLatin1String(key), def);
    }
    int i(const char* section, const char* key, int def) const {
        return m_s.readInt(QLatin1String(section), QLatin1String(key), def);
    }
    static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

    KavroSettings& m_s;
    bool m_forceStopCB = true;
};

}  // namespace kavro
