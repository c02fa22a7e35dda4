// The editor's audition player on the real engine: a file auditioned on a `wav:` device is
// heard (the recording holds its samples in order), what cannot be auditioned is skipped, and a
// file the decoder refuses is reported and leaves the player usable.
#include "audio/audiotestutil.h"
#include "common/clock.h"
#include "editor/panels/audition.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestAudition : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Steps the clock in the engine's 10 ms periods, each taken by the device and the worker.
    static void run(SteppedClock& clock, AuditionPlayer& player, int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            if (TcbDSMixer* m = player.mixer())
                QVERIFY(m->WaitCaughtUp(120000));
            QCoreApplication::processEvents();
        }
    }

private slots:
    void auditionIsHeardOnItsOwnDevice() {
        QVERIFY(makeRamp(file("ramp.wav"), 1.0));
        const QString out = file("audition.wav");
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
        const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"wav:" + out});
        AuditionPlayer player(devices, clock, m_dir.path());
        player.setDeviceIndex(1);  // beyond the list: its first device

        const AuditionPlayer::Result r = player.audition(QStringLiteral("ramp.wav"));
        QCOMPARE(int(r.outcome), int(AuditionPlayer::Outcome::Playing));
        QCOMPARE(r.text, QStringLiteral(" 44100HZ,1000ms"));
        QVERIFY(player.isPlaying());
        run(clock, player, 400);
        QVERIFY(player.positionPercent() > 0);
        const auto [left, right] = player.levels();
        QVERIFY(left > 0 && right > 0);
        player.stop();
        player.mixer()->Close();

        const Wav heard = readWav(out);
        QCOMPARE(heard.rate, 44100);
        const std::int64_t first = firstLoud(heard, 0, 0);
        QVERIFY2(first >= 0, "nothing was heard");
        // The ramp's frames in order from its start: the file itself, not just noise.
        QCOMPARE(rampFrame(heard.at(first, 0), heard.at(first, 1)), 0);
        QCOMPARE(rampFrame(heard.at(first + 4410, 0), heard.at(first + 4410, 1)), 4410);
    }

    void whatCannotBeAuditioned_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("outcome");
        QTest::newRow("web radio source")
            << "网络电台,http://radio.example/live" << int(AuditionPlayer::Outcome::Skipped);
        QTest::newRow("text file") << "news.TXT" << int(AuditionPlayer::Outcome::Skipped);
        QTest::newRow("missing file") << "gone.mp3" << int(AuditionPlayer::Outcome::Skipped);
        QTest::newRow("empty field") << "" << int(AuditionPlayer::Outcome::Skipped);
        QTest::newRow("undecodable file") << "garbage.mp3" << int(AuditionPlayer::Outcome::Failed);
        QTest::newRow("empty audio file") << "empty.wav" << int(AuditionPlayer::Outcome::Failed);
    }
    void whatCannotBeAuditioned() {
        QFETCH(QString, stored);
        QFETCH(int, outcome);
        {
            QFile t(file("news.TXT"));
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("早上好");
            QFile g(file("garbage.mp3"));
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(QByteArray(4096, '\x5a'));
            QFile e(file("empty.wav"));
            QVERIFY(e.open(QIODevice::WriteOnly));
            e.write(wavHeader(44100, 2, 0));
        }
        QVERIFY(makeRamp(file("ok.wav"), 0.5));
        SteppedClock clock(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
        const TAudioDeviceList devices = TAudioDeviceList::VirtualOnly({"null"});
        AuditionPlayer player(devices, clock, m_dir.path());
        QSignalSpy failed(&player, &AuditionPlayer::failed);

        const AuditionPlayer::Result r = player.audition(stored);
        QCOMPARE(int(r.outcome), outcome);
        QVERIFY(!player.isPlaying());
        const bool fails = outcome == int(AuditionPlayer::Outcome::Failed);
        QCOMPARE(failed.size(), fails ? 1 : 0);
        QCOMPARE(r.text.isEmpty(), !fails);
        // The controls on nothing playing do nothing, and the player still auditions.
        player.play();
        player.setVolume(-1000);
        player.seekFraction(0.5);
        QCOMPARE(int(player.audition(QStringLiteral("ok.wav")).outcome),
                 int(AuditionPlayer::Outcome::Playing));
        player.stop();
    }

    void rowVolume() {
        QCOMPARE(RowVolumeText(0), QStringLiteral("5000"));
        QCOMPARE(RowVolumeText(-5000), QStringLiteral("0"));
        QCOMPARE(RowVolumeText(-1234), QStringLiteral("3766"));
    }
};

QTEST_GUILESS_MAIN(TestAudition)
#include "test_audition.moc"
