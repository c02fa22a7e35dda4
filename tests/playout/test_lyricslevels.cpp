// What the window shows beside the sound: the lyric line current at the playing position, and
// the levels and waveform of the channel's air, left on the left.

#include "playout/lyrics.h"
#include "playout/scenariofixture.h"
#include "playout/tanalysis.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace kavro;
using namespace kavro::test;

namespace {
// A 16-bit stereo WAV with a sine on the left and silence on the right.
void writeLeftOnly(const QString& path, double seconds) {
    const int rate = 44100;
    const int frames = int(seconds * rate);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // The sample goes through int16_t before uint16_t so that put16 gets the two's-complement
        // bits of negative values; 16000 is about half of the 32767 full scale, and the second
        // put16 makes every right sample 0.
        put16(data, std::uint16_t(std::int16_t(16000 * std::sin(2 * M_PI * 440 * i / rate))));
        put16(data, 0);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The header gets the data byte count so its sizes match the samples; 3.0 s gives 132300
    // frames of 4 bytes, 529200 bytes.
    f.write(wavHeader(rate, 2, std::uint32_t(data.size())) + data);
}
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows that
// QFETCH and QTEST read in the slot of the same name.
class TestLyricsLevels : public QObject {
    Q_OBJECT

private slots:
    void lyricLines_data() {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("times");
        // A tag with no time, an empty line and a blank line all give no entry; a timed line keeps
        // only its text, and its time as "mm:ss.xx".
        QTest::newRow("tag lines without text dropped")
            << QStringList{"[ti:Song]", "[00:01.00]one", "", "   ", "[00:02.50]two"}
            << QStringList{"one", "two"} << QStringList{"00:01.00", "00:02.50"};
        // Only the first time tag is taken off, so the second one stays inside the text and the
        // line's time is the first one, 00:03.00.
        QTest::newRow("several tags keep the first")
            << QStringList{"[00:03.00][00:09.00]again"} << QStringList{"[00:09.00]again"}
            << QStringList{"00:03.00"};
        QTest::newRow("no usable line")
            << QStringList{"[ar:Someone]", ""} << QStringList{} << QStringList{};
    }
    void lyricLines() {
        QFETCH(QStringList, file);
        TLyrics l;
        l.SetLines(file);
        QTEST(l.Lines(), "lines");
        QTEST(l.TimeTexts(), "times");
    }

    // Positions are in milliseconds; the three lines below fall at 10000, 62500 and 120000 ms.
    void currentLine_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("line");
        // At 0 ms, before the first time, the index is 0, not -1.
        QTest::newRow("before the first time") << qint64(0) << 0;
        // 62500 ms is exactly b's time, yet the answer is still a's index 0: a line becomes
        // current only once the position is strictly past its time.
        QTest::newRow("at a time stays on the line before") << qint64(62500) << 0;
        // 62510 ms is 10 ms past b's time, so index 1.
        QTest::newRow("just past 01:02.50") << qint64(62510) << 1;
        // 200000 ms lies past the last time, 120000, so the last index, 2.
        QTest::newRow("past the last") << qint64(200000) << 2;
    }
    void currentLine() {
        QFETCH(qint64, position);
        TLyrics l;
        l.SetLines({"[00:10.00]a", "[01:02.50]b", "[02:00.00]c"});
        QTEST(l.CurrentLine(position), "line");
    }

    // With no texts there is nothing to divide: no entries, and no current line at all, -1.
    void advertisingWithoutLinesDividesNothing() {
        TLyrics l;
        l.SetAdvertising({});
        QCOMPARE(l.Count(), 0);
        QCOMPARE(l.CurrentLine(1000), -1);
        l.SetAdvertising({"a", "b", "c"});
        // Three texts give 123 entries, and the entry at index 13 carries the time 01:05.00.
        QCOMPARE(l.Count(), 123);
        QCOMPARE(l.TimeTexts()[13], QStringLiteral("01:05.00"));
    }

