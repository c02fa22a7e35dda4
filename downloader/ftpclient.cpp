/*
 * Runs FTP operations over one reused libcurl easy handle. The constructor sets the session-wide
 * options once. Each public operation calls prepare() to reset the per-operation options, sets its
 * URL and callbacks, and then runs through performRaw() or perform(). performRaw() sorts curl's
 * result into server answers, which keep the session, and everything else, which marks it lost so
 * later operations fail at once until login() tries afresh. Data moves through the write and read
 * callbacks here, onProgress relays progress and turns stop() into an abort, and onDebug logs the
 * dialogue and picks up the login folder.
 */
#include "downloader/ftpclient.h"

#include "common/textcodec.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <curl/curl.h>

#include <mutex>

#include <fcntl.h>

namespace kavro {

namespace {

// Progress reaches the caller at most this often (20 a second).
constexpr qint64 kProgressIntervalMs = 50;

// curl_global_init must run before the first handle is made; call_once lets every client share one
// initialisation whichever thread builds it first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A remote path may carry no control character: CR or LF would end the command early and let
// the rest be read as another command.
bool IsCleanRemotePath(const QString& path) {
    // Any C0 control character or DEL refuses the path, not only CR and LF. Only whole components
    // are compared with "..", so "a/../b" fails while "a..b" passes.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return !path.split(u'/').contains(QStringLiteral(".."));
}

// The list lives only as long as the operation's scope, so each caller clears the matching curl
// option after perform() to keep the handle from pointing at freed memory.
struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

// Operations without a body still get header-like lines ("Content-Length: ") from curl.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Returning the full count tells curl every byte was taken, so the transfer never stops here.
size_t AppendToArray(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// A download is written straight to its file. The commit syncs the file to the disk before the
// rename (a crash must not leave a renamed file without its data), and with hundreds of
// megabytes still dirty that sync alone took a tenth of the transfer: the writeback of each
// finished stretch is started while the transfer goes on, so the final sync has little left.
struct DownloadTarget {
    static constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
    // Not owned; it points at the QSaveFile on download()'s stack for one transfer.
    QSaveFile* file = nullptr;
    // written counts bytes handed to the file, and writtenBack is the prefix whose writeback has
    // already been started; the gap is what the next sync_file_range call covers.
    qint64 written = 0;
    qint64 writtenBack = 0;
};

// Returning less than the offered count makes curl abort with a write error, which performRaw
// counts as local trouble that keeps the session.
size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    auto* t = static_cast<DownloadTarget*>(target);
    const qint64 n = qint64(size * count);
    if (t->file->write(data, n) != n)
        return 0;
    t->written += n;
    // With the 8 MiB step, suppose chunks arrive until written reaches 9 MiB. The range from 0 of
    // length 9 MiB is then started and writtenBack becomes 9 MiB, so the next call fires at 17
    // MiB.
    if (t->written - t->writtenBack >= DownloadTarget::kWritebackStep) {
        // Only starts the writeback; never waits for the disk.
        ::sync_file_range(t->file->handle(), t->writtenBack, t->written - t->writtenBack,
                          SYNC_FILE_RANGE_WRITE);
        t->writtenBack = t->written;
    }
    return size * count;
}

// A read error aborts the upload; a read of 0 at the end of the file tells curl the upload is
// complete.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* source) {
    auto* file = static_cast<QFile*>(source);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

}  // namespace

// error is the buffer curl fills with its detailed message for the last failure; clock is the time
// base for throttling progress.
struct FtpClient::Curl {
    CURL* handle = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    QElapsedTimer clock;
};

FtpClient::FtpClient(FtpSettings settings) : m_settings(std::move(settings)), m_curl(new Curl) {
    GlobalInit();
    m_curl->clock.start();
    CURL* h = curl_easy_init();
    m_curl->handle = h;
    // libcurl copies string options when they are set, so these local arrays may end after the
    // calls.
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curl->error);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(m_settings.connectTimeoutS));
    // These end a transfer that stays under 1 byte per second for lowSpeedTimeS, and a wait for a
    // reply of that length, so a hung server cannot block the caller forever.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(m_settings.lowSpeedTimeS));
    curl_easy_setopt(h, CURLOPT_FTP_RESPONSE_TIMEOUT, long(m_settings.lowSpeedTimeS));
    // No CWD: every command names its full path, so one operation is one or two round trips.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    // Large reads and writes: with the 16 KiB default a loopback download is syscall-bound.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &FtpClient::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // Verbose mode is what makes curl pass the command and reply lines to onDebug.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &FtpClient::onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    if (m_settings.useTls) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        if (!m_settings.caFile.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(m_settings.caFile).constData());
    }
}

