#pragma once
// The FTP session of an upload window: login, folder browsing, creating the station folder tree
// and the upload run of one channel (see ChannelUpload), all on one transfer thread of its own so
// the window stays responsive and a stop takes effect at once, even in the middle of a put.
//
// Every request is queued to the transfer thread and runs in the order asked; the results come
// back as signals. Progress reaches the window at most 20 times a second. A stopped or lost
// connection is logged in again by the next request.
//
// Thread rules: construct, call and destroy on the main thread (stop() from any thread); every
// signal is emitted on the main thread. Destruction stops a running transfer and disconnects.

#include "downloader/ftpclient.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace kavro {

struct UploadJob {
    enum class Kind { Schedule, Ads };
    Kind kind = Kind::Schedule;
    int channel = 1;
    QString stationDir;    // where relative audio paths and the ad tables are found
    QString schedulePath;  // Kind::Schedule: the schedule file to publish
    QString storeDir;      // the station root on the server
};

class TUpLoadJM : public QObject {
    Q_OBJECT
public:
    explicit TUpLoadJM(QObject* parent = nullptr);
    ~TUpLoadJM() override;

    // Logs in with these settings (an earlier connection is closed first) and lists the folder
    // the server put us in.
    void connectTo(const FtpSettings& settings);
    void disconnectFrom();
    // Changes into an absolute remote folder and lists it.
    void changeFolder(const QString& folder);
    void parentFolder();
    void relist();
    // Makes the station folder in the current folder unless listed, changes into it and, when
    // that worked, reports it as the new store folder and makes the channel's folders in it.
    void makeStationTree(const QString& station, int channel);
    void startUpload(const UploadJob& job);
    // Aborts the transfer in progress and ends the upload run. Any thread.
    void stop();

    bool isConnected() const { return m_connected; }
    bool isUploading() const { return m_uploading; }
    QString currentFolder() const { return m_current; }

signals:
    void logLine(const QString& line);
    void connectedChanged(bool connected);
    void listed(const QString& folder, const kavro::FtpListing& listing);
    void storeDirChanged(const QString& storeDir);
    // The put in progress: bytes sent of total, and the remote file's name.
    void fileProgress(qint64 done, qint64 total, const QString& name);
    // The grid row the run has reached.
    void taskProgress(int row, int rows);
    void uploadFinished(bool ok);
    // A request finished (its results were signalled before).
    void requestDone();

private:
    // Transfer thread only.
    void post(std::function<void()> work);
    FtpClient* ready();
    bool listInto(const QString& folder);
    void runUpload(const UploadJob& job);
    void runTree(const QString& station, int channel);
    void log(const QString& line);
    void toMain(std::function<void()> call);

    QThread* m_thread;
    QObject* m_worker;

    // Transfer thread only (m_client's pointer also read by stop() under m_clientLock).
    std::unique_ptr<FtpClient> m_client;
    QMutex m_clientLock;
    QString m_workerFolder;
    std::atomic<bool> m_stopRequested{false};

    // Main thread mirrors.
    bool m_connected = false;
    bool m_uploading = false;
    QString m_current;
};

}  // namespace kavro
