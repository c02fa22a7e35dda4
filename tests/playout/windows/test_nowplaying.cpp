// The window's view of the selected channel's sound: a left-only song moves the left meter and
// leaves the right one down, and its lyric line at 2.0 s is the one shown.

#include "playout/scenariofixture.h"
#include "playout/windows/levelviews.h"
#include "playout/windows/lyricsview.h"
#include "playout/windows/nowplayingpanel.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace kavro;
using namespace kavro::test;

class TestNowPlaying : public QObject {
    Q_OBJECT

private slots:
    // Writes a three-second stereo WAV whose left channel is a 440 Hz sine at amplitude 16000 and
    // whose right channel is silent.
    void leftOnlySongOnTheLeftMeterWithItsLyricLine() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        const int rate = 44100;
        QByteArray data;
        for (int i = 0; i < 3 * rate; ++i) {
            // Casting through int16_t keeps the two's-complement bits of negative samples when
            // they are stored as 16-bit words.
            put16(data, std::uint16_t(std::int16_t(16000 * std::sin(2 * M_PI * 440 * i / rate))));
            put16(data, 0);
        }
        QFile wav(s.st.file(QStringLiteral("音乐/left.wav")));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(wavHeader(rate, 2, std::uint32_t(data.size())) + data);
        wav.close();
        QFile lrc(s.st.file(QStringLiteral("音乐/left.lrc")));
        QVERIFY(lrc.open(QIODevice::WriteOnly));
        // Lines start at 0.0 s, 1.5 s and 2.5 s, so at 2.0 s line index 1, "two", is current.
        lrc.write("[00:00.00]one\n[00:01.50]two\n[00:02.50]three\n");
        lrc.close();
        s.schedule(1, {Entry(kTypeTimedFile, QStringLiteral("音乐/left.wav"), "08:00:00")});
        QVERIFY(s.start());
        // The selector always returns channel 1, the same channel the scenario bound and
        // scheduled.
        NowPlayingPanel panel(*s.engine, [] { return 1; });
        // The file starts at 08:00:00, so this stops two seconds into the song.
        s.runUntil(QTime(8, 0, 2));
        panel.refresh();
        QVERIFY2(panel.meter(0).value() > 4.0, qPrintable(QString::number(panel.meter(0).value())));
        // The right meter must stay near its floor, which proves the channels are not swapped or
        // mixed together.
        QVERIFY2(panel.meter(1).value() < 1.2, qPrintable(QString::number(panel.meter(1).value())));
        QCOMPARE(panel.lyricsView().current(), 1);
    }
};

QTEST_MAIN(TestNowPlaying)
#include "test_nowplaying.moc"