FtpClient::~FtpClient() {
    curl_easy_cleanup(m_curl->handle);
}

void FtpClient::setProgressHandler(ProgressHandler handler) {
    m_progress = std::move(handler);
}
void FtpClient::setLogHandler(LogHandler handler) {
    m_log = std::move(handler);
}

// Only sets the flag. onProgress checks it during a transfer and performRaw checks it before one
// starts, so it keeps failing operations until clearStop().
void FtpClient::stop() {
    m_stop.store(true);
}
void FtpClient::clearStop() {
    m_stop.store(false);
}

// For example, "/shows/a b" starts with "%2F" and joins the encoded parts with literal "/", giving
// "%2Fshows/a%20b"; the separators stay unencoded so curl still sees the path levels.
QByteArray FtpClient::wirePath(const QString& remotePath) const {
    QByteArray out;
    QString rest = remotePath;
    if (rest.startsWith(u'/')) {
        out = "%2F";  // an absolute path: curl would otherwise take it from the login folder
        rest.remove(0, 1);
    }
    const QStringList parts = rest.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += toGbk(parts[i]).toPercentEncoding();
    }
    return out;
}

QByteArray FtpClient::urlFor(const QString& remotePath, bool folder) const {
    QByteArray url = "ftp://" + m_settings.host.toUtf8();
    if (!m_settings.host.contains(u':'))
        url += ':' + QByteArray::number(m_settings.port);
    url += '/' + wirePath(remotePath);
    if (folder && !url.endsWith('/'))
        url += '/';
    return url;
}

// Every operation shares the handle, so each option that any operation sets is put back here.
// Otherwise a NOBODY or UPLOAD left from the previous call would change the next one. The progress
// stamp becomes -50 so the first tick passes the 50 ms gate, since the clock never reads below 0.
void FtpClient::prepare() {
    CURL* h = m_curl->handle;
    m_curl->error[0] = 0;
    m_error.clear();
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 0L);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(-1));
    m_lastProgressMs = -kProgressIntervalMs;
}

void FtpClient::fail(const QString& text) {
    m_error = text;
    if (m_log)
        m_log(text);
}

// Returns -1 without touching the network when stopped or already lost; otherwise it returns the
// CURLcode. Only codes that show a server answered, or that point at local file trouble, keep the
// session and mark it logged in. Every other code, including an abort by onProgress, marks it
// lost.
int FtpClient::performRaw(const QString& what) {
    if (m_stop.load() || m_lost) {
        fail(what + (m_lost ? QStringLiteral(": connection lost") : QStringLiteral(": stopped")));
        return -1;
    }
    const CURLcode rc = curl_easy_perform(m_curl->handle);
    switch (rc) {
        case CURLE_OK:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_QUOTE_ERROR:
        case CURLE_UPLOAD_FAILED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
        case CURLE_URL_MALFORMAT:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_FILESIZE_EXCEEDED:
            // Answers of a working server (or local file trouble): the session goes on.
            m_loggedIn = true;
            break;
        default:
            m_lost = true;
            m_loggedIn = false;
            break;
    }
    return rc;
}

bool FtpClient::perform(const QString& what) {
    const int rc = performRaw(what);
    if (rc == CURLE_OK)
        return true;
    if (rc < 0)
        return false;
    // The reason is "stopped" for a callback abort, otherwise curl's detailed error buffer,
    // otherwise curl's generic text for the code.
    QString reason = rc == CURLE_ABORTED_BY_CALLBACK ? QStringLiteral("stopped")
                     : m_curl->error[0]              ? QString::fromLocal8Bit(m_curl->error)
                                        : QString::fromUtf8(curl_easy_strerror(CURLcode(rc)));
    fail(what + QStringLiteral(": ") + reason);
    return false;
}

// A bodiless request for the login folder makes curl connect and log in without moving data. The
// early return keeps a run to one login while the connection holds, and clearing m_lost is what
// lets a lost session try again.
bool FtpClient::login() {
    if (m_loggedIn)
        return true;
    m_lost = false;
    prepare();
    curl_easy_setopt(m_curl->handle, CURLOPT_URL, urlFor(QString(), true).constData());
    curl_easy_setopt(m_curl->handle, CURLOPT_NOBODY, 1L);
    return perform(QStringLiteral("login to ") + m_settings.host);
}

