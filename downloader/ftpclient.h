#pragma once
// An FTP session on libcurl: one login per client object (the one curl handle and its control
// connection are reused for every operation), binary transfers, GBK names on the wire.
//
// Downloads go to a temporary file in the target folder and are renamed into place only when the
// byte count equals the server's size, so an interrupted run leaves the old file whole (the
// playout may be playing it). Uploads go to "name.part" and are renamed on the server after the
// whole file arrived, so a stopped or cut upload never stands under the final name.
//
// Every operation blocks the calling thread; call them all from one thread. stop() may be called
// from any thread and aborts the operation in progress within one progress tick; later operations
// fail at once until clearStop(). A dead server never hangs: the connect time-out and the
// low-speed abort end the operation. The dialogue is handed to the log handler with the password
// hidden.

#include "downloader/ftplisting.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace kavro {

struct FtpSettings {
    QString host;  // name or address, optionally "host:port"
    int port = 21;
    QString user;
    QString password;
    bool useTls = false;       // explicit TLS (AUTH TLS) on control and data connections
    QString caFile;            // extra CA bundle for a private server certificate
    int connectTimeoutS = 15;  // connecting and logging in
    int lowSpeedTimeS = 30;    // abort when under 1 byte/s for this long (and reply waits)
};

class FtpClient {
public:
    // Called with bytes done and total (-1 when unknown) at most 20 times a second, on the
    // calling thread; hand it to the main thread with a queued call.
    using ProgressHandler = std::function<void(qint64 done, qint64 total)>;
    // One line of the FTP dialogue or a failure text, password hidden.
    using LogHandler = std::function<void(const QString& line)>;

    explicit FtpClient(FtpSettings settings);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void setProgressHandler(ProgressHandler handler);
    void setLogHandler(LogHandler handler);

    // Connects and logs in (at most once while the connection stays up); false on failure.
    bool login();
    // The folder the server put us in at login ("/" usually); empty before login.
    QString homeFolder() const { return m_home; }

    // Remote paths are "/"-separated, absolute or relative to the login folder, in plain text;
    // they are GBK-encoded and percent-encoded for the wire here.

    // The size of a remote file; -1 when it does not exist, -2 on any other failure.
    qint64 size(const QString& remotePath);
    // The detailed listing of a remote folder; false on failure.
    bool list(const QString& remoteFolder, FtpListing* out);
    // Makes one remote folder; false on failure (also when it exists).
    bool makeFolder(const QString& remotePath);
    // Uploads a local file to remotePath via remotePath + ".part" and a rename on the server.
    bool upload(const QString& localPath, const QString& remotePath);
    // Downloads remotePath to localPath through a temporary file in the same local folder,
    // replacing localPath only when the byte count equals the remote size. remoteSize is the
    // size already asked for, or -1 to ask here.
    bool download(const QString& remotePath, const QString& localPath, qint64 remoteSize = -1);

    // A small remote file (a table) into memory, whole or not at all.
    bool fetch(const QString& remotePath, QByteArray* out, qint64 remoteSize = -1);

    void stop();
    void clearStop();
    bool stopped() const { return m_stop.load(); }

    // True after the connection was lost or refused (a time-out, a reset, a dead or hung server,
    // a failed login, a stop). Every later operation then fails at once instead of connecting
    // again, so a run over thousands of rows ends quickly and never logs in twice; login() tries
    // afresh.
    bool connectionLost() const { return m_lost; }

    // Logins sent on the wire since construction (one per run is the goal).
    int loginCount() const { return m_logins; }
    QString lastError() const { return m_error; }

private:
    struct Curl;
    QByteArray urlFor(const QString& remotePath, bool folder) const;
    QByteArray wirePath(const QString& remotePath) const;
    void prepare();
    bool perform(const QString& what);
    // Runs the prepared operation; notes a lost connection.
    int performRaw(const QString& what);
    void fail(const QString& text);
    static int onProgress(void* self, long long dltotal, long long dlnow, long long ultotal,
                          long long ulnow);
    static int onDebug(void* handle, int type, char* data, size_t size, void* self);

    FtpSettings m_settings;
    std::unique_ptr<Curl> m_curl;
    ProgressHandler m_progress;
    LogHandler m_log;
    std::atomic<bool> m_stop{false};
    qint64 m_lastProgressMs = -1000;
    int m_logins = 0;
    bool m_loggedIn = false;
    bool m_lost = false;
    QString m_home;
    QString m_error;
    QByteArray m_lastCommand;  // the last command sent, for reading its reply
};

}  // namespace kavro
