#pragma once
// One download task of a remote station: for each requested channel the ad slot table, the ad
// list with its ad audio, and the schedule chosen for the date with its audio, fetched from the
// station's folder tree on the FTP server, the paths in the tables rewritten to the local folders.
//
// Nothing the playout reads is ever replaced by less than a whole file: audio is downloaded
// beside its target and renamed in; a table is written (atomically) only after it arrived whole,
// parsed, and every audio file it names arrived; otherwise the old table stays and the channel is
// reported failed, so no reload is asked for it. Names from tables and listings pass the
// safe-name rule before they touch a folder or the wire.
//
// Runs on the calling thread through the FtpClient it is given (one login for the whole task).

#include "downloader/ftpclient.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

// "03频道": the channel folder, locally and on the server.
QString ChannelFolderName(int channel);

// The schedule names tried for a channel and date, in order: dated, month-day, weekday, default.
QStringList RemoteScheduleCandidates(const QDate& date, int channel);

// Channels 1..8 from "1,3," (blanks allowed); other pieces go to *refused.
QList<int> ParseChannelList(const QString& text, QStringList* refused);

struct StationDownloadFolders {
    QString storeDir;          // the station root on the server
    QString stationDir;        // local: tables and Data/
    QString scheduleAudioDir;  // local root of schedule audio (default <station>/播出文件)
    QString adAudioDir;        // local root of ad audio (default <station>/广告文件)
};

struct StationDownloadResult {
    int downloaded = 0;        // files fetched
    int skipped = 0;           // audio files of equal size, not fetched again
    QStringList failures;      // one text per file or table that did not arrive whole
    QList<int> readyChannels;  // channels whose schedule and its audio all arrived whole
    bool ok() const { return failures.isEmpty(); }
};

class StationDownload {
public:
    using LogHandler = std::function<void(const QString& line)>;
    // Called once per channel whose schedule is in place, to ask the playout to reload it.
    using ChannelReady = std::function<void(int channel)>;

    StationDownload(FtpClient& ftp, StationDownloadFolders folders, LogHandler log);
    void setChannelReady(ChannelReady ready) { m_ready = std::move(ready); }
    // Called as the task moves on: steps done of the task's steps (each phase of each channel).
    using StepHandler = std::function<void(int done, int total)>;
    void setStepHandler(StepHandler steps) { m_steps = std::move(steps); }
    // Called before an audio file is fetched, with its bare name and the server's size.
    using FileHandler = std::function<void(const QString& name, qint64 size)>;
    void setFileHandler(FileHandler file) { m_file = std::move(file); }

    StationDownloadResult run(const QDate& date, const QList<int>& channels);

private:
    void fetchSlotTable(int channel);
    void fetchAdList(int channel);
    void fetchSchedule(int channel, const QDate& date);
    // Fetches one audio file unless the local copy has the remote size; false when it failed.
    bool fetchAudio(const QString& remote, const QString& local, const QString& verb);
    bool fetchTable(const QString& remote, QByteArray* bytes);
    bool writeTable(const QString& path, const QByteArray& bytes);
    QString remoteChannel(int channel) const;
    void failed(const QString& text);

    FtpClient& m_ftp;
    StationDownloadFolders m_folders;
    LogHandler m_log;
    ChannelReady m_ready;
    StepHandler m_steps;
    FileHandler m_file;
    FtpListing m_root;
    FtpListing m_channel;  // the listing of the channel folder being worked on
    StationDownloadResult m_result;
};

}  // namespace kavro
