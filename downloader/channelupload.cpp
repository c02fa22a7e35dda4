/*
 * Uploads one channel's schedule, or its ad tables, and the audio they name to the FTP store. Each
 * run starts with begin(), which clears the map of names already sent, logs in and makes the
 * channel folders. Every row's audio cell then goes through sendAudio, which skips missing files,
 * repeated names and files whose remote copy has the same size, and passes the rest to put. The
 * tables go up last, and only when no failure was recorded; each failure is both kept in the
 * result and logged.
 */
#include "downloader/channelupload.h"

#include "adedit/adtables.h"
#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "common/stationpaths.h"
#include "downloader/safename.h"
#include "downloader/stationdownload.h"

#include <QFileInfo>
#include <QTime>

namespace kavro {

namespace {

bool PlaysAFile(const QString& type) {
    return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeTimedFileInsert ||
           type == kTypeSeqFileInsert;
}

QString Now() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

ChannelUpload::ChannelUpload(FtpClient& ftp, QString storeDir, LogHandler log)
    : m_ftp(ftp), m_store(std::move(storeDir)), m_log(std::move(log)) {
    // Trailing slashes are dropped so that paths join with exactly one '/', but a lone "/" is
    // kept. Example: "/store//" becomes "/store".
    while (m_store.size() > 1 && m_store.endsWith(u'/'))
        m_store.chop(1);
}

QString ChannelUpload::channelFolder(int channel) const {
    // A store at the root gives "/" + folder instead of "//" + folder.
    return (m_store == u'/' ? QString() : m_store) + u'/' + ChannelFolderName(channel);
}

bool ChannelUpload::ensureFolder(const QString& parent, const QString& name) {
    FtpListing listing;
    // Whether the folder exists is learned from the parent's listing. A listing that fails ends
    // the check as a failure, and no folder is made.
    if (!m_ftp.list(parent, &listing))
        return false;
    if (listing.hasFolder(name))
        return true;
    return m_ftp.makeFolder((parent == u'/' ? QString() : parent) + u'/' + name);
}

bool ChannelUpload::ensureChannelTree(int channel) {
    // With an empty store the folder paths would start at the server root, so the run stops here.
    if (m_store.isEmpty()) {
        m_log(QStringLiteral("还没有指定节目存储目录！"));
        return false;
    }
    const QString chl = channelFolder(channel);
    const bool ok = ensureFolder(m_store, ChannelFolderName(channel)) &&
                    ensureFolder(chl, QStringLiteral("播出文件")) &&
                    ensureFolder(chl, QStringLiteral("广告文件"));
    if (!ok)
        m_log(QStringLiteral("建立频道文件夹失败 ") + chl + u' ' + m_ftp.lastError());
    return ok;
}

void ChannelUpload::failed(ChannelUploadResult& result, const QString& text) {
    result.failures.append(text);
    m_log(QStringLiteral("失败 ") + text);
}

bool ChannelUpload::begin(int channel, ChannelUploadResult& result) {
    // m_sent is emptied at the start of each run, so repeated names are only detected within one
    // schedule or one ad list.
    m_sent.clear();
    if (!m_ftp.login()) {
        failed(result,
               QStringLiteral("登录失败,检查网站名称和账号/密码是否正确 ") + m_ftp.lastError());
        return false;
    }
    if (!ensureChannelTree(channel)) {
        failed(result, QStringLiteral("进入指定目录失败 ") + m_store);
        return false;
    }
    return true;
}

bool ChannelUpload::put(const QString& local, const QString& remote, ChannelUploadResult& result) {
    if (m_progress.fileSent)
        m_progress.fileSent(QFileInfo(remote).fileName());
    if (!m_ftp.upload(local, remote)) {
        failed(result, m_ftp.lastError());
        return false;
    }
    ++result.uploaded;
    m_log(Now() + QStringLiteral(" 上传完成 ") + QFileInfo(remote).fileName());
    return true;
}

void ChannelUpload::sendAudio(int row, const QString& cell, const QString& stationDir,
                              const QString& remoteFolder, ChannelUploadResult& result) {
    // A cell refused by the safe-name rule counts as a failure, and that failure later keeps the
    // table from being uploaded.
    const QString bare = SafeBareName(cell);
    if (bare.isEmpty()) {
        failed(result, QStringLiteral("拒绝文件名 行%1 ").arg(row) + cell);
        return;
    }
    const QString local = ResolveStationPath(cell, stationDir);
    const QFileInfo info(local);
    // A missing local file is only a warning, so the table can still be uploaded afterwards.
    if (!info.isFile()) {
        result.warnings.append(QStringLiteral("文件不存在 ") + local);
        return;
    }
    // The first local file to claim a bare name keeps it. A later row naming that same file is
    // skipped without a word; a different file with the same name is skipped with a warning.
    const QString earlier = m_sent.value(bare);
    if (!earlier.isEmpty()) {
        if (earlier != info.absoluteFilePath()) {
            result.warnings.append(QStringLiteral("同名文件已上传，跳过 ") + local +
                                   QStringLiteral(" (") + earlier + u')');
            m_log(result.warnings.last());
        }
        return;
    }
    // The name is recorded before the size check, so a file skipped because it is already on the
    // server still blocks a later file of the same name.
    m_sent.insert(bare, info.absoluteFilePath());
    const qint64 remoteSize = m_ftp.size(remoteFolder + bare);
    // Equal sizes are taken to mean the file is already there. Any other size sends the file
    // again.
    if (remoteSize == info.size()) {
        ++result.skipped;
        return;
    }
    put(local, remoteFolder + bare, result);
}

ChannelUploadResult ChannelUpload::uploadSchedule(int channel, const QString& schedulePath,
                                                  const QString& stationDir) {
    ChannelUploadResult result;
    if (!begin(channel, result))
        return result;
    GridTable rows(14, 2);
    try {
        LoadGridFromIni(schedulePath, QStringLiteral("节目内容"), rows);
    } catch (const FileError& e) {
        failed(result, e.message());
        return result;
    }
    const QString audioFolder = channelFolder(channel) + QStringLiteral("/播出文件/");
    const int last = rows.rowCount() - 1;
    // Rows are walked from 1 on. The loop ends early when the connection is lost, so no further
    // uploads are tried.
    for (int row = 1; row <= last && !m_ftp.connectionLost(); ++row) {
        if (m_progress.row)
            m_progress.row(row, last);
        if (PlaysAFile(rows.cell(kColType, row).trimmed()))
            sendAudio(row, rows.cell(kColFile, row), stationDir, audioFolder, result);
    }
    const QString name = QFileInfo(schedulePath).fileName();
    // The schedule is sent only after every audio upload succeeded. When the connection is lost,
    // one more failure is recorded instead.
    if (result.ok() && !m_ftp.connectionLost())
        put(schedulePath, channelFolder(channel) + u'/' + name, result);
    else if (m_ftp.connectionLost())
        failed(result, QStringLiteral("连接中断 ") + m_ftp.lastError());
    // Any failure, including a failed put of the schedule itself, adds this closing note.
    if (!result.ok())
        failed(result, QStringLiteral("节目表未上传 ") + name);
    return result;
}

ChannelUploadResult ChannelUpload::uploadAds(int channel, const QString& stationDir) {
    ChannelUploadResult result;
    // The ad list is read and parsed before logging in, so a missing or unreadable list fails
    // without touching the server.
    const QString listPath = AdListPath(stationDir, channel);
    const QString slotPath = AdSlotPath(stationDir, channel);
    GridTable list(kAdListColumns, 2);
    try {
        bool exists = false;
        const QByteArray bytes = readWholeFile(listPath, &exists);
        if (!exists) {
            failed(result, QStringLiteral("文件不存在 ") + listPath);
            return result;
        }
        parseGridText(bytes, list);
    } catch (const FileError& e) {
        failed(result, e.message());
        return result;
    }
    if (!begin(channel, result))
        return result;
    const QString audioFolder = channelFolder(channel) + QStringLiteral("/广告文件/");
    const int last = list.rowCount() - 1;
    for (int row = 1; row <= last && !m_ftp.connectionLost(); ++row) {
        if (m_progress.row)
            m_progress.row(row, last);
        const QString cell = list.cell(kAdColFile, row);
        if (!cell.trimmed().isEmpty())  // an empty cell is a row the list rule ignores
            sendAudio(row, cell, stationDir, audioFolder, result);
    }
    const QString chl = channelFolder(channel) + u'/';
    if (result.ok() && !m_ftp.connectionLost()) {
        // The slot table goes before the list. A missing slot table is only a warning, but a
        // failed put of it keeps the list from being sent.
        if (QFileInfo(slotPath).isFile())
            put(slotPath, chl + AdSlotFileName(channel), result);
        else
            result.warnings.append(QStringLiteral("文件不存在 ") + slotPath);
        if (result.ok())
            put(listPath, chl + AdListFileName(channel), result);
    } else if (m_ftp.connectionLost()) {
        failed(result, QStringLiteral("连接中断 ") + m_ftp.lastError());
    }
    if (!result.ok())
        failed(result, QStringLiteral("广告表未上传 ") + AdListFileName(channel));
    return result;
}

}  // namespace kavro
