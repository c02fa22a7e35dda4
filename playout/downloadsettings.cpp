/*
 * Turns the stored download settings into usable values and reads or writes single channels of the
 * channel mask. Every reader goes through NormalizedChannelMask, so even a malformed stored value
 * yields eight places.
 */
#include "playout/downloadsettings.h"

namespace kavro {

QString NormalizedChannelMask(const QString& stored) {
    QString mask(8, QLatin1Char('0'));
    // Example: "1x1" becomes "10100000", and "1111111111" keeps only its first eight characters.
    for (int i = 0; i < 8 && i < stored.size(); ++i) {
        if (stored[i] == QLatin1Char('1'))
            mask[i] = QLatin1Char('1');
    }
    return mask;
}

QByteArray ChannelRequestList(const QString& mask) {
    const QString m = NormalizedChannelMask(mask);
    QByteArray list;
    // Example: "10100001" gives "1,3,8,".
    for (int i = 0; i < 8; ++i) {
        if (m[i] == QLatin1Char('1'))
            list += QByteArray::number(i + 1) + ',';
    }
    return list;
}

DownloadSettings DownloadSettings::Read(const KavroSettings& s) {
    DownloadSettings d;
    d.enabled = s.get(keys::chkEanbleFTP);
    d.today = s.get(keys::chkAutoDownToday);
    d.todaySeconds = s.get(keys::edTodayTime);
    d.tomorrow = s.get(keys::chkAutoDownTomorrow);
    d.tomorrowSeconds1 = s.get(keys::edTomorrowTime1);
    d.tomorrowSeconds2 = s.get(keys::edTomorrowTime2);
    d.exitWhenDone = s.get(keys::chkOverExit);
    d.restartDownloader = s.get(keys::chkRestartDownloader);
    d.channelMask = NormalizedChannelMask(s.get(keys::chkDownChl));
    d.hangMinutes = s.get(keys::DownloaderHangMinutes);
    return d;
}

bool IsDownloadChannelChosen(const KavroSettings& settings, int channel) {
    return channel >= 1 && channel <= 8 &&
           NormalizedChannelMask(settings.get(keys::chkDownChl))[channel - 1] == QLatin1Char('1');
}

void ChooseDownloadChannel(KavroSettings& settings, int channel, bool chosen) {
    if (channel < 1 || channel > 8)
        return;
    QString mask = NormalizedChannelMask(settings.get(keys::chkDownChl));
    // The whole normalized mask is written back, so a malformed stored value becomes normalized at
    // the first change.
    mask[channel - 1] = chosen ? QLatin1Char('1') : QLatin1Char('0');
    settings.set(keys::chkDownChl, mask);
}

}  // namespace kavro
