#pragma once
// The download page's settings as the timed fetches use them: when the remote station downloader
// is asked to fetch today's and tomorrow's material, for which channels, and how it is to behave
// afterwards. Read from Kavro.INI through the typed keys; the channel choice is the one value
// with a shape of its own (eight "1"/"0" characters, channel 1 first).
//
// Main thread only, like KavroSettings.

#include "playout/kavrosettings.h"

#include <QByteArray>
#include <QString>

namespace kavro {

// The stored channel choice made usable: exactly eight characters "1" or "0"; a shorter value is
// padded with "0", anything but "1" counts as "0", characters past the eighth are dropped.
QString NormalizedChannelMask(const QString& stored);
// The request's channel list: each chosen channel followed by ",", as "1,2,5,"; empty for none.
QByteArray ChannelRequestList(const QString& mask);

struct DownloadSettings {
    bool enabled = false;
    bool today = false;
    int todaySeconds = 12 * 3600 + 60;
    bool tomorrow = false;
    int tomorrowSeconds1 = 16 * 3600 + 60;
    int tomorrowSeconds2 = 22 * 3600 + 60;
    bool exitWhenDone = false;
    bool restartDownloader = false;
    QString channelMask = QStringLiteral("00000000");
    int hangMinutes = 240;

    static DownloadSettings Read(const KavroSettings& settings);
};

// The page's channel check list: reads and writes one channel's place in chkDownChl. Throws
// FileError as KavroSettings does when the file cannot be written.
bool IsDownloadChannelChosen(const KavroSettings& settings, int channel);
void ChooseDownloadChannel(KavroSettings& settings, int channel, bool chosen);

}  // namespace kavro
