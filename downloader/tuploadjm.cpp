/*
 * Runs an upload window's FTP work on a private thread. Each public request wraps its work in a
 * lambda that post() queues to m_worker, which lives on m_thread, so requests run one at a time in
 * the order asked. Results travel back through toMain(), which queues a lambda to this object on
 * the main thread; there the signals are emitted and the mirrors m_connected, m_uploading and
 * m_current are updated. m_client is used on the transfer thread. m_clientLock guards its pointer
 * so that stop() can reach it, and m_stopRequested carries a stop that arrives before a request
 * starts.
 */
#include "downloader/tuploadjm.h"

#include "downloader/channelupload.h"
#include "downloader/safename.h"
#include "downloader/stationdownload.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTime>

namespace kavro {

namespace {

// 50 ms between row updates keeps row progress to at most 20 signals a second.
constexpr qint64 kProgressIntervalMs = 50;

QString Now() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QString Join(const QString& folder, const QString& name) {
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name;
}

QString ParentOf(const QString& folder) {
    // Trailing slashes are dropped before cutting: "/a/b/" gives "/a", "/a" gives "/", and "/" or
    // a name without any slash also gives "/".
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    const qsizetype slash = f.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : f.left(slash);
}

}  // namespace

TUpLoadJM::TUpLoadJM(QObject* parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(new QObject) {
    m_thread->setObjectName(QStringLiteral("ftp upload"));
    m_worker->moveToThread(m_thread);
    // The worker has no parent, so it is deleted through deleteLater once the thread's loop has
    // finished.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

TUpLoadJM::~TUpLoadJM() {
    // Stopping first aborts a transfer in progress. The client reset is queued behind any work
    // already posted, and wait() blocks until the thread has ended.
    stop();
    // The client says goodbye on the thread that used it.
    post([this] {
        QMutexLocker lock(&m_clientLock);
        m_client.reset();
    });
    m_thread->quit();
    m_thread->wait();
}

void TUpLoadJM::post(std::function<void()> work) {
    // A queued functor call on m_worker runs on the worker's thread, m_thread.
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
}

void TUpLoadJM::toMain(std::function<void()> call) {
    // The call is queued to this object, so it runs on the thread this object lives on, the main
    // thread.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TUpLoadJM::log(const QString& line) {
    // Lines from the transfer thread pass through toMain, so logLine is emitted on the main
    // thread.
    toMain([this, line] { emit logLine(line); });
}

void TUpLoadJM::stop() {
    // The flag is set before the lock is taken, so a request that has not reached ready() yet
    // still sees the stop.
    m_stopRequested.store(true);
    // The lock keeps the worker from resetting m_client while it is being stopped here.
    QMutexLocker lock(&m_clientLock);
    if (m_client)
        m_client->stop();
}

FtpClient* TUpLoadJM::ready() {
    if (!m_client) {
        log(QStringLiteral("还没有登录FTP网站"));
        return nullptr;
    }
    // Clears the previous request's stop on the client; the flag check that follows restores the
    // stop when one was asked for.
    m_client->clearStop();
    if (m_stopRequested.load()) {
        m_client->stop();  // a stop asked before this request began still holds for it
        return m_client.get();
    }
    // Only a lost connection is logged in again. On failure the client is dropped under the lock
    // and the main thread is told it is disconnected, so later requests log that there is no
    // login.
    if (m_client->connectionLost() && !m_client->login()) {
        log(QStringLiteral("登录失败,检查网站名称和账号/密码是否正确 ") + m_client->lastError());
        {
            QMutexLocker lock(&m_clientLock);
            m_client.reset();
        }
        toMain([this] {
            m_connected = false;
            emit connectedChanged(false);
        });
        return nullptr;
    }
    return m_client.get();
}

bool TUpLoadJM::listInto(const QString& folder) {
    FtpListing listing;
    if (!m_client->list(folder, &listing))
        return false;
    // m_workerFolder changes only after a successful listing, so a failed change keeps the old
    // folder for later work on this thread.
    m_workerFolder = folder;
    // The listing is copied into the lambda because the local one ends when this returns.
    toMain([this, folder, listing] {
        m_current = folder;
        emit listed(folder, listing);
    });
    return true;
}

void TUpLoadJM::connectTo(const FtpSettings& settings) {
    // Cleared on the main thread before queuing, so an older stop does not abort the new login.
    m_stopRequested.store(false);
    post([this, settings] {
        auto client = std::make_unique<FtpClient>(settings);
        // The dialogue itself stays out of the window's log; failures are logged.
        client->setLogHandler([this](const QString& line) {
            if (!line.startsWith(QLatin1String("> ")) && !line.startsWith(QLatin1String("< ")))
                log(line);
        });
        {
            QMutexLocker lock(&m_clientLock);
            // Replacing the pointer destroys any earlier client here, on the transfer thread.
            m_client = std::move(client);
        }
        const bool ok = m_client->login();
        if (ok) {
            // An empty home folder is listed as "/".
            const QString home =
                m_client->homeFolder().isEmpty() ? QStringLiteral("/") : m_client->homeFolder();
            listInto(home);
        } else {
            log(QStringLiteral("登录失败,检查网站名称和账号/密码是否正确"));
            QMutexLocker lock(&m_clientLock);
            m_client.reset();
        }
        // connectedChanged comes before requestDone, so the window already has the new state when
        // told that the request ended.
        toMain([this, ok] {
            m_connected = ok;
            emit connectedChanged(ok);
            emit requestDone();
        });
    });
}

void TUpLoadJM::disconnectFrom() {
    post([this] {
        {
            QMutexLocker lock(&m_clientLock);
            m_client.reset();
        }
        toMain([this] {
            m_connected = false;
            emit connectedChanged(false);
            emit requestDone();
        });
    });
}

void TUpLoadJM::changeFolder(const QString& folder) {
    post([this, folder] {
        // When ready() fails it has already logged why, so only requestDone follows.
        if (ready() && !listInto(folder))
            log(QStringLiteral("进入指定目录失败 ") + folder);
        toMain([this] { emit requestDone(); });
    });
}

void TUpLoadJM::parentFolder() {
    changeFolder(ParentOf(m_current));
}

void TUpLoadJM::relist() {
    changeFolder(m_current.isEmpty() ? QStringLiteral("/") : m_current);
}

void TUpLoadJM::makeStationTree(const QString& station, int channel) {
    post([this, station, channel] {
        runTree(station.trimmed(), channel);
        toMain([this] { emit requestDone(); });
    });
}

void TUpLoadJM::runTree(const QString& station, int channel) {
    // The station name is checked before any request touches the server.
    if (!IsSafeName(station)) {
        log(QStringLiteral("电台总文件夹名称无效：") + station);
        return;
    }
    FtpClient* ftp = ready();
    if (!ftp)
        return;
    const QString cur = m_workerFolder.isEmpty() ? QStringLiteral("/") : m_workerFolder;
    const QString root = Join(cur, station);
    FtpListing listing;
    // The folder is made only when the parent listing worked and lacked it; if that listing
    // failed, listInto below reports it.
    if (ftp->list(cur, &listing) && !listing.hasFolder(station))
        ftp->makeFolder(root);
    if (!listInto(root)) {
        log(QStringLiteral("进入指定目录失败 ") + root);
        return;
    }
    // The new store folder is reported as soon as it is entered, even if making the channel
    // folders below then fails.
    toMain([this, root] { emit storeDirChanged(root); });
    ChannelUpload tree(*ftp, root, [this](const QString& line) { log(line); });
    if (tree.ensureChannelTree(channel))
        listInto(Join(root, ChannelFolderName(channel)));
}

void TUpLoadJM::startUpload(const UploadJob& job) {
    m_stopRequested.store(false);
    // Set at once on the main thread, so a second click on the upload button already finds
    // isUploading() true and stops.
    m_uploading = true;
    post([this, job] {
        runUpload(job);
        toMain([this] { emit requestDone(); });
    });
}

void TUpLoadJM::runUpload(const UploadJob& job) {
    const bool ads = job.kind == UploadJob::Kind::Ads;
    bool ok = false;
    // ok is captured by reference: the early returns report false, and the normal path reports the
    // result assigned after the upload.
    auto finish = [&] {
        toMain([this, ok] {
            m_uploading = false;
            emit uploadFinished(ok);
        });
    };
    if (job.storeDir.trimmed().isEmpty()) {
        log(QStringLiteral("还没有指定节目存储目录！"));
        return finish();
    }
    FtpClient* ftp = ready();
    if (!ftp)
        return finish();
    if (!listInto(job.storeDir)) {
        log(QStringLiteral("进入指定目录失败"));
        return finish();
    }
    QString current;  // the file being put, for the file bar
    QElapsedTimer clock;
    clock.start();
    // Starts one interval in the past, so the first row is always sent; the last row (row == rows)
    // is sent regardless of timing.
    qint64 lastRowMs = -kProgressIntervalMs;
    ChannelUploadProgress progress;
    progress.row = [&](int row, int rows) {
        const qint64 now = clock.elapsed();
        if (row < rows && now - lastRowMs < kProgressIntervalMs)
            return;
        lastRowMs = now;
        toMain([this, row, rows] { emit taskProgress(row, rows); });
    };
    progress.fileSent = [&](const QString& name) {
        // Remembers the file being put for the progress handler and resets the file bar; a total
        // of -1 marks a size not known yet.
        current = name;
        toMain([this, name] { emit fileProgress(0, -1, name); });
    };
    // Listings report progress too; only puts move the file bar.
    ftp->setProgressHandler([this, &current](qint64 done, qint64 total) {
        if (!current.isEmpty())
            toMain([this, done, total, name = current] { emit fileProgress(done, total, name); });
    });
    ChannelUpload upload(*ftp, job.storeDir, [this](const QString& line) { log(line); });
    upload.setProgress(progress);
    const ChannelUploadResult result =
        ads ? upload.uploadAds(job.channel, job.stationDir)
            : upload.uploadSchedule(job.channel, job.schedulePath, job.stationDir);
    ftp->setProgressHandler({});
    for (const QString& warning : result.warnings)
        log(warning);
    ok = result.ok();
    const QString what = ads ? QStringLiteral("广告") : QStringLiteral("节目");
    if (ok) {
        log(Now() + QStringLiteral(" 上传") + what + QStringLiteral("完成,请检查"));
    } else if (m_stopRequested.load()) {
        log(Now() + QStringLiteral(" 上传") + what + QStringLiteral("已停止"));
    } else {
        // The failures were logged one by one as they happened.
        log(Now() + QStringLiteral(" 上传") + what + QStringLiteral("失败,请检查"));
    }
    // Cleared so this run's stop does not carry into the next request; the folder is then listed
    // again to show the uploaded files.
    m_stopRequested.store(false);
    if (ready())
        listInto(m_workerFolder);
    finish();
}

}  // namespace kavro
