#pragma once
// A playout station for runs of real Kavro processes as main and backup: channel 1 plays a ramp
// (its samples tell their own place in the file) from a timed entry that began a few seconds
// ago, recorded by a virtual device; loopback addresses of its own for each run; and waits on
// the processes' output. Shared by the process tests and the takeover benchmark.

#include "audio/audiotestutil.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "playout/kavroprocess.h"
#include "playout/stationfixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

namespace kavro::test {

// Three addresses 127.a.b.1 (main), .2 (backup), .3 (editor or stranger).
struct Addresses {
    Addresses() {
        const quint32 a = QRandomGenerator::global()->bounded(1, 255);
        const quint32 b = QRandomGenerator::global()->bounded(1, 255);
        base = QStringLiteral("127.%1.%2.").arg(a).arg(b);
    }
    QString main() const { return base + QLatin1Char('1'); }
    QString backup() const { return base + QLatin1Char('2'); }
    QString other() const { return base + QLatin1Char('3'); }
    QString base;
};

// A station whose channel 1 plays a ramp (the samples tell their own place in the file) from a
// timed entry that began a few seconds ago.
struct Station {
    Station() {
        QDir(st.path()).mkpath(QStringLiteral("音乐"));
        if (!makeRamp(st.file(QStringLiteral("音乐/ramp.wav")), 120))
            qFatal("cannot write the ramp");
        st.setDevices({QStringLiteral("(01)虚拟声卡1")});
        const QTime now = QTime::currentTime().addSecs(-3);
        const QTime start(now.hour(), now.minute(), now.second());
        GridTable g(14, 2);
        g.setCell(0, 1, QStringLiteral("   1"));
        g.setCell(kColType, 1, QStringLiteral("定时文件播出"));
        g.setCell(kColFile, 1, QStringLiteral("音乐/ramp.wav"));
        g.setCell(kColStartTime, 1, start.toString(QStringLiteral("HH:mm:ss")));
        g.setCell(kColLength, 1, QStringLiteral("00:02:00"));
        g.setCell(kColMode, 1, QStringLiteral("立体声"));
        g.setCell(kColVolume, 1, QStringLiteral("5000"));
        g.setCell(kColEstStart, 1, start.toString(QStringLiteral("HH:mm:ss")));
        const QString p = st.file(QStringLiteral("Data/节目表.W01"));
        SaveGridToIni(p, QStringLiteral("节目内容"), g);
        WriteIniString(p, QStringLiteral("编辑"), QStringLiteral("审核人员"),
                       QStringLiteral("审核员"));
        st.set("SHUTDOWN", "spFadeIn", "0");
        st.set("SHUTDOWN", "spFadeOut", "0");
        st.set("START", "chkPlayFree", "NO");
        startedAt = QDateTime(QDate::currentDate(), start);
    }
    QString air() const { return st.file(QStringLiteral("air/device-01.wav")); }
    test::StationFixture st;
    QDateTime startedAt;
};

// Reads a process's output until `text` shows up.
inline bool waitFor(QProcess& p, QByteArray& out, const QString& text, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    const QByteArray wanted = text.toUtf8();
    while (t.elapsed() < timeoutMs) {
        out += p.readAllStandardOutput();
        if (out.contains(wanted))
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return false;
}

// Seconds of sound in an air-check so far.
inline std::int64_t secondsOfRamp(const QString& air) {
    const Wav w = readWav(air);
    const std::int64_t first = firstLoud(w, 0, 0);
    return first < 0 ? 0 : (w.frames() - first) / 44100;
}

inline bool waitForCount(QProcess& p, QByteArray& out, const QString& text, int count) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        out += p.readAllStandardOutput();
        if (QString::fromUtf8(out).count(text) >= count)
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return false;
}

inline void start(QProcess& p, Station& s, const QStringList& extra) {
    test::StartKavro(p, s.st.path(), QStringList{"--aircheck", s.st.file("air")} + extra);
}

}  // namespace kavro::test