    // 2400 frames: 16-bit stereo is 9600 bytes, so 4800 ends the first region on a frame edge and
    // 4801 ends it one byte into frame 1200; 8-bit stereo and 16-bit mono are 4800 bytes, so 2400
    // is their middle.
    void analysisReadsWholeFrames_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("split");  // bytes in the first region
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        // Full-scale left, silent right.
        QTest::newRow("16-bit left is left, not the last bytes of the frame")
            << 2 << 16 << 4800 << 1.0 << 0.0;
        QTest::newRow("a frame split across the two regions is read whole")
            << 2 << 16 << 4801 << 1.0 << 0.0;
        QTest::newRow("8-bit left is left") << 2 << 8 << 2400 << 1.0 << 0.0;
        QTest::newRow("mono gives one channel, the second level stays 0")
            << 1 << 16 << 2400 << 1.0 << 0.0;
    }
    // The left channel flips between the highest and lowest sample on each frame, a full-scale
    // square; other channels stay silent, which is 0 for signed 16-bit and 128 for unsigned 8-bit.
    void analysisReadsWholeFrames() {
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, split);
        const int frames = 2400;
        QByteArray pcm;
        for (int i = 0; i < frames; ++i) {
            const bool up = i % 2 == 0;
            for (int c = 0; c < channels; ++c) {
                if (bits == 16)
                    put16(pcm, std::uint16_t(c == 0 ? (up ? 32767 : -32768) : 0));
                else
                    pcm.append(char(c == 0 ? (up ? 255 : 0) : 128));
            }
        }
        // The clamp keeps the first region inside the buffer even if a split were larger than it.
        split = std::min<int>(split, int(pcm.size()));
        TPlayingData d;
        d.data1 = reinterpret_cast<const std::uint8_t*>(pcm.constData());
        d.length1 = std::uint32_t(split);
        // The second region starts right where the first ends, so together the two cover the
        // buffer once, in order.
        d.data2 = d.data1 + split;
        d.length2 = std::uint32_t(pcm.size() - split);
        TAnalysis a;
        a.UpdatePcm(d, channels, bits);
        QCOMPARE(a.Channels(), channels);
        QVERIFY(std::abs(a.Level(0) - 1.0) < 0.01);
        // A silent right channel, or none at all in mono, must read exactly 0.
        QCOMPARE(a.Level(1), 0.0);
        // Waveform values are on an 8-bit scale whose silent centre is 128: the square reaches 255
        // and 0 on the left, while the silent second channel shows 128 at index 79.
        QCOMPARE(int(a.Max(0, 0)), 255);
        QCOMPARE(int(a.Min(0, 0)), 0);
        QCOMPARE(int(a.Max(1, 79)), 128);
    }

    void analysisOfNothing() {
        TAnalysis a;
        TLevelTap tap;
        a.Update(tap, 0);  // a device without a rate yet
        QCOMPARE(a.Level(0), 0.0);
        a.Update(tap, 44100);  // nothing played yet
        QCOMPARE(a.Level(0), 0.0);
        // An empty TPlayingData with 0 channels must also leave the level at 0.
        a.UpdatePcm(TPlayingData{}, 0, 16);
        QCOMPARE(a.Level(0), 0.0);
    }

    // The file starts at 08:00:00 and the run stops at 08:00:01, so about a second of the
    // left-only tone has gone through the mixer.
    void leftOnlyToneShowsOnTheLeftMeter() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        writeLeftOnly(s.st.file(QStringLiteral("音乐/left.wav")), 3.0);
        s.schedule(1, {Entry(kTypeTimedFile, QStringLiteral("音乐/left.wav"), "08:00:00")});
        QVERIFY(s.start());
        s.runUntil(QTime(8, 0, 1));
        TcbDSMixer& mixer = *s.engine->channel(1).mixer;
        TAnalysis a;
        // The analysis reads the mixer's level tap at the device rate, the same way the window
        // would.
        a.Update(mixer.LevelTap(), mixer.DeviceRate());
        QCOMPARE(a.Channels(), 2);
        QVERIFY2(a.Level(0) > 0.6, qPrintable(QString::number(a.Level(0))));
        // Below 0.05 on the right shows that the left sine did not spill into the right meter.
        QVERIFY2(a.Level(1) < 0.05, qPrintable(QString::number(a.Level(1))));
    }

    void lyricsFollowThePlayingFile() {
        Scenario s(at("2026-05-06 07:59:59.000"));
        s.bind(1);
        const QString song = s.tone("song.wav", 440, 5.0);
        QFile lrc(s.st.file(QStringLiteral("音乐/song.LRC")));
        QVERIFY(lrc.open(QIODevice::WriteOnly));
        // The title tag gives no line, and the CRLF line ends must not stick to the texts.
        lrc.write("[ti:Song]\r\n[00:00.00]one\r\n[00:01.50]two\r\n[00:03.00]three\r\n");
        lrc.close();
        s.schedule(1, {Entry(kTypeTimedFile, song, "08:00:00")});
        QVERIFY(s.start());
        s.runUntil(QTime(8, 0, 2));
        TcbDSMixerChannel* p = s.engine->channel(1).players[kProgrammePlayer];
        TLyricsFollower follower;
        // The advertising texts are set, yet the song has its own LRC file, so the follower must
        // pick that file.
        follower.SetAdvertising({QStringLiteral("广告")});
        // At 08:00:02 the player is about 2 s in, between 00:01.50 and 00:03.00, so the line is
        // "two"; value() gives an empty string if the index is out of range.
        const int line = follower.Step(p->FileName(), p->Position());
        QVERIFY(follower.HasLyricsFile());
        QCOMPARE(follower.Lyrics().Lines().value(line), QStringLiteral("two"));
    }
};

QTEST_GUILESS_MAIN(TestLyricsLevels)
#include "test_lyricslevels.moc"
