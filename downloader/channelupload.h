#pragma once
// Publishing one channel's material into the station's folder tree on the FTP server, for the
// remote stations to fetch: the channel folder with 播出文件 and 广告文件 (made once, when
// missing), each audio file whose remote copy differs in size, then the tables themselves, last,
// so a remote station never fetches a table before the audio it names. Two kinds: a schedule
// with the audio of its file-play rows, or the ad slot table and ad list with the ad audio.
//
// Uploads go through "name.part" (see FtpClient), so a stopped or cut upload never stands under
// the final name. Two rows naming different local files of the same bare name would overwrite
// each other on the server: the later one is skipped with a warning. Names from table cells pass
// the safe-name rule before they reach the wire.
//
// Runs on the calling thread through the FtpClient it is given; the progress hooks are called
// on that thread.

#include "downloader/ftpclient.h"

#include <QHash>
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

struct ChannelUploadProgress {
    std::function<void(int row, int rows)> row;         // a grid row is reached (rows from 1)
    std::function<void(const QString& name)> fileSent;  // a put begins
};

class ChannelUpload {
public:
    using LogHandler = std::function<void(const QString& line)>;

    ChannelUpload(FtpClient& ftp, QString storeDir, LogHandler log);
    void setProgress(ChannelUploadProgress progress) { m_progress = std::move(progress); }

    // Makes the channel folder and its 播出文件 and 广告文件 folders where missing.
    bool ensureChannelTree(int channel);

    // Uploads the schedule file of the channel and the audio of its file-play rows (paths
    // resolved against stationDir).
    ChannelUploadResult uploadSchedule(int channel, const QString& schedulePath,
                                       const QString& stationDir);

    // Uploads the ad audio named by the channel's ad list in stationDir, then its ad slot table
    // and its ad list.
    ChannelUploadResult uploadAds(int channel, const QString& stationDir);

private:
    QString channelFolder(int channel) const;
    bool ensureFolder(const QString& parent, const QString& name);
    // Login and the channel tree; false (with the failure noted) when the run cannot go on.
    bool begin(int channel, ChannelUploadResult& result);
    // One audio cell of a table row into remoteFolder, unless the remote copy has its size.
    void sendAudio(int row, const QString& cell, const QString& stationDir,
                   const QString& remoteFolder, ChannelUploadResult& result);
    bool put(const QString& local, const QString& remote, ChannelUploadResult& result);
    void failed(ChannelUploadResult& result, const QString& text);

    FtpClient& m_ftp;
    QString m_store;
    LogHandler m_log;
    ChannelUploadProgress m_progress;
    QHash<QString, QString> m_sent;  // bare name on the server -> local file it came from
};

}  // namespace kavro
