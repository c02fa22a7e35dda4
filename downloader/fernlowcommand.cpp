/*
 * Runs the downloader from the command line. The presence of "--download" selects this path. The
 * options are parsed and checked, then the settings INI is read into FTP settings and station
 * folders. A StationDownload then runs synchronously and writes time-stamped lines to the given
 * stream. The exit code is 0 when every file is done, and 1 when the settings are not usable or
 * any file fails.
 */
#include "downloader/fernlowcommand.h"

#include "common/inifile.h"
#include "common/stationpaths.h"
#include "downloader/stationdownload.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>

namespace kavro {

namespace {

const QString kStart = QStringLiteral("Start");

QString Now() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

bool IsFernlowCommand(const QStringList& args) {
    return args.contains(QStringLiteral("--download"));
}

bool ParseFernlowOptions(const QStringList& args, FernlowOptions* options, QString* error) {
    // An option that takes a value consumes the next argument. The same option as the last
    // argument, or any unknown argument, ends parsing with an error. If an option is repeated, its
    // last value wins.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--notify")) {
            options->notify = true;
        } else if (a == QLatin1String("--home") && hasValue) {
            options->home = args[++i];
        } else if (a == QLatin1String("--download") && hasValue) {
            options->date = args[++i];
        } else if (a == QLatin1String("--channels") && hasValue) {
            options->channels = args[++i];
        } else {
            *error = QStringLiteral("启动参数不对！ ") + a;
            return false;
        }
    }
    // The date and channels are checked only after every argument has been read.
    if (!QDate::fromString(options->date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        *error = QStringLiteral("日期无效 ") + options->date;
        return false;
    }
    QStringList refused;
    if (ParseChannelList(options->channels, &refused).isEmpty() || !refused.isEmpty()) {
        *error = QStringLiteral("频道无效 ") + options->channels;
        return false;
    }
    return true;
}

bool ReadFernlowSettings(const QString& settingsPath, FtpSettings* ftp,
                         StationDownloadFolders* folders, QString* error) {
    const IniFile ini = IniFile::load(settingsPath);
    // The station folder is the directory that holds the settings file. Relative program and ad
    // folders are resolved against it.
    const QString station = QFileInfo(settingsPath).absolutePath();
    ftp->host = ini.value(kStart, QStringLiteral("FtpServerEdit"));
    ftp->user = ini.value(kStart, QStringLiteral("UserIDEdit"));
    ftp->password = ini.value(kStart, QStringLiteral("PasswordEdit"));
    ftp->useTls = ini.value(kStart, QStringLiteral("UseTLS"))
                      .compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    ftp->caFile = ini.value(kStart, QStringLiteral("TlsCaFile"));
    folders->storeDir = ini.value(kStart, QStringLiteral("StoreDir"));
    folders->stationDir = station;
    const QString jm = ini.value(kStart, QStringLiteral("edJMDir"));
    const QString gg = ini.value(kStart, QStringLiteral("edGGDir"));
    // A blank folder setting leaves that field of folders unchanged.
    if (!jm.trimmed().isEmpty())
        folders->scheduleAudioDir = ResolveStationPath(jm, station);
    if (!gg.trimmed().isEmpty())
        folders->adAudioDir = ResolveStationPath(gg, station);
    // The host is checked last, so ftp and folders are already filled when false is returned.
    // FernlowWindow relies on this.
    if (ftp->host.isEmpty()) {
        *error = QStringLiteral("没有设置FTP网站 ") + settingsPath;
        return false;
    }
    return true;
}

int RunFernlowCommand(const FernlowOptions& options, const QString& settingsPath, QTextStream& out,
                      const std::function<void(int channel)>& notify) {
    FtpSettings ftp;
    StationDownloadFolders folders;
    QString error;
    if (!ReadFernlowSettings(settingsPath, &ftp, &folders, &error)) {
        out << Now() << ' ' << error << Qt::endl;
        return 1;
    }
    FtpClient client(ftp);
    StationDownload task(client, folders,
                         [&](const QString& line) { out << Now() << ' ' << line << Qt::endl; });
    // A notice is sent only when both the --notify option and a callback are present.
    if (options.notify && notify) {
        task.setChannelReady([&](int channel) {
            notify(channel);
            out << Now() << " 已向播出机发送更新通知 频道" << channel << Qt::endl;
        });
    }
    const QDate date = QDate::fromString(options.date, QStringLiteral("yyyy-MM-dd"));
    const StationDownloadResult result =
        task.run(date, ParseChannelList(options.channels, nullptr));
    // A result counts as ok when it has no failures. Files skipped as identical are reported but
    // do not count against it.
    if (result.ok()) {
        out << Now() << " 下载任务完成 下载" << result.downloaded << "个文件, 跳过"
            << result.skipped << "个相同文件" << Qt::endl;
        return 0;
    }
    out << Now() << " 下载任务失败 " << result.failures.size() << "个文件未完整下载:" << Qt::endl;
    // Each file that was not fully downloaded is listed on its own indented line.
    for (const QString& f : result.failures)
        out << "  " << f << Qt::endl;
    return 1;
}

}  // namespace kavro
