/*
 * Tests TcbAudioFileReader: opening files and stream URLs, decoding to 8- or 16-bit PCM, seeking,
 * limiting the playable range, and refusing bad input with EAudioReadError. Test material is made
 * on the fly by FFmpeg helpers from audiotestutil in one temporary directory per test object.
 * decodeAll then reads it in full so that length, frequency and level can be measured. Times given
 * to and read from the reader are in 100 ns units, so 10000000 is one second. A loopback socket
 * that never answers checks that a network open gives up within a deadline.
 */
#include "audio/audiofilereader.h"

#include "audio/audiotestutil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kavro;
using namespace kavro::test;

namespace {

// Decodes the whole playable range into a Wav for measuring.
Wav decodeAll(TcbAudioFileReader& r, std::uint32_t chunk = 17640) {
    // Reads until Read returns 0, the end of the playable range; the default chunk of 17640 bytes
    // is 4410 frames of 16-bit stereo, 100 ms at 44100 Hz.
    Wav w;
    w.rate = int(r.Format().nSamplesPerSec);
    w.channels = r.Format().nChannels;
    w.bits = r.Format().wBitsPerSample;
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        const std::uint32_t n = r.Read(buf.data(), chunk);
        if (n == 0)
            break;
        // The 8-bit output is unsigned; subtracting 128 and scaling by 256 maps 0 to -32768 and
        // 255 to 32512, so both widths are measured on one scale.
        if (w.bits == 8) {
            for (std::uint32_t i = 0; i < n; ++i)
                w.samples.push_back(std::int16_t((int(buf[i]) - 128) * 256));
        } else {
            // The 16-bit output is little-endian; the check i + 1 < n drops a lone trailing byte.
            for (std::uint32_t i = 0; i + 1 < n; i += 2)
                w.samples.push_back(std::int16_t(buf[i] | (buf[i + 1] << 8)));
        }
    }
    return w;
}

// A listening socket that never accepts: connecting succeeds, no answer ever comes.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer() {
        // Port 0 lets the system choose a free port, which getsockname reads back; the return
        // codes of these calls are not checked.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd); }
};

// Wraps put32 in a new array so that chunk sizes can be spliced into WAV headers.
QByteArray le32(std::uint32_t v) {
    QByteArray b;
    put32(b, v);
    return b;
}

}  // namespace

