#pragma once
// A real FTP server (pyftpdlib, GBK names on the wire) on 127.0.0.1 serving a temporary folder,
// started for one test and killed at its end. It reports every command it receives, so a test
// can count logins on the server's side.

#include "common/gridfiles.h"
#include "common/gridtable.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "downloader/ftpclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class FtpServerFixture {
public:
    static constexpr const char* kUser = "station";
    static constexpr const char* kPassword = "s3cret-Pass";

    // script: the server program, found beside the tests unless given (the benchmarks give it).
    // bytesPerSecond: a limit on the data connections (0: none), so that a test can act in the
    // middle of a transfer however fast the machine is.
    // tlsCertFile: require explicit TLS on control and data connections, with a self-signed
    // certificate for 127.0.0.1 written to this file (give it to the client as its CA file).
    explicit FtpServerFixture(QString script = QString(), qint64 bytesPerSecond = 0,
                              const QString& tlsCertFile = QString()) {
        if (script.isEmpty())
            script = QFINDTESTDATA("ftpserver.py");
        QStringList args{script, m_root.path(), QString::fromLatin1(kUser),
                         QString::fromLatin1(kPassword)};
        if (bytesPerSecond > 0)
            args << QString::number(bytesPerSecond);
        if (!tlsCertFile.isEmpty())
            args << QStringLiteral("--tls") << tlsCertFile;
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        while (m_port == 0 && m_process.waitForReadyRead(10000))
            readLines();
    }
    ~FtpServerFixture() { kill(); }

    bool ok() const { return m_port != 0; }
    int port() const { return m_port; }
    QString root() const { return m_root.path(); }
    void kill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Commands received so far whose line starts with prefix ("USER ").
    int commandCount(const QByteArray& prefix) {
        m_process.waitForReadyRead(50);
        readLines();
        int n = 0;
        for (const QByteArray& c : m_commands)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    void readLines() {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
            else if (line.startsWith("CMD "))
                m_commands.append(line.mid(4));
        }
    }

    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
    QList<QByteArray> m_commands;
};

// The client's settings for this server, with short timeouts so a failing test ends quickly.
inline kavro::FtpSettings SettingsFor(const FtpServerFixture& server) {
    kavro::FtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QString::fromLatin1(FtpServerFixture::kUser);
    s.password = QString::fromLatin1(FtpServerFixture::kPassword);
    s.connectTimeoutS = 5;
    s.lowSpeedTimeS = 5;
    return s;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The downloader's settings (the station's Fernlow.INI at iniPath) for the server on port,
// fetching from storeDir.
inline void WriteFernlowSettings(const QString& iniPath, int port, const QString& storeDir) {
    const QString s = QStringLiteral("Start");
    kavro::WriteIniString(iniPath, s, QStringLiteral("FtpServerEdit"),
                          QStringLiteral("127.0.0.1:%1").arg(port));
    kavro::WriteIniString(iniPath, s, QStringLiteral("UserIDEdit"),
                          QString::fromLatin1(FtpServerFixture::kUser));
    kavro::WriteIniString(iniPath, s, QStringLiteral("PasswordEdit"),
                          QString::fromLatin1(FtpServerFixture::kPassword));
    kavro::WriteIniString(iniPath, s, QStringLiteral("StoreDir"), storeDir);
}

// Channel 3 published in channelFolder on the server: empty ad tables and the default schedule
// playing one file, named in the schedule as fileCell and served as 播出文件/新闻.mp3.
inline void PublishChannel3(const QString& channelFolder, const QString& fileCell,
                            const QByteArray& audio) {
    WriteFile(channelFolder + QStringLiteral("/节目广告时段表3.jgs"), "slots\r\n");
    WriteFile(channelFolder + QStringLiteral("/节目广告3.jgg"), "\r\n");
    kavro::GridTable grid(14, 2);
    grid.setCell(kavro::kColSerial, 1, QStringLiteral("1"));
    grid.setCell(kavro::kColType, 1, kavro::kTypeSeqFile);
    grid.setCell(kavro::kColFile, 1, fileCell);
    kavro::IniFile schedule;
    kavro::SaveGridToIni(schedule, QStringLiteral("节目内容"), grid);
    WriteFile(channelFolder + QStringLiteral("/节目表.W03"), schedule.toBytes());
    WriteFile(channelFolder + QStringLiteral("/播出文件/新闻.mp3"), audio);
}
