#pragma once
// The keys of Kavro.INI that the settings window edits, each with its section, type, default and
// range. KavroSettings reads and writes them through get()/set(), so the file (cached by
// KavroSettings) stays the one place the values live: the window edits through these keys and
// the rest of the program reads through them.
//
// Names follow the keys in the file (mostly the names of the controls that edit them); one
// constant per key, grouped by section, so keys added later slot in as one line each.

namespace kavro {

struct BoolKey {
    const char* section;
    const char* key;
    bool def;
};

struct IntKey {
    const char* section;
    const char* key;
    int def;
    int min;
    int max;
    // Read as one byte (value mod 256) before the range applies, as the opacity always was.
    bool byteWide = false;
};

// A time of day stored as hh:mm:ss, handled as seconds of the day.
struct TimeKey {
    const char* section;
    const char* key;
    int defSeconds;
};

struct TextKey {
    const char* section;
    const char* key;
    const char* def;  // UTF-8
};

namespace keys {

// [SHUTDOWN]: power, exit and the start-up page.
inline constexpr BoolKey ShutDown{"SHUTDOWN", "ShutDown", false};
inline constexpr IntKey ShutDownTime{"SHUTDOWN", "ShutDownTime", 0, 0, 86399};
inline constexpr IntKey MaxRunTime{"SHUTDOWN", "MaxRunTime", 30, 0, 2147483647};
inline constexpr BoolKey AutoShutDown{"SHUTDOWN", "AutoShutDown", false};
inline constexpr BoolKey chkShutAfterATime{"SHUTDOWN", "chkShutAfterATime", false};
inline constexpr IntKey Interval{"SHUTDOWN", "Interval", 9999, 1, 9999};
inline constexpr BoolKey btnAutoClose{"SHUTDOWN", "btnAutoClose", false};
inline constexpr BoolKey chkHideDeskIcon{"SHUTDOWN", "chkHideDeskIcon", false};
inline constexpr BoolKey chkHideStart{"SHUTDOWN", "chkHideStart", false};
inline constexpr BoolKey chkHideTrayIcon{"SHUTDOWN", "chkHideTrayIcon", false};
inline constexpr BoolKey chkHideTraybar{"SHUTDOWN", "chkHideTraybar", false};
inline constexpr BoolKey chkHideIcon{"SHUTDOWN", "chkHideIcon", false};
inline constexpr BoolKey chkNeedPassWord{"SHUTDOWN", "chkNeedPassWord", false};
inline constexpr BoolKey chkSrvShutDown{"SHUTDOWN", "chkSrvShutDown", false};
inline constexpr BoolKey AutoLoadJM{"SHUTDOWN", "AutoLoadJM", true};
inline constexpr BoolKey ForcePlay{"SHUTDOWN", "ForcePlay", true};
inline constexpr BoolKey CanChgChlState{"SHUTDOWN", "CanChgChlState", true};
inline constexpr BoolKey CanAddPlay{"SHUTDOWN", "CanAddPlay", true};
inline constexpr BoolKey StrictTime{"SHUTDOWN", "StrictTime", true};
inline constexpr BoolKey ShowWave{"SHUTDOWN", "ShowWave", true};
inline constexpr BoolKey ShowVol{"SHUTDOWN", "ShowVol", true};
inline constexpr BoolKey NoStop{"SHUTDOWN", "NoStop", true};
inline constexpr BoolKey chkSameTime{"SHUTDOWN", "chkSameTime", true};
inline constexpr BoolKey chkRcdOper{"SHUTDOWN", "chkRcdOper", true};
inline constexpr BoolKey chkRcdToFile{"SHUTDOWN", "chkRcdToFile", false};
inline constexpr BoolKey chkShowNetStattion{"SHUTDOWN", "chkShowNetStattion", false};
inline constexpr IntKey spDelay{"SHUTDOWN", "spDelay", 20, 0, 120};
inline constexpr IntKey spFadeIn{"SHUTDOWN", "spFadeIn", 1, 0, 5};
inline constexpr IntKey spFadeOut{"SHUTDOWN", "spFadeOut", 3, 0, 5};
inline constexpr IntKey spInResume{"SHUTDOWN", "spInResume", 400, 0, 5000};
inline constexpr TextKey ColorConfigFn{"SHUTDOWN", "ColorConfigFn", "黑色配置.CCF"};
inline constexpr TextKey PowerOffCommand{"SHUTDOWN", "PowerOffCommand", ""};

// [LoadSet]
inline constexpr TimeKey tpAutoClose{"LoadSet", "tpAutoClose", 2 * 3600};

// [START]
inline constexpr BoolKey chkShowMainWin{"START", "chkShowMainWin", true};
inline constexpr BoolKey chkShowOperInfo{"START", "chkShowOperInfo", true};
inline constexpr BoolKey chkOperJMB{"START", "chkOperJMB", false};
inline constexpr BoolKey chkSetMicMute{"START", "chkSetMicMute", true};
inline constexpr BoolKey chkPlayNoAuditor{"START", "chkPlayNoAuditor", true};
inline constexpr BoolKey chkAllowChangePB{"START", "chkAllowChangePB", true};
inline constexpr BoolKey chkForceStopCB{"START", "chkForceStopCB", true};
inline constexpr BoolKey chkUseFree{"START", "chkUseFree", true};
inline constexpr BoolKey chkRandomPlay{"START", "chkRandomPlay", false};
inline constexpr BoolKey chkPlayFree{"START", "chkPlayFree", true};
inline constexpr IntKey tbFreeVol{"START", "tbFreeVol", -2000, -5000, 0};
inline constexpr BoolKey chkTransparent{"START", "chkTransparent", false};
inline constexpr IntKey TransDegree{"START", "TransDegree", 255, 128, 255, true};
inline constexpr TextKey ComDevFn{"START", "ComDevFn", "凯特IPCS-R8-8.SWT"};
inline constexpr BoolKey chkLastPosPlay{"START", "chkLastPosPlay", true};
inline constexpr BoolKey chkDDSB{"START", "chkDDSB", true};
inline constexpr BoolKey chkManu{"START", "chkManu", true};
inline constexpr BoolKey chkShowMP3Pic{"START", "chkShowMP3Pic", true};
inline constexpr BoolKey chkUseSeason{"START", "chkUseSeason", false};
// The download page: the timed fetches by the remote station downloader.
inline constexpr BoolKey chkEanbleFTP{"START", "chkEanbleFTP", false};
inline constexpr BoolKey chkAutoDownToday{"START", "chkAutoDownToday", false};
inline constexpr TimeKey edTodayTime{"START", "edTodayTime", 12 * 3600 + 60};
inline constexpr BoolKey chkAutoDownTomorrow{"START", "chkAutoDownTomorrow", false};
inline constexpr TimeKey edTomorrowTime1{"START", "edTomorrowTime1", 16 * 3600 + 60};
inline constexpr TimeKey edTomorrowTime2{"START", "edTomorrowTime2", 22 * 3600 + 60};
inline constexpr BoolKey chkOverExit{"START", "chkOverExit", false};
inline constexpr BoolKey chkRestartDownloader{"START", "chkRestartDownloader", false};
inline constexpr TextKey chkDownChl{"START", "chkDownChl", "00000000"};
// A download run (the downloader's busy flag) lasting longer than this is taken as hung.
inline constexpr IntKey DownloaderHangMinutes{"START", "DownloaderHangMinutes", 240, 1, 10080};

}  // namespace keys

}  // namespace kavro