class TestAudioFileReader : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // All files of this test object share one temporary directory, which is removed together with
    // the object.
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void decodesEveryFormatAStationMeets_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("rate");
        // Lossy codecs pad their start and end; the tolerance covers that, not lost audio.
        QTest::addColumn<int>("lengthToleranceMs");
        QTest::newRow("8-bit WAV stays 8-bit")
            << "t8.wav" << QStringList{"-c:a", "pcm_u8"} << 8 << 44100 << 2;
        QTest::newRow("16-bit WAV")
            << "t16.wav" << QStringList{"-c:a", "pcm_s16le"} << 16 << 44100 << 2;
        QTest::newRow("24-bit WAV")
            << "t24.wav" << QStringList{"-c:a", "pcm_s24le"} << 16 << 48000 << 2;
        QTest::newRow("32-bit float WAV")
            << "t32.wav" << QStringList{"-c:a", "pcm_f32le"} << 16 << 44100 << 2;
        QTest::newRow("MP3") << "t.mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "128k"} << 16
                             << 44100 << 60;
        QTest::newRow("MP2") << "t.mp2" << QStringList{"-c:a", "mp2", "-b:a", "192k"} << 16 << 44100
                             << 60;
        QTest::newRow("AAC in M4A")
            << "t.m4a" << QStringList{"-c:a", "aac", "-b:a", "128k"} << 16 << 44100 << 60;
        QTest::newRow("FLAC") << "t.flac" << QStringList{"-c:a", "flac"} << 16 << 44100 << 2;
        QTest::newRow("Ogg Vorbis")
            << "t.ogg" << QStringList{"-c:a", "libvorbis"} << 16 << 44100 << 60;
        QTest::newRow("Opus at 48 kHz")
            << "t.opus" << QStringList{"-c:a", "libopus"} << 16 << 48000 << 60;
        QTest::newRow("WMA") << "t.wma" << QStringList{"-c:a", "wmav2", "-b:a", "128k"} << 16
                             << 44100 << 100;
    }
    void decodesEveryFormatAStationMeets() {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(int, bits);
        QFETCH(int, rate);
        QFETCH(int, lengthToleranceMs);
        // The checks below expect a two-second 1000 Hz stereo tone with amplitude 0.5.
        const QString err = makeTone(path(file), 1000, 2.0, 0.5, rate, 2, codec);
        // A missing encoder skips the row instead of failing it.
        if (!err.isEmpty())
            QSKIP(qPrintable("encoder not available: " + err));
        TcbAudioFileReader r(path(file));
        // 24-bit and float sources come out as 16-bit and only 8-bit is kept, so nBlockAlign is 4
        // or 2 bytes per stereo frame.
        QCOMPARE(int(r.Format().wBitsPerSample), bits);
        QCOMPARE(int(r.Format().nChannels), 2);
        QCOMPARE(int(r.Format().nSamplesPerSec), rate);
        QCOMPARE(int(r.Format().nBlockAlign), 2 * bits / 8);
        // Duration is in 100 ns units, so dividing by 10000 gives ms.
        QVERIFY2(std::abs(r.Duration() / 10000 - 2000) <= lengthToleranceMs,
                 qPrintable(QString::number(r.Duration() / 10000)));
        const Wav w = decodeAll(r);
        const double ms = w.frames() * 1000.0 / rate;
        QVERIFY2(std::abs(ms - 2000) <= lengthToleranceMs, qPrintable(QString::number(ms)));
        // Frequency and level are measured from rate/4 to rate*3/2 samples, 0.25 s to 1.5 s, clear
        // of codec padding at either end; the level has to be within 0.5 dB of 0.5.
        QVERIFY(std::abs(zeroCrossingHz(w, 0, rate / 4, rate * 3 / 2) - 1000) < 2);
        QVERIFY(std::abs(dbOf(sineAmplitude(w, 1, rate / 4, rate * 3 / 2) / 0.5)) < 0.5);
        // Once everything has been read, the position stands at the end of the playable range.
        QCOMPARE(r.CurrentTime(), r.SampleEnd());
    }

    void sixChannelFileIsMixedDownToStereo() {
        QVERIFY(makeTone(path("six.wav"), 440, 1.0, 0.3, 48000, 6).isEmpty());
        TcbAudioFileReader r(path("six.wav"));
        // SourceChannels reports the file's six channels, while Format reports the two that are
        // produced.
        QCOMPARE(r.SourceChannels(), 6);
        QCOMPARE(int(r.Format().nChannels), 2);
        const Wav w = decodeAll(r);
        // One second at 48000 Hz has to come out whole; the levels are checked from 0.1 s to 0.9
        // s.
        QCOMPARE(w.frames(), std::int64_t(48000));
        QVERIFY(sineAmplitude(w, 0, 4800, 43200) > 0.1);
        QVERIFY(sineAmplitude(w, 1, 4800, 43200) > 0.1);
    }

    void zeroSizeReadIsRefused() {
        QVERIFY(makeRamp(path("ramp.wav"), 0.5));
        TcbAudioFileReader r(path("ramp.wav"));
        char b[4];
        try {
            // A zero-size read throws, and both the exact message and the code are checked.
            r.Read(b, 0);
            QFAIL("no exception");
        } catch (const EAudioReadError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Invalid buffer size."));
            QCOMPARE(e.Code(), 0x08000001);
        }
    }

    void seekLandsOnTheExactSample_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("WAV") << "seek.wav" << QStringList{"-c:a", "pcm_s16le"};
        QTest::newRow("FLAC, seeks by frames of 4608 samples")
            << "seek.flac" << QStringList{"-c:a", "flac"};
    }
    void seekLandsOnTheExactSample() {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        // A 3-second ramp whose samples let rampFrame tell which frame a sample pair came from.
        QVERIFY(makeRamp(path("ramp3.wav"), 3.0));
        QVERIFY(runFfmpeg(QStringList{"-i", path("ramp3.wav")} + codec, path(file)).isEmpty());
        TcbAudioFileReader r(path(file));
        std::int16_t buf[2 * 64];
        // The times are in 100 ns units: 12345678 * 44100 / 10000000 = 54444 frames after integer
        // division, while 17 is less than one sample and gives frame 0.
        for (std::int64_t t : {12345678LL, 5000000LL, 22222222LL, 0LL, 17LL}) {
            r.Seek(t);
            QCOMPARE(r.CurrentTime(), t);
            // 64 stereo frames of 16 bits, 256 bytes, have to come back in full.
            QCOMPARE(r.Read(buf, sizeof buf), std::uint32_t(sizeof buf));
            QCOMPARE(r.SampleStart(), t);
            QCOMPARE(rampFrame(buf[0], buf[1]), t * 44100 / 10000000);
        }
    }

    void rangeLimitsAndClampsReads() {
        QVERIFY(makeRamp(path("range.wav"), 3.0));
        TcbAudioFileReader r(path("range.wav"));
        // 3 s is 30000000 units.
        QCOMPARE(r.Duration(), 30000000LL);
        // A length of one unit becomes 10 ms; 0 means no limit.
        r.SetPlayLength(1);
        QCOMPARE(r.PlayLength(), 100000LL);
        r.SetPlayLength(0);
        QCOMPARE(r.PlayLength(), 0LL);
        // Lengths above kMaxPlayLength are cut down to it.
        r.SetPlayLength(TcbAudioFileReader::kMaxPlayLength + 5);
        QCOMPARE(r.PlayLength(), TcbAudioFileReader::kMaxPlayLength);

        // Start beyond the present position seeks there; the block crossing the end is cut to
        // whole frames and the next read returns nothing.
        r.SetStartTime(10000000);
        QCOMPARE(r.CurrentTime(), 10000000LL);
        r.SetPlayLength(5000000);
        // 4 * 44100 bytes is one second of 16-bit stereo; the 0.5 s range from 1 s to 1.5 s lets
        // through only 4 * 22050 bytes.
        std::vector<std::uint8_t> buf(4 * 44100);
        QCOMPARE(r.Read(buf.data(), std::uint32_t(buf.size())), std::uint32_t(4 * 22050));
        QCOMPARE(r.SampleEnd(), 15000000LL);
        // The first frame read is frame 44100, exactly 1 s in.
        QCOMPARE(rampFrame(buf[0] | buf[1] << 8, buf[2] | buf[3] << 8), std::int64_t(44100));
        QCOMPARE(r.Read(buf.data(), std::uint32_t(buf.size())), 0u);

        // Seek clamps: before the start, beyond the range end, beyond the duration.
        r.Seek(0);
        QCOMPARE(r.CurrentTime(), 10000000LL);
        r.Seek(20000000);
        // 20000000 lies beyond the range end of 10000000 + 5000000.
        QCOMPARE(r.CurrentTime(), 15000000LL);
        r.SetPlayLength(0);
        r.Seek(99000000);
        QCOMPARE(r.CurrentTime(), 30000000LL);
        // Seeking to exactly the present time does nothing, even outside the range.
        r.SetStartTime(5000000);
        r.Seek(30000000);
        QCOMPARE(r.CurrentTime(), 30000000LL);
        // A start below the present position does not move it; a negative one becomes 0.
        r.SetStartTime(-5);
        QCOMPARE(r.StartTime(), 0LL);
        QCOMPARE(r.CurrentTime(), 30000000LL);
        QCOMPARE(r.Read(buf.data(), 4), 0u);  // at the end of the stream: 0, no error
    }

    void badInputsRaiseTheDecodersError_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << "missing.mp3" << QByteArray();
        QTest::newRow("zero-byte file") << "zero.mp3" << QByteArray("");
        QTest::newRow("text file named .mp3")
            << "text.mp3" << QByteArray("This is not audio at all.\n").repeated(40);
    }
    void badInputsRaiseTheDecodersError() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // isNull rather than isEmpty: the missing-file row has to leave no file, while the
        // zero-byte row has to create one.
        if (!content.isNull()) {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            TcbAudioFileReader r(path(name));
            QFAIL("opened");
        } catch (const EAudioReadError& e) {
            QVERIFY(!e.Message().isEmpty());
            // Decoder errors carry a negative code, unlike the positive code of the zero-size
            // refusal.
            QVERIFY(e.Code() < 0);
        }
    }

    // Headers that claim more than the file holds: refused before the decoder tries (for
    // seconds) to honour them.
    void damagedWaveHeadersAreRefused_data() {
        const QByteArray audio = QByteArray(44100 * 4, '\x10');
        QByteArray hugeList = wavHeader(44100, 2, audio.size());
        // Offset 36 follows the RIFF and fmt parts of the header, so the LIST chunk goes in before
        // the data chunk and claims 2300000000 bytes.
        hugeList.insert(36, QByteArray("LIST") + le32(2300000000u) + "INFO");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("chunk before the data larger than the file") << hugeList + audio;
        QTest::newRow("tens of thousands of channels")
            << wavHeader(44100, 33147, audio.size()) + audio;
        QTest::newRow("sample rate of 0") << wavHeader(0, 2, audio.size()) + audio;
        // The decoder spent seconds on this one, which the corrupt-media sweep found.
        QByteArray both = hugeList;
        // Offset 22 holds the little-endian channel count of the fmt chunk.
        both.replace(22, 2, QByteArray("\x7b\x81", 2));  // 33,147 channels
        QTest::newRow("both at once") << both + audio;
    }
    void damagedWaveHeadersAreRefused() {
        QFETCH(QByteArray, content);
        for (const char* ext : {"wav", "mp3"}) {  // judged by content, whatever the name says
            const QString p = path(QStringLiteral("lying.") + QLatin1String(ext));
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
            try {
                TcbAudioFileReader r(p);
                QFAIL("opened");
            } catch (const EAudioReadError& e) {
                // Only the start of the message is checked.
                QVERIFY2(e.Message().startsWith(QLatin1String("Damaged WAV header")),
                         qPrintable(e.Message()));
            }
        }
    }

    // What the header check must let through: the decoder plays these.
    void imperfectButPlayableWavesStillPlay_data() {
        const QByteArray audio = QByteArray(44100 * 4, '\x10');
        QByteArray oddChunk = wavHeader(44100, 2, audio.size());
        oddChunk.insert(36, QByteArray("note") + le32(3) + "abc" + '\0');  // and its pad byte
        QTest::addColumn<QByteArray>("content");
        // The data chunk claims ten times the bytes that are present.
        QTest::newRow("data cut short") << wavHeader(44100, 2, 10 * audio.size()) + audio;
        QTest::newRow("chunk of odd size") << oddChunk + audio;
        // A LIST chunk after the data claims 100000 bytes but stops right after its tag.
        QTest::newRow("cut inside a chunk after the data")
            << wavHeader(44100, 2, audio.size()) + audio + "LIST" + le32(100000) + "INFO";
    }
    void imperfectButPlayableWavesStillPlay() {
        QFETCH(QByteArray, content);
        const QString p = path(QStringLiteral("imperfect.wav"));
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        TcbAudioFileReader r(p);
        // Some audio has to come out, at least 44100 samples.
        QVERIFY(decodeAll(r).samples.size() >= 44100);
    }

    void deadStreamServersGiveUpInTime_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("connection refused") << false;
        QTest::newRow("server accepts and never answers") << true;
    }
    void deadStreamServersGiveUpInTime() {
        QFETCH(bool, listening);
        SilentServer server;
        int port = server.port;
        if (!listening) {
            ::close(server.fd);
            // Closing the listening socket makes the port refuse connections; a new socket takes
            // its place, so the destructor does not close the same descriptor number twice.
            server.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        }
        TAudioReaderOptions opt;
        // Each network wait is limited to 400 ms, while the whole open may take up to 5000 ms
        // before the test fails.
        opt.networkTimeoutMs = 400;
        QElapsedTimer t;
        t.start();
        try {
            // Loopback, on the port the server was given.
            TcbAudioFileReader r(QStringLiteral("http://127.0.0.1:%1/live.mp3").arg(port), opt);
            QFAIL("opened");
        } catch (const EAudioReadError& e) {
            QVERIFY(!e.Message().isEmpty());
        }
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestAudioFileReader)
#include "test_audiofilereader.moc"
