// The backup taking over a main killed with SIGKILL at random moments: two real Kavro processes
// on virtual devices and loopback addresses, 20 rounds. Then a backup following a live main
// through a lossy relay (lossyrelay.py, 5 % of datagrams dropped each way) for a minute of
// real time, which must not take over.
//   takeover_p95_s: from the kill until the backup starts the main's file (its log line, on the
//     same wall clock; the virtual device plays it from its next 10 ms period);
//   takeover_position_error_ms (p95): how far the position the backup resumes at lies from
//     where the main would be at that moment (the main's own air-check at the kill, plus the
//     time to the takeover).
#include "playout/backupstation.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavro;
using namespace kavro::test;

namespace {

struct Round {
    bool ok = false;
    double takeoverS = 0;
    double positionErrorMs = 0;
};

Round runRound(int delayMs) {
    Round r;
    Addresses at;
    Station mainStation;
    QProcess main;
    QByteArray mainOut;
    start(main, mainStation, {"--listen", at.main()});
    if (!WaitForStarted(main, mainOut))
        return r;
    Station backupStation;
    backupStation.st.set("Net", "Server", at.main());
    QProcess backup;
    QByteArray backupOut;
    start(backup, backupStation, {"--backup", "--listen", at.backup()});
    if (!waitFor(backup, backupOut, QStringLiteral("已连接主播出机")))
        return r;
    QElapsedTimer t;
    t.start();
    while (secondsOfRamp(mainStation.air()) < 2 && t.elapsed() < 20000)
        main.waitForReadyRead(50);
    // A random moment within the polls' period and the main's device period.
    t.restart();
    while (t.elapsed() < delayMs)
        main.waitForReadyRead(delayMs - t.elapsed());

    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    main.kill();
    main.waitForFinished(10000);
    const Wav air = readWav(mainStation.air());
    const std::int64_t last = air.frames() - 1;
    if (last < 0)
        return r;
    const qint64 mainAtKill = rampFrame(air.at(last, 0), air.at(last, 1)) * 1000 / 44100;
    if (!waitFor(backup, backupOut, QStringLiteral("毫秒"), 20000))
        return r;
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}):01频道接替播出:第1条,位置(\\d+)毫秒"))
            .match(QString::fromUtf8(backupOut));
    backup.terminate();
    backup.waitForFinished(30000);
    if (!m.hasMatch())
        return r;
    const qint64 tookOverAt =
        QDateTime(QDate::currentDate(),
                  QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz")))
            .toMSecsSinceEpoch();
    r.ok = true;
    r.takeoverS = double(tookOverAt - killedAt) / 1000.0;
    r.positionErrorMs =
        std::abs(double(m.captured(2).toLongLong() - (mainAtKill + (tookOverAt - killedAt))));
    return r;
}

// Takeovers of a live main seen through the lossy relay in `seconds`; -1 when the run failed.
int relayTakeovers(double loss, int seconds) {
    Addresses at;
    const QString relayAddress = at.other();
    QProcess relay;
    relay.setProgram(QStringLiteral("python3"));
    relay.setArguments({QStringLiteral(KAVRO_SOURCE_DIR "/bench/net/lossyrelay.py"), relayAddress,
                        at.backup(), at.main(), QString::number(loss), QStringLiteral("7")});
    relay.start();
    QByteArray relayOut;
    if (!waitFor(relay, relayOut, QStringLiteral("ready"), 10000))
        return -1;
    Station mainStation;
    QProcess main;
    QByteArray mainOut;
    start(main, mainStation, {"--listen", at.main()});
    if (!WaitForStarted(main, mainOut))
        return -1;
    Station backupStation;
    backupStation.st.set("Net", "Server", relayAddress);
    QProcess backup;
    QByteArray backupOut;
    start(backup, backupStation, {"--backup", "--listen", at.backup()});
    if (!waitFor(backup, backupOut, QStringLiteral("已连接主播出机")))
        return -1;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        backupOut += backup.readAllStandardOutput();
        backup.waitForReadyRead(200);
    }
    backupOut += backup.readAllStandardOutput();
    backup.terminate();
    main.terminate();
    backup.waitForFinished(30000);
    main.waitForFinished(30000);
    relay.terminate();
    relay.waitForFinished(5000);
    return int(QString::fromUtf8(backupOut).count(QStringLiteral("启动备份播放")));
}

double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(0.95 * double(v.size()))) - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("KAVRO_BIN_DIR"))
        qputenv("KAVRO_BIN_DIR", KAVRO_BIN_DIR);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    std::vector<double> takeover, error;
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        const Round r = runRound(int(QRandomGenerator::global()->bounded(1000)));
        if (!r.ok) {
            ++failed;
            continue;
        }
        takeover.push_back(r.takeoverS);
        error.push_back(r.positionErrorMs);
    }
    if (takeover.empty()) {
        std::printf("takeover_failed_rounds: %d\n", failed);
        return 1;
    }
    std::printf("takeover_p95_s: %.2f\n", p95(takeover));
    std::printf("takeover_max_s: %.2f\n", *std::max_element(takeover.begin(), takeover.end()));
    std::printf("takeover_position_error_ms: %.0f\n", p95(error));
    std::printf("takeover_failed_rounds: %d\n", failed);
    std::printf("false_takeovers_relay_5pct_60s: %d\n", relayTakeovers(0.05, 60));
    return failed == 0 ? 0 : 1;
}