// Uses performRaw so a missing file comes back as -1 without a failure text; callers that treat it
// as an error add their own. No body is transferred, and the length comes from the server's reply;
// without one the result is -2.
qint64 FtpClient::size(const QString& remotePath) {
    if (!IsCleanRemotePath(remotePath)) {
        fail(QStringLiteral("refused remote path ") + remotePath.toHtmlEscaped());
        return -2;
    }
    prepare();
    CURL* h = m_curl->handle;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(remotePath, false).constData());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    const int rc = performRaw(QStringLiteral("size of ") + remotePath);
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND)
        return -1;
    if (rc < 0)
        return -2;
    if (rc != CURLE_OK) {
        fail(QStringLiteral("size of ") + remotePath + QStringLiteral(": ") +
             (rc == CURLE_ABORTED_BY_CALLBACK
                  ? QStringLiteral("stopped")
                  : QString::fromUtf8(curl_easy_strerror(CURLcode(rc)))));
        return -2;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) {
        fail(QStringLiteral("size of ") + remotePath + QStringLiteral(": not told by the server"));
        return -2;
    }
    return qint64(length);
}

bool FtpClient::list(const QString& remoteFolder, FtpListing* out) {
    if (!IsCleanRemotePath(remoteFolder)) {
        fail(QStringLiteral("refused remote path ") + remoteFolder);
        return false;
    }
    prepare();
    QByteArray text;
    CURL* h = m_curl->handle;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(remoteFolder, true).constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToArray);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
    // The text is parsed only after the whole transfer succeeded, so on failure *out is left
    // untouched and never holds a partial listing.
    if (!perform(QStringLiteral("list ") + remoteFolder))
        return false;
    *out = ParseFtpListing(text);
    return true;
}

bool FtpClient::makeFolder(const QString& remotePath) {
    if (!IsCleanRemotePath(remotePath) || remotePath.isEmpty()) {
        fail(QStringLiteral("refused remote path ") + remotePath);
        return false;
    }
    prepare();
    SList quote;
    // The MKD argument is the raw path bytes, not percent-encoded, so the control-character check
    // above is what keeps it a single command. A refusal by the server comes back as a quote
    // error, which keeps the session.
    quote.add("MKD " + toGbk(remotePath));
    CURL* h = m_curl->handle;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(QString(), true).constData());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_QUOTE, quote.list);
    const bool ok = perform(QStringLiteral("make folder ") + remotePath);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    return ok;
}

bool FtpClient::upload(const QString& localPath, const QString& remotePath) {
    if (!IsCleanRemotePath(remotePath) || remotePath.isEmpty() || remotePath.endsWith(u'/')) {
        fail(QStringLiteral("refused remote path ") + remotePath);
        return false;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("upload ") + localPath + QStringLiteral(": ") + file.errorString());
        return false;
    }
    const QString partPath = remotePath + QStringLiteral(".part");
    prepare();
    // The rename runs only after the whole file arrived; a stop or a cut leaves "name.part".
    SList post;
    post.add("RNFR " + toGbk(partPath));
    post.add("RNTO " + toGbk(remotePath));
    CURL* h = m_curl->handle;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(partPath, false).constData());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadFromFile);
    curl_easy_setopt(h, CURLOPT_READDATA, &file);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, post.list);
    const bool ok = perform(QStringLiteral("upload ") + remotePath);
    // Both options point at locals of this call, the list and the QFile, so they are cleared
    // before those end.
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
    return ok;
}

