/*
 * Pulls one station's tables and audio from an FTP server into local folders. run() logs in once,
 * lists the store folder and keeps only the requested channels that have a folder there. It then
 * makes three passes over those channels in order: ad slot tables, ad lists with their audio, and
 * the dated schedule with its audio. Each pass re-lists the channel folder into m_channel, fetches
 * the table into memory and rewrites its file cells to local paths. A table is written only when
 * every audio file it names arrived. Every problem goes through failed(), which records it in
 * m_result and logs it.
 */
#include "downloader/stationdownload.h"

#include "adedit/adtables.h"
#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/safename.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

namespace {

// INI section that holds the schedule grid; a fetched schedule without it is reported unreadable
// and none of it is used.
const QString kScheduleSection = QStringLiteral("节目内容");

QString Weekday(const QDate& date) {
    static const char16_t* const names[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                            u"星期五", u"星期六", u"星期日"};
    // dayOfWeek() counts Monday as 1 and Sunday as 7, so subtracting 1 indexes the seven names
    // starting with Monday.
    return QString::fromUtf16(names[date.dayOfWeek() - 1]);
}

// Only rows of these four types name an audio file; fetchSchedule skips every other row, so their
// file cells are neither checked nor rewritten.
bool PlaysAFile(const QString& type) {
    return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeTimedFileInsert ||
           type == kTypeSeqFileInsert;
}

// Gives -1 for a missing path or a folder. fetchAudio returns early on any negative remote size
// before comparing, so a missing local file never matches and is always downloaded.
qint64 LocalSize(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

}  // namespace

QString ChannelFolderName(int channel) {
    // Two digits, zero-padded: channel 3 gives "03" followed by the suffix, and channel 12 gives
    // "12".
    return QStringLiteral("%1频道").arg(channel, 2, 10, QLatin1Char('0'));
}

QStringList RemoteScheduleCandidates(const QDate& date, int channel) {
    // For channel 3 the suffix is ".W03". The candidates are then "yyyy-MM-dd.W03", "MM-dd.W03"
    // (mid(5, 5) cuts the month-day out of the ten-character date), the weekday name plus ".W03"
    // and the default name plus ".W03", most specific first.
    const QString suffix = QStringLiteral(".W%1").arg(channel, 2, 10, QLatin1Char('0'));
    const QString dated = date.toString(QStringLiteral("yyyy-MM-dd"));
    return {dated + suffix, dated.mid(5, 5) + suffix, Weekday(date) + suffix,
            QStringLiteral("节目表") + suffix};
}

// Keeps the first occurrence of each valid number, in input order. For " 1, 3,,9,x,3" it returns 1
// and 3 and appends "9" and "x" to refused. Empty pieces are dropped silently, and refused may be
// null.
QList<int> ParseChannelList(const QString& text, QStringList* refused) {
    QList<int> out;
    for (const QString& piece : text.split(u',')) {
        const QString p = piece.trimmed();
        if (p.isEmpty())
            continue;
        bool ok = false;
        const int n = p.toInt(&ok);
        if (ok && n >= 1 && n <= 8) {
            if (!out.contains(n))
                out.append(n);
        } else if (refused) {
            refused->append(p);
        }
    }
    return out;
}

StationDownload::StationDownload(FtpClient& ftp, StationDownloadFolders folders, LogHandler log)
    : m_ftp(ftp), m_folders(std::move(folders)), m_log(std::move(log)) {
    // Empty audio roots fall back to subfolders of stationDir, so later path building never starts
    // from an empty root.
    if (m_folders.scheduleAudioDir.isEmpty())
        m_folders.scheduleAudioDir = m_folders.stationDir + QStringLiteral("/播出文件");
    if (m_folders.adAudioDir.isEmpty())
        m_folders.adAudioDir = m_folders.stationDir + QStringLiteral("/广告文件");
}

void StationDownload::failed(const QString& text) {
    // This is the only place that adds to failures, so every failure also reaches the log with the
    // same text.
    m_result.failures.append(text);
    m_log(QStringLiteral("失败 ") + text);
}

QString StationDownload::remoteChannel(int channel) const {
    QString root = m_folders.storeDir;
    // The separator is added only when storeDir lacks one, so "/st" and "/st/" both give "/st/03…"
    // for channel 3.
    if (!root.endsWith(u'/'))
        root += u'/';
    return root + ChannelFolderName(channel);
}

StationDownloadResult StationDownload::run(const QDate& date, const QList<int>& channels) {
    // Reset first, so a second run() on the same object reports only its own counts.
    m_result = {};
    if (m_folders.storeDir.isEmpty()) {
        failed(QStringLiteral("还没有指定节目存储目录！"));
        return m_result;
    }
    // One login serves all three passes; an early return here leaves readyChannels empty.
    if (!m_ftp.login()) {
        failed(QStringLiteral("登录失败,检查网站名称和账号/密码是否正确 ") + m_ftp.lastError());
        return m_result;
    }
    if (!m_ftp.list(m_folders.storeDir, &m_root)) {
        failed(QStringLiteral("进入指定目录失败 ") + m_folders.storeDir);
        return m_result;
    }
    QList<int> present;
    // Channels without a folder in the root listing are failed once here and left out of every
    // pass and of the step count.
    for (int n : channels) {
        if (m_root.hasFolder(ChannelFolderName(n)))
            present.append(n);
        else
            failed(QStringLiteral("频道文件夹不存在 ") + remoteChannel(n));
    }
    // Each present channel adds one step per pass: two channels give a total of 6, reported as
    // done 1..6 in pass order.
    const int total = 3 * int(present.size());
    int done = 0;
    const auto step = [&] {
        if (m_steps)
            m_steps(++done, total);
    };
    // The passes run phase by phase across channels, not channel by channel, so every slot table
    // is tried before any ad audio moves.
    for (int n : present) {
        fetchSlotTable(n);
        step();
    }
    for (int n : present) {
        fetchAdList(n);
        step();
    }
    for (int n : present) {
        fetchSchedule(n, date);
        step();
    }
    // Fetch steps after a dropped connection return without recording anything, so this single
    // entry stands for all of them.
    if (m_ftp.connectionLost())
        failed(QStringLiteral("连接中断，其余文件未下载 ") + m_ftp.lastError());
    return m_result;
}

bool StationDownload::fetchTable(const QString& remote, QByteArray* bytes) {
    // A stopped or lost connection returns false without a failure entry; callers treat false as
    // "table not fetched" and stop there.
    if (m_ftp.stopped() || m_ftp.connectionLost())
        return false;
    if (!m_ftp.fetch(remote, bytes)) {
        failed(remote + QStringLiteral(" ") + m_ftp.lastError());
        return false;
    }
    ++m_result.downloaded;
    return true;
}

bool StationDownload::writeTable(const QString& path, const QByteArray& bytes) {
    try {
        // The parent folder is made first because the atomic write needs it to exist; both kinds
        // of failure reach failures through FileError.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw FileError(QFileInfo(path).absolutePath(), QStringLiteral("cannot make folder"));
        writeFileAtomically(path, bytes);
        return true;
    } catch (const FileError& e) {
        failed(e.message());
        return false;
    }
}

bool StationDownload::fetchAudio(const QString& remote, const QString& local, const QString& verb) {
    // Unlike fetchTable, only stopped() is checked here.
    if (m_ftp.stopped())
        return false;
    const qint64 remoteSize = m_ftp.size(remote);
    // The code reads a size of -1 as a missing file and any other negative value as an error
    // described by lastError().
    if (remoteSize == -1) {
        failed(QStringLiteral("文件不存在 ") + remote);
        return false;
    }
    if (remoteSize < 0) {
        failed(remote + QStringLiteral(" ") + m_ftp.lastError());
        return false;
    }
    // Equal size is the only freshness test: a changed file of the same size is kept and counted
    // as skipped.
    if (LocalSize(local) == remoteSize) {
        ++m_result.skipped;
        m_log(QStringLiteral("文件大小相同，无需下载 ") + remote);
        return true;
    }
    m_log(verb + QFileInfo(local).fileName());
    // The handler hears only about files that are actually downloaded, not about skipped ones.
    if (m_file)
        m_file(QFileInfo(local).fileName(), remoteSize);
    if (!m_ftp.download(remote, local, remoteSize)) {
        failed(remote + QStringLiteral(" ") + m_ftp.lastError());
        return false;
    }
    ++m_result.downloaded;
    return true;
}

void StationDownload::fetchSlotTable(int n) {
    // Each pass checks the connection per channel, so after a drop the remaining channels cost no
    // further requests.
    if (m_ftp.connectionLost())
        return;
    const QString name = AdSlotFileName(n);
    const QString remote = remoteChannel(n) + u'/' + name;
    // A failed listing or a missing slot table is only logged, not failed, so it does not make the
    // result's ok() false.
    if (!m_ftp.list(remoteChannel(n), &m_channel) || !m_channel.hasFile(name)) {
        m_log(QStringLiteral("文件不存在 ") + name);
        return;
    }
    m_log(QStringLiteral("下载广告时段表 ") + name);
    QByteArray bytes;
    if (fetchTable(remote, &bytes))
        writeTable(m_folders.stationDir + u'/' + name, bytes);
}

void StationDownload::fetchAdList(int n) {
    if (m_ftp.connectionLost())
        return;
    const QString name = AdListFileName(n);
    const QString remote = remoteChannel(n) + u'/' + name;
    if (!m_ftp.list(remoteChannel(n), &m_channel) || !m_channel.hasFile(name)) {
        m_log(QStringLiteral("文件不存在 ") + name);
        return;
    }
    m_log(QStringLiteral("下载广告表 ") + name);
    QByteArray bytes;
    if (!fetchTable(remote, &bytes))
        return;
    GridTable list(kAdListColumns, 2);
    parseGridText(bytes, list);
    const QString localFolder =
        m_folders.adAudioDir + u'/' + ChannelFolderName(n) + QStringLiteral("/广告文件/");
    bool whole = true;
    // Row 0 is never read here; file cells are taken from row 1 on.
    for (int row = 1; row < list.rowCount(); ++row) {
        const QString cell = list.cell(kAdColFile, row);
        if (cell.trimmed().isEmpty())
            continue;  // an empty cell stays empty: the list rule ignores such rows
        // SafeBareName gives an empty name for one it rejects. Such a row fails the whole table,
        // but the loop goes on to fetch the audio of the other rows.
        const QString bare = SafeBareName(cell);
        if (bare.isEmpty()) {
            failed(QStringLiteral("拒绝文件名 ") + name + QStringLiteral(" 行%1").arg(row));
            whole = false;
            continue;
        }
        const QString local = localFolder + bare;
        // The cell is rewritten to the absolute local path, so the stored table points at the
        // local copy; the table itself is written only when all rows succeeded.
        list.setCell(kAdColFile, row, local);
        // &= evaluates fetchAudio on every row even once whole is false, so one failed file does
        // not stop the others from being fetched.
        whole &= fetchAudio(remoteChannel(n) + QStringLiteral("/广告文件/") + bare, local,
                            QStringLiteral("下载广告文件 "));
    }
    // An incomplete table is not written, which leaves any older local table untouched.
    if (!whole) {
        m_log(QStringLiteral("广告表未更新 ") + name);
        return;
    }
    writeTable(m_folders.stationDir + u'/' + name, gridTextBytes(list));
}

void StationDownload::fetchSchedule(int n, const QDate& date) {
    if (m_ftp.connectionLost())
        return;
    // Unlike the other passes, a failed listing here is recorded as a failure, and the channel
    // cannot become ready.
    if (!m_ftp.list(remoteChannel(n), &m_channel)) {
        failed(remoteChannel(n) + QStringLiteral(" ") + m_ftp.lastError());
        return;
    }
    QString name;
    // The first candidate present in the listing wins, so a dated schedule beats the month-day
    // one, which beats the weekday and default ones.
    for (const QString& candidate : RemoteScheduleCandidates(date, n)) {
        if (m_channel.hasFile(candidate)) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty()) {
        failed(QStringLiteral("节目表文件不存在 频道%1 ").arg(n) +
               date.toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    m_log(QStringLiteral("下载节目表 ") + name);
    QByteArray bytes;
    if (!fetchTable(remoteChannel(n) + u'/' + name, &bytes))
        return;
    IniFile ini = IniFile::parse(bytes);
    if (!ini.hasSection(kScheduleSection)) {
        failed(QStringLiteral("节目表无法读取 ") + name);
        return;
    }
    // Fourteen columns; the loop below again reads rows from 1 on.
    GridTable rows(14, 2);
    LoadGridFromIni(ini, kScheduleSection, rows);
    const QString localFolder =
        m_folders.scheduleAudioDir + u'/' + ChannelFolderName(n) + QStringLiteral("/播出文件/");
    bool whole = true;
    for (int row = 1; row < rows.rowCount(); ++row) {
        if (!PlaysAFile(rows.cell(kColType, row).trimmed()))
            continue;
        const QString bare = SafeBareName(rows.cell(kColFile, row));
        if (bare.isEmpty()) {
            failed(QStringLiteral("拒绝文件名 ") + name + QStringLiteral(" 行%1").arg(row));
            whole = false;
            continue;
        }
        const QString local = localFolder + bare;
        rows.setCell(kColFile, row, local);
        whole &= fetchAudio(remoteChannel(n) + QStringLiteral("/播出文件/") + bare, local,
                            QStringLiteral("下载节目文件 "));
    }
    if (!whole) {
        m_log(QStringLiteral("节目表未更新 频道%1 ").arg(n) + name);
        return;
    }
    // Only the schedule section of the parsed ini is replaced, so the file's other sections are
    // written back as fetched.
    SaveGridToIni(ini, kScheduleSection, rows);
    // The local file keeps the remote candidate's name, under Data/. Only a successful write adds
    // the channel to readyChannels and calls m_ready.
    if (writeTable(m_folders.stationDir + QStringLiteral("/Data/") + name, ini.toBytes())) {
        m_result.readyChannels.append(n);
        if (m_ready)
            m_ready(n);
    }
}

}  // namespace kavro
