#include "downloader/channelupload.h"

#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "common/stationpaths.h"
#include "downloader/safename.h"
#include "downloader/stationdownload.h"

#include <QFileInfo>
#include <QHash>
#include <QTime>

namespace kavro {

namespace {

bool PlaysAFile(const QString& type) {
    return type == kTypeTimedFile || type == kTypeSeqFile || type == kTypeTimedFileInsert ||
           type == kTypeSeqFileInsert;
}

}  // namespace

ChannelUpload::ChannelUpload(FtpClient& ftp, QString storeDir, LogHandler log)
    : m_ftp(ftp), m_store(std::move(storeDir)), m_log(std::move(log)) {
    while (m_store.size() > 1 && m_store.endsWith(u'/'))
        m_store.chop(1);
}

QString ChannelUpload::channelFolder(int channel) const {
    return m_store + u'/' + ChannelFolderName(channel);
}

bool ChannelUpload::ensureFolder(const QString& parent, const QString& name) {
    FtpListing listing;
    if (!m_ftp.list(parent, &listing))
        return false;
    if (listing.hasFolder(name))
        return true;
    return m_ftp.makeFolder(parent + u'/' + name);
}

bool ChannelUpload::ensureChannelTree(int channel) {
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

ChannelUploadResult ChannelUpload::uploadSchedule(int channel, const QString& schedulePath,
                                                  const QString& stationDir) {
    ChannelUploadResult result;
    auto failed = [&](const QString& text) {
        result.failures.append(text);
        m_log(QStringLiteral("失败 ") + text);
    };
    if (!m_ftp.login()) {
        failed(QStringLiteral("登录失败,检查网站名称和账号/密码是否正确 ") + m_ftp.lastError());
        return result;
    }
    if (!ensureChannelTree(channel)) {
        failed(QStringLiteral("进入指定目录失败 ") + m_store);
        return result;
    }
    GridTable rows(14, 2);
    try {
        LoadGridFromIni(schedulePath, QStringLiteral("节目内容"), rows);
    } catch (const FileError& e) {
        failed(e.message());
        return result;
    }
    const QString audioFolder = channelFolder(channel) + QStringLiteral("/播出文件/");
    QHash<QString, QString> sent;  // bare name on the server -> local file it came from
    for (int row = 1; row < rows.rowCount() && !m_ftp.connectionLost(); ++row) {
        if (!PlaysAFile(rows.cell(kColType, row).trimmed()))
            continue;
        const QString cell = rows.cell(kColFile, row);
        const QString bare = SafeBareName(cell);
        if (bare.isEmpty()) {
            failed(QStringLiteral("拒绝文件名 行%1 ").arg(row) + cell);
            continue;
        }
        const QString local = ResolveStationPath(cell, stationDir);
        const QFileInfo info(local);
        if (!info.isFile()) {
            result.warnings.append(QStringLiteral("文件不存在 ") + local);
            continue;
        }
        const QString earlier = sent.value(bare);
        if (!earlier.isEmpty()) {
            if (earlier != info.absoluteFilePath()) {
                result.warnings.append(QStringLiteral("同名文件已上传，跳过 ") + local +
                                       QStringLiteral(" (") + earlier + u')');
                m_log(result.warnings.last());
            }
            continue;
        }
        sent.insert(bare, info.absoluteFilePath());
        const qint64 remoteSize = m_ftp.size(audioFolder + bare);
        if (remoteSize == info.size()) {
            ++result.skipped;
            continue;
        }
        if (m_ftp.upload(local, audioFolder + bare)) {
            ++result.uploaded;
            m_log(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                  QStringLiteral(" 上传完成 ") + bare);
        } else {
            failed(m_ftp.lastError());
        }
    }
    const QString name = QFileInfo(schedulePath).fileName();
    if (result.ok() && !m_ftp.connectionLost()) {
        if (m_ftp.upload(schedulePath, channelFolder(channel) + u'/' + name))
            ++result.uploaded;
        else
            failed(m_ftp.lastError());
    } else if (m_ftp.connectionLost()) {
        failed(QStringLiteral("连接中断 ") + m_ftp.lastError());
    }
    if (!result.ok())
        failed(QStringLiteral("节目表未上传 ") + name);
    return result;
}

}  // namespace kavro
