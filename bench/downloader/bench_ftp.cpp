// ftp_skip_1000_s: a schedule naming 1,000 audio files whose local copies already have the
// server's sizes, fetched as one task (one login, every file compared, none fetched again).
// ftp_download_mb_s: one 500 MB file over loopback (KAVRO_BENCH_FTP_MB changes the size), best
// of two; ftp_download_curl_program_mb_s: the curl program fetching the same file from the same
// server in turn with it, the reference that shows how fast the server itself is.
// ftp_logins_per_run: logins the skip task sent.

#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/ftpclient.h"
#include "downloader/ftpserverfixture.h"
#include "downloader/stationdownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavro;

namespace {

bool WriteBenchFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FtpServerFixture server(QStringLiteral(KAVRO_SOURCE_DIR "/tests/downloader/ftpserver.py"));
    if (!server.ok()) {
        std::fprintf(stderr, "bench_ftp: the FTP server did not start\n");
        return 1;
    }
    QTemporaryDir station;
    const QString store = QStringLiteral("/电台");
    const QString chl = server.root() + store + QStringLiteral("/01频道");
    const int files = 1000;
    GridTable rows(14, files + 1);
    for (int i = 1; i <= files; ++i) {
        const QString name = QStringLiteral("节目%1.mp3").arg(i);
        rows.setCell(kColType, i, kTypeSeqFile);
        rows.setCell(kColFile, i, name);
        const QByteArray body(100 + i, 'x');
        WriteBenchFile(chl + QStringLiteral("/播出文件/") + name, body);
        WriteBenchFile(station.path() + QStringLiteral("/播出文件/01频道/播出文件/") + name, body);
    }
    IniFile ini;
    SaveGridToIni(ini, QStringLiteral("节目内容"), rows);
    WriteBenchFile(chl + QStringLiteral("/节目表.W01"), ini.toBytes());

    FtpClient client(SettingsFor(server));
    StationDownload task(client, {store, station.path(), {}, {}}, [](const QString&) {});
    QElapsedTimer clock;
    clock.start();
    const StationDownloadResult result = task.run(QDate(2013, 10, 1), {1});
    const double skipSeconds = clock.elapsed() / 1000.0;
    if (!result.ok() || result.skipped != files) {
        std::fprintf(stderr, "bench_ftp: skip task failed (%d skipped)\n", result.skipped);
        return 1;
    }
    std::printf("ftp_skip_1000_s: %.2f\n", skipSeconds);
    std::printf("ftp_logins_per_run: %d\n", client.loginCount());

    const qint64 mb = qEnvironmentVariableIsSet("KAVRO_BENCH_FTP_MB")
                          ? qEnvironmentVariableIntValue("KAVRO_BENCH_FTP_MB")
                          : 500;
    {
        // A sparse file: the server reads zeros without the disk being filled first.
        QFile big(server.root() + QStringLiteral("/big.bin"));
        if (!big.open(QIODevice::ReadWrite) || !big.resize(mb * 1024 * 1024))
            return 1;
        // Read once, so the server sends from the page cache for every contender alike and the
        // first one does not pay for filling it.
        QByteArray chunk;
        do
            chunk = big.read(4 * 1024 * 1024);
        while (!chunk.isEmpty());
    }
    // The curl program over the same loopback, in the same run, tells whether the figure is
    // this client's or the server's: they take turns, and each keeps its best.
    const QString target = station.filePath(QStringLiteral("big.bin"));
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/big.bin").arg(server.port());
    const QString login = QStringLiteral("%1:%2").arg(QLatin1String(FtpServerFixture::kUser),
                                                      QLatin1String(FtpServerFixture::kPassword));
    double ours = 0;
    double curl = 0;
    for (int round = 0; round < 2; ++round) {
        clock.restart();
        if (!client.download(QStringLiteral("/big.bin"), target)) {
            std::fprintf(stderr, "bench_ftp: %s\n", qPrintable(client.lastError()));
            return 1;
        }
        ours = qMax(ours, mb / (clock.elapsed() / 1000.0));
        QFile::remove(target);
        QProcess reference;
        clock.restart();
        reference.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-u"), login,
                                                 QStringLiteral("-o"), target, url});
        if (!reference.waitForFinished(600000) || reference.exitCode() != 0) {
            std::fprintf(stderr, "bench_ftp: the curl program failed\n");
            return 1;
        }
        curl = qMax(curl, mb / (clock.elapsed() / 1000.0));
        QFile::remove(target);
    }
    std::printf("ftp_download_mb_s: %.1f\n", ours);
    std::printf("ftp_download_curl_program_mb_s: %.1f\n", curl);
    return 0;
}
