/*
 * Holds two path helpers and RemoteBrowser. RemoteBrowser runs each login-and-list step on a new
 * QThread made by run() and receives the result on its own thread through the thread's finished
 * signal. m_busy allows one operation at a time. The worker gets a raw pointer to the FtpClient
 * held in m_ftp, so the client must outlive the thread. For that reason, a disconnect while busy
 * only sets m_abandoned, and the finished handler drops the client later.
 */
#include "downloader/fernlow/remotebrowser.h"

#include <QThread>

namespace kavro {

QString StationNameOfFolder(const QString& folder) {
    // Empty parts are skipped, so "/a/b/" still gives "b".
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? QStringLiteral("/") : parts.last();
}

QString ParentFolder(const QString& folder) {
    // "/a/b/" gives "/a", and "" gives "/".
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

RemoteBrowser::RemoteBrowser(QObject* parent) : QObject(parent) {}

RemoteBrowser::~RemoteBrowser() {
    if (m_thread) {
        m_ftp->stop();
        // Disconnecting first stops the finished handler from running against a destroyed object.
        // wait() then blocks until the worker has left the client.
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
}

void RemoteBrowser::connectTo(const FtpSettings& settings) {
    if (m_busy) {
        emit failed(QStringLiteral("正在等待FTP网站回答"));
        return;
    }
    m_abandoned = false;
    // Each connect builds a new client and starts again at "/".
    m_ftp = std::make_unique<FtpClient>(settings);
    m_current = QStringLiteral("/");
    // An empty folder tells the worker to list the login (home) folder.
    run(QString(), true);
}

void RemoteBrowser::disconnectFromServer() {
    if (m_busy) {
        // The client cannot be reset yet because the worker still uses it; the finished handler
        // resets it.
        m_ftp->stop();
        m_abandoned = true;
    } else {
        m_ftp.reset();
    }
    if (m_connected) {
        m_connected = false;
        emit connectedChanged(false);
    }
}

void RemoteBrowser::enter(const QString& folder) {
    if (!m_connected || !m_ftp) {
        emit failed(QStringLiteral("还没有登录FTP网站"));
        return;
    }
    if (m_busy) {
        emit failed(QStringLiteral("正在等待FTP网站回答"));
        return;
    }
    // With current "/a", "sub" becomes "/a/sub". With current "/", "sub" becomes "/sub" and gets
    // no doubled slash.
    const QString target =
        folder.startsWith(QLatin1Char('/'))
            ? folder
            : (m_current.endsWith(QLatin1Char('/')) ? m_current : m_current + QLatin1Char('/')) +
                  folder;
    run(target, false);
}

void RemoteBrowser::run(const QString& folder, bool login) {
    m_busy = true;
    struct Result {
        bool ok = false;
        QString folder;
        QString error;
        FtpListing listing;
    };
    // The result is shared because the worker lambda writes it and the finished lambda reads it
    // after the thread has ended.
    auto result = std::make_shared<Result>();
    FtpClient* ftp = m_ftp.get();
    m_thread = QThread::create([ftp, folder, login, result] {
        if (login && !ftp->login()) {
            result->error =
                QStringLiteral("登录失败,检查网站名称和账号/密码是否正确 ") + ftp->lastError();
            return;
        }
        result->folder = folder.isEmpty() ? ftp->homeFolder() : folder;
        if (result->folder.isEmpty())
            result->folder = QStringLiteral("/");
        result->ok = ftp->list(result->folder, &result->listing);
        if (!result->ok)
            result->error = QStringLiteral("进入指定目录失败 ") + result->folder +
                            QLatin1Char(' ') + ftp->lastError();
    });
    // Using this as the context makes the handler run on this object's thread, so the members are
    // changed there only.
    connect(m_thread, &QThread::finished, this, [this, login, result] {
        delete m_thread;
        m_thread = nullptr;
        m_busy = false;
        if (m_abandoned) {  // disconnected meanwhile
            m_abandoned = false;
            m_ftp.reset();
            return;
        }
        // A login failure is recognised by its message prefix. The client is dropped and
        // connectedChanged is never sent. If the login works but the listing fails, the browser
        // still counts as connected.
        if (login && result->error.startsWith(QStringLiteral("登录失败"))) {
            m_ftp.reset();
            emit failed(result->error);
            return;
        }
        if (login) {
            m_connected = true;
            emit connectedChanged(true);
        }
        if (!result->ok) {
            emit failed(result->error);
            return;
        }
        // The current folder changes only after a successful listing, so a failed enter leaves it
        // as it was.
        m_current = result->folder;
        QStringList folders, files;
        for (const FtpEntry& e : result->listing.entries) {
            if (e.name == QLatin1String(".") || e.name == QLatin1String(".."))
                continue;
            (e.isFolder ? folders : files).append(e.name);
        }
        emit listed(m_current, folders, files);
    });
    m_thread->start();
}

}  // namespace kavro
