#pragma once
// Publishing one channel's schedule and the audio it plays into the station's folder tree on the
// FTP server, for the remote stations to fetch: the channel folder with 播出文件 and 广告文件
// (made once, when missing), each audio file whose remote copy differs in size, then the
// schedule itself, last, so a remote station never fetches a schedule before its audio.
//
// Uploads go through "name.part" (see FtpClient), so a stopped or cut upload never stands under
// the final name. Two rows naming different local files of the same bare name would overwrite
// each other on the server: the later one is skipped with a warning.
//
// Runs on the calling thread through the FtpClient it is given.

#include "downloader/ftpclient.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

struct ChannelUploadResult {
    int uploaded = 0;
    int skipped = 0;       // remote copy of the same size
    QStringList warnings;  // duplicate bare names, missing local files
    QStringList failures;  // files that did not arrive
    bool ok() const { return failures.isEmpty(); }
};

class ChannelUpload {
public:
    using LogHandler = std::function<void(const QString& line)>;

    ChannelUpload(FtpClient& ftp, QString storeDir, LogHandler log);

    // Makes the channel folder and its 播出文件 and 广告文件 folders where missing.
    bool ensureChannelTree(int channel);

    // Uploads the schedule file of the channel and the audio of its file-play rows (paths
    // resolved against stationDir).
    ChannelUploadResult uploadSchedule(int channel, const QString& schedulePath,
                                       const QString& stationDir);

private:
    QString channelFolder(int channel) const;
    bool ensureFolder(const QString& parent, const QString& name);

    FtpClient& m_ftp;
    QString m_store;
    LogHandler m_log;
};

}  // namespace kavro