bool FtpClient::download(const QString& remotePath, const QString& localPath, qint64 remoteSize) {
    // -1 means the size is unknown and size() is asked. A missing file gets its failure text here,
    // and -2 already carries one.
    if (remoteSize < 0) {
        remoteSize = size(remotePath);
        if (remoteSize == -1)
            fail(QStringLiteral("download ") + remotePath + QStringLiteral(": no such file"));
        if (remoteSize < 0)
            return false;
    }
    const QFileInfo target(localPath);
    if (!QDir().mkpath(target.absolutePath())) {
        fail(QStringLiteral("download ") + remotePath + QStringLiteral(": cannot make folder ") +
             target.absolutePath());
        return false;
    }
    // The old file stays whole until the new one arrived whole: QSaveFile writes a temporary file
    // beside it and renames it over the old one on commit.
    QSaveFile file(localPath);
    // Unbuffered writes go straight to the file descriptor, so the bytes WriteToFile counts have
    // already reached the kernel when sync_file_range starts their writeback.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(QStringLiteral("download ") + remotePath + QStringLiteral(": ") + file.errorString());
        return false;
    }
    prepare();
    CURL* h = m_curl->handle;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(remotePath, false).constData());
    DownloadTarget sink{&file};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    const bool ok = perform(QStringLiteral("download ") + remotePath);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    // This catches a transfer that curl ended cleanly but short. The temporary file is dropped and
    // the old file stays as it was.
    if (file.size() != remoteSize) {
        file.cancelWriting();
        fail(QStringLiteral("download ") + remotePath +
             QStringLiteral(": received %1 of %2 bytes").arg(file.size()).arg(remoteSize));
        return false;
    }
    if (!file.commit()) {
        fail(QStringLiteral("download ") + remotePath + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

// Uses the same size check as download(), but keeps the bytes in memory; *out is assigned only
// when the count matches.
bool FtpClient::fetch(const QString& remotePath, QByteArray* out, qint64 remoteSize) {
    if (remoteSize < 0) {
        remoteSize = size(remotePath);
        if (remoteSize == -1)
            fail(QStringLiteral("download ") + remotePath + QStringLiteral(": no such file"));
        if (remoteSize < 0)
            return false;
    }
    prepare();
    QByteArray bytes;
    CURL* h = m_curl->handle;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(remotePath, false).constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToArray);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &bytes);
    const bool ok = perform(QStringLiteral("download ") + remotePath);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    if (!ok)
        return false;
    if (bytes.size() != remoteSize) {
        fail(QStringLiteral("download ") + remotePath +
             QStringLiteral(": received %1 of %2 bytes").arg(bytes.size()).arg(remoteSize));
        return false;
    }
    *out = bytes;
    return true;
}

int FtpClient::onProgress(void* self, long long dltotal, long long dlnow, long long ultotal,
                          long long ulnow) {
    auto* client = static_cast<FtpClient*>(self);
    // Returning non-zero makes curl abort with CURLE_ABORTED_BY_CALLBACK, which performRaw then
    // marks as a lost connection.
    if (client->m_stop.load())
        return 1;
    if (!client->m_progress)
        return 0;
    const bool up = ultotal > 0 || ulnow > 0;
    const qint64 done = up ? ulnow : dlnow;
    const qint64 total = up ? ultotal : dltotal;
    const qint64 now = client->m_curl->clock.elapsed();
    const bool finished = total > 0 && done >= total;
    // m_lastProgressMs also serves as a marker, with -1 meaning the end was already reported. For
    // example, after prepare it is -50, so a tick at 10 ms reports and stores 10, and ticks before
    // 60 ms are skipped. The tick where done reaches total reports at once and stores -1, so later
    // finished ticks stay silent.
    if (done > 0 && (finished || now - client->m_lastProgressMs >= kProgressIntervalMs)) {
        if (finished && client->m_lastProgressMs == -1)
            return 0;  // the end was already told
        client->m_lastProgressMs = finished ? -1 : now;
        client->m_progress(done, total > 0 ? total : -1);
    }
    return 0;
}

int FtpClient::onDebug(void*, int type, char* data, size_t size, void* self) {
    auto* client = static_cast<FtpClient*>(self);
    // Only command and reply lines are read. A chunk may hold several lines, so it is split and
    // each CR is trimmed.
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0;
    const QByteArray chunk(data, qsizetype(size));
    for (QByteArray line : chunk.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (type == CURLINFO_HEADER_OUT) {
            // The first four bytes name the command ("PWD" fits in three), so the next reply can
            // be matched to it; each USER line counts as one login.
            client->m_lastCommand = line.left(4);
            if (line.startsWith("USER "))
                ++client->m_logins;
            if (line.startsWith("PASS "))
                line = "PASS ****";
        } else if (line.startsWith("257 ") && client->m_lastCommand == "PWD") {
            const qsizetype a = line.indexOf('"');
            const qsizetype b = line.indexOf('"', a + 1);
            if (a >= 0 && b > a)
                client->m_home = fromGbk(line.mid(a + 1, b - a - 1));
        }
        if (client->m_log)
            client->m_log(
                (type == CURLINFO_HEADER_OUT ? QStringLiteral("> ") : QStringLiteral("< ")) +
                fromGbk(line));
    }
    return 0;
}

}  // namespace kavro
