#pragma once
// Browsing the FTP server from the downloader's window to choose the station root: log in, list
// a folder, go into a subfolder or up, and take the current folder as the station root. The FTP
// work runs on a worker thread of its own (one login for the whole session), so the window stays
// live while a slow server answers; only one operation runs at a time and requests made meanwhile
// are refused with a message.
//
// The object and its signals live on the main thread.

#include "downloader/ftpclient.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace kavro {

// "/a/b/c" -> "c"; "/" for a path with fewer than two components ("/a" or "/").
QString StationNameOfFolder(const QString& folder);
// The folder above "/a/b" ("/a"); "/" stays "/".
QString ParentFolder(const QString& folder);

class RemoteBrowser : public QObject {
    Q_OBJECT
public:
    explicit RemoteBrowser(QObject* parent = nullptr);
    ~RemoteBrowser() override;

    // Logs in with these settings and lists the login folder.
    void connectTo(const FtpSettings& settings);
    void disconnectFromServer();
    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_busy; }

    // Lists a folder (absolute, or relative to the current one) and makes it current.
    void enter(const QString& folder);
    void up() { enter(ParentFolder(m_current)); }
    const QString& currentFolder() const { return m_current; }

signals:
    void connectedChanged(bool connected);
    void listed(const QString& folder, const QStringList& folders, const QStringList& files);
    void failed(const QString& message);

private:
    void run(const QString& folder, bool login);

    std::unique_ptr<FtpClient> m_ftp;
    QThread* m_thread = nullptr;
    QString m_current = QStringLiteral("/");
    bool m_connected = false;
    bool m_busy = false;
    bool m_abandoned = false;  // disconnected while an operation ran: drop its answer
};

}  // namespace kavro
