/*
 * Tests TMpegInfo, which finds the first confirmed MPEG layer 3 frame of a file, held in memory or
 * on disk, and works out its duration, whether the bit rate varies, and which method gave the
 * duration. The synthetic streams come from the fixtures' frame generator, with tags and info
 * headers spliced in byte by byte. Each analyse row states the expected frame offset, duration in
 * ms, VBR flag and DurationSource. analyse reuses one TMpegInfo for two reads, so state left over
 * from the first read would show up in the second. matchesFfprobe encodes real files with FFmpeg,
 * wraps them in tags written here and requires the result to be within 50 ms of ffprobe's
 * frame-based duration.
 */
#include "audio/meta/mp3fixtures.h"
#include "audio/meta/mpeginfo.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace kavro;
using namespace kavro::fixtures;

namespace {

using Source = TMpegInfo::DurationSource;

// MPEG-1 layer 3, 44100 Hz, joint stereo: 128 kbit/s frames are 417 bytes, 160 kbit/s 522.
QByteArray cbr128(int count) {
    return mpegFrames(0xFB, 0x90, 0x40, 417, count);
}
QByteArray cbr160(int count) {
    return mpegFrames(0xFB, 0xA0, 0x40, 522, count);
}

// A first frame carrying an info header (tag "Xing", "Info" or "VBRI") with a frame count.
QByteArray infoFrame(quint8 b1, quint8 b2, quint8 b3, int frameLength, int at, const char* tag,
                     quint32 frames, quint32 bytes = 0) {
    // Builds one ordinary frame and overwrites bytes from at onward, so the frame keeps its header
    // and length and only the payload changes; at is the 4 header bytes plus the side information,
    // e.g. 4 + 32 = 36 for MPEG-1 stereo.
    QByteArray frame = mpegFrames(b1, b2, b3, frameLength, 1);
    QByteArray info = tag;
    // For VBRI, six bytes after the tag stay zero, then come the byte count and the frame count,
    // both big-endian; for Xing and Info, a flags word of 1 announces only the frame count and 3
    // announces the byte count after it too.
    if (info == "VBRI")
        info += QByteArray(6, '\0') + be32(bytes) + be32(frames);
    else
        info += be32(bytes ? 3 : 1) + be32(frames) + (bytes ? be32(bytes) : QByteArray());
    frame.replace(at, info.size(), info);
    return frame;
}

// Constant bit rate: bytes * 8 / kbit/s, rounded.
qint64 cbrMs(qint64 bytes, int kbps) {
    // Example: 30 frames of 417 bytes are 12510 bytes; 12510 * 8 / 128 = 781.875, rounded to 782
    // ms.
    return std::llround(bytes * 8.0 / kbps);
}

qint64 ms(double frames, double samplesPerFrame, double sampleRate) {
    // Example: ms(100, 1152, 44100) = 115200000 / 44100 = 2612.24, so 2612 ms; MPEG-2 with 576
    // samples at 22050 Hz gives the same.
    return std::llround(frames * samplesPerFrame * 1000.0 / sampleRate);
}

// Where matchesFfprobe places the APEv2 tag: nowhere, after the audio, or between the ID3v2 tag
// and the audio.
enum class Ape { None, AtEnd, AfterId3v2 };

}  // namespace

class TestMpegInfo : public QObject {
    Q_OBJECT
private slots:
    void analyse_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("firstFrameOffset");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<Source>("source");

        // The PRIV frame holds bytes that look like a frame header, so a scan that looked inside
        // the tag would stop there; 4106 is the tag's 4096 bytes plus its 10-byte header.
        const QByteArray id3v2 = id3v2Tag({id3v2Frame("TIT2", QByteArray("\x00t", 2)),
                                           id3v2Frame("PRIV", QByteArray("\xFF\xFB\x90\x40", 4))},
                                          4096);
        QTest::newRow("ID3v2 tag of 4096 bytes: the scan starts at 4106, past a decoy inside")
            << id3v2 + cbr128(30) << qint64(4106) << cbrMs(30 * 417, 128) << false
            << Source::BitRate;

        // 3069 frames take 1279773 bytes and 227 zero bytes fill the rest; the zeros count as
        // audio, so 1280000 * 8 / 128 = 80000 ms.
        const QByteArray audio1280000 = cbr128(3069) + QByteArray(1280000 - 3069 * 417, '\0');
        QTest::newRow("1280000 audio bytes at 128 kbit/s last 80000 ms")
            << audio1280000 << qint64(0) << qint64(80000) << false << Source::BitRate;
        const QByteArray id3v1 = id3v1Tag("t", "a", "b", "2000", "c", 1, 1);
        // A 300-byte value makes the APEv2 tag big enough to add at least 19 ms at 128 kbit/s if
        // it were counted, so an unchanged 80000 ms shows that the tag bytes are left out.
        const QByteArray ape = apeTag({{"Title", QByteArray(300, 'x')}});
        QTest::newRow("ID3v1 and APEv2 before it are no audio")
            << audio1280000 + ape + id3v1 << qint64(0) << qint64(80000) << false << Source::BitRate;
        QTest::newRow("APEv2 at the end is no audio")
            << audio1280000 + ape << qint64(0) << qint64(80000) << false << Source::BitRate;
        QTest::newRow("APEv2 without header block is no audio either")
            << audio1280000 + apeTag({{"Title", "x"}}, false) + id3v1 << qint64(0) << qint64(80000)
            << false << Source::BitRate;
        // The expected offset is exactly the tag's size, so the scan begins right where the APEv2
        // tag ends.
        QTest::newRow("APEv2 at the start moves the scan")
            << ape + audio1280000 << qint64(ape.size()) << qint64(80000) << false
            << Source::BitRate;

        // An offset of -1 with Source::None is how a missing layer 3 frame shows; the duration is
        // then 0.
        QTest::newRow("layer 2 file has no first frame")
            << mpegFrames(0xFD, 0x94, 0x40, 417, 50) << qint64(-1) << qint64(0) << false
            << Source::None;
        // The free-format frame is still found at offset 0, but it has no bit rate to give a
        // duration.
        QTest::newRow("free format reports 0") << mpegFrames(0xFB, 0x00, 0x40, 400, 50) << qint64(0)
                                               << qint64(0) << false << Source::None;
        // The search limit is 1024000 bytes: a header at exactly that offset lies outside it,
        // while the one at 1023000 in the next row lies inside.
        QTest::newRow("no layer 3 header in the first 1024000 bytes reports 0")
            << QByteArray(1024000, '\0') + cbr128(50) << qint64(-1) << qint64(0) << false
            << Source::None;
        QTest::newRow("a header just inside the search limit is found")
            << QByteArray(1023000, '\0') + cbr128(10) << qint64(1023000) << cbrMs(10 * 417, 128)
            << false << Source::BitRate;
        // The 1.5 MB picture lies inside the ID3v2 tag, so the limit counts from the end of the
        // tag, not from the start of the file.
        const QByteArray bigCover = id3v2Tag({id3v2Frame(
            "APIC", QByteArray("\x00image/jpeg\x00\x03\x00", 14) + QByteArray(1500000, 'j'))});
        QTest::newRow("a cover picture larger than the search limit does not hide the audio")
            << bigCover + cbr128(10) << qint64(bigCover.size()) << cbrMs(10 * 417, 128) << false
            << Source::BitRate;
        // The header at offset 0 is followed by junk rather than by a second frame where its
        // length points, so it is not confirmed; the stream at 8 is.
        QTest::newRow("junk 0xFF 0xFB before the audio: the confirmed header wins")
            << QByteArray("\xFF\xFB\x90\x40junk", 8) + cbr128(10) << qint64(8)
            << cbrMs(10 * 417, 128) << false << Source::BitRate;
        // Only three of the four header bytes exist.
        QTest::newRow("a header cut by the end of the file is no frame")
            << QByteArray("abc\xFF\xFB\x90", 6) << qint64(-1) << qint64(0) << false << Source::None;

        // The count of 100 is taken as it stands, although 101 frames are present; mixing 128 and
        // 160 kbit/s frames is why VBR is expected.
        QTest::newRow("Xing frame count gives the duration (MPEG-1 stereo, offset 36)")
            << infoFrame(0xFB, 0x90, 0x40, 417, 36, "Xing", 100) + cbr128(60) + cbr160(40)
            << qint64(0) << ms(100, 1152, 44100) << true << Source::FrameCount;
        // An Info tag also gives the frame count, but it marks the stream as constant bit rate, so
        // vbr is false.
        QTest::newRow("Info frame count, MPEG-1 single channel (offset 21)")
            << infoFrame(0xFB, 0x90, 0xC0, 417, 21, "Info", 100) +
                   mpegFrames(0xFB, 0x90, 0xC0, 417, 100)
            << qint64(0) << ms(100, 1152, 44100) << false << Source::FrameCount;
        QTest::newRow("Xing, MPEG-2 single channel (offset 13)")
            << infoFrame(0xF3, 0x80, 0xC0, 208, 13, "Xing", 100) +
                   mpegFrames(0xF3, 0x80, 0xC0, 208, 100)
            << qint64(0) << ms(100, 576, 22050) << true << Source::FrameCount;
        // The offsets follow the shorter MPEG-2 side information; at 8000 Hz, 50 * 576 / 8000
        // gives exactly 3600 ms.
        QTest::newRow("Xing, MPEG-2.5 stereo (offset 21)")
            << infoFrame(0xE3, 0x18, 0x00, 72, 21, "Xing", 50) +
                   mpegFrames(0xE3, 0x18, 0x00, 72, 50)
            << qint64(0) << ms(50, 576, 8000) << true << Source::FrameCount;
        QTest::newRow("VBRI frame count (offset 36)")
            << infoFrame(0xFB, 0x90, 0x40, 417, 36, "VBRI", 80, 80 * 417) + cbr128(80) << qint64(0)
            << ms(80, 1152, 44100) << true << Source::FrameCount;
        // The file holds 51 frames, far fewer than 100000; the walk counts the 30 + 20 frames
        // behind the info frame: 50 * 1152 / 44100 = 1306 ms.
        QTest::newRow("Xing count the file cannot hold (a cut download): frames walked")
            << infoFrame(0xFB, 0x90, 0x40, 417, 36, "Xing", 100000) + cbr128(30) + cbr160(20)
            << qint64(0) << ms(50, 1152, 44100) << true << Source::FrameWalk;
        // Here the frame count is plausible, but the byte field claims 450000 bytes while the
        // whole file is 417 + 12510 + 10440 = 23367 bytes.
        QTest::newRow("Xing bytes beyond the file (a cut download): frames walked")
            << infoFrame(0xFB, 0x90, 0x40, 417, 36, "Xing", 1000, 1000 * 450) + cbr128(30) +
                   cbr160(20)
            << qint64(0) << ms(50, 1152, 44100) << true << Source::FrameWalk;
        // The info frame is mono at 160 kbit/s and claims 100000 frames; the expected value uses
        // only the 100 frames at 128 kbit/s behind it: 41700 * 8 / 128 = 2606.25, so 2606 ms, with
        // the info frame's own 522 bytes left out.
        QTest::newRow("untrusted Info frame: the stream's bit rate and bytes, and no VBR")
            << infoFrame(0xFB, 0xA0, 0xC0, 522, 21, "Info", 100000) +
                   mpegFrames(0xFB, 0x90, 0xC0, 417, 100)
            << qint64(0) << cbrMs(100 * 417, 128) << false << Source::BitRate;

        // 20 frames that alternate between 128 and 160 kbit/s, with no info header.
        QByteArray alternating;
        for (int i = 0; i < 10; ++i)
            alternating += cbr128(1) + cbr160(1);
        // With no info header the first frame is audio too, so all 20 count: 20 * 1152 / 44100 =
        // 522.4, so 522 ms.
        QTest::newRow("VBR without info header: every frame counted, the first too")
            << alternating << qint64(0) << ms(20, 1152, 44100) << true << Source::FrameWalk;
        QTest::newRow("VBR walk stops at the ID3v1 tag")
            << alternating + id3v1 << qint64(0) << ms(20, 1152, 44100) << true << Source::FrameWalk;
        // The two trailing bytes begin a header but cannot hold a frame, so the count stays at 20.
        QTest::newRow("VBR walk stops at a frame cut by the end")
            << alternating + QByteArray("\xFF\xFB", 2) << qint64(0) << ms(20, 1152, 44100) << true
            << Source::FrameWalk;
        QTest::newRow("empty file")
            << QByteArray() << qint64(-1) << qint64(0) << false << Source::None;
        // The four syncsafe size bytes are all 0x7F, so the tag claims far more than the five
        // frames behind it hold, and the result is the same as for no frame.
        QTest::newRow("ID3v2 tag larger than the file")
            << QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + cbr128(5) << qint64(-1)
            << qint64(0) << false << Source::None;
    }
    void analyse() {
        QFETCH(QByteArray, file);
        TMpegInfo info;
        // Each read starts from scratch: a good file first, so nothing may be left from it.
        info.readBytes(cbr128(100));
        QCOMPARE(info.duration(), cbrMs(100 * 417, 128));
        info.readBytes(file);
        QTEST(info.firstFrameOffset(), "firstFrameOffset");
        QTEST(info.duration(), "duration");
        QTEST(info.isVariableBitRate(), "vbr");
        QTEST(info.durationSource(), "source");
        // fileSize is the number of bytes handed in, tags included.
        QCOMPARE(info.fileSize(), file.size());
        // A frame is reported only when an offset exists, and it has to be a valid layer 3 frame.
        if (info.firstFrameOffset() >= 0)
            QVERIFY(info.firstFrame().valid && info.firstFrame().layer == 3);
    }

    void readFileRecordsTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.mp3");
        QVERIFY(writeFile(path, cbr128(100)));
        TMpegInfo info;
        info.readFile(path);
        QCOMPARE(info.duration(), cbrMs(100 * 417, 128));
        QCOMPARE(info.fileSize(), 41700);
        // fileDate and fileAttributes come only from readFile; both have to be set for an existing
        // file.
        QVERIFY(info.fileDate() > 0);
        QVERIFY(info.fileAttributes() != 0);
        // A missing file resets the fields the previous good read had set: size and date become
        // -1, attributes 0.
        info.readFile(dir.filePath("missing.mp3"));
        QCOMPARE(info.duration(), 0);
        QCOMPARE(info.firstFrameOffset(), -1);
        QCOMPARE(info.fileSize(), -1);
        QCOMPARE(info.fileDate(), -1);
        QCOMPARE(info.fileAttributes(), 0);
        // A blank path, like the folder below, ends in the no-frame state instead of an error.
        info.readFile(QStringLiteral("  "));
        QCOMPARE(info.duration(), 0);
        info.readFile(dir.path());  // a folder picked by mistake
        QCOMPARE(info.duration(), 0);
        QCOMPARE(info.firstFrameOffset(), -1);
    }

    // Real encodes, with and without tags written here, against the frames ffprobe counts.
    void matchesFfprobe_data() {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("infoHeader");
        QTest::addColumn<bool>("id3v2");
        QTest::addColumn<Ape>("ape");
        QTest::addColumn<bool>("id3v1");
        QTest::addColumn<Source>("source");

        // Each row gives the encoder settings (sample rate, channels, VBR, quality, whether an
        // info header is written), which tags surround the stream, and the expected method.
        QTest::newRow("MPEG-1 44100 CBR with Info frame")
            << 44100 << 2 << false << "128k" << true << false << Ape::None << false
            << Source::FrameCount;
        QTest::newRow("MPEG-1 44100 CBR from the bit rate, all three tags")
            << 44100 << 2 << false << "128k" << false << true << Ape::None << true
            << Source::BitRate;
        QTest::newRow("MPEG-1 48000 mono VBR, Xing behind 17 bytes of side information")
            << 48000 << 1 << true << "4" << true << false << Ape::None << false
            << Source::FrameCount;
        QTest::newRow("MPEG-1 32000 VBR without Xing: frames walked, tags around")
            << 32000 << 2 << true << "6" << false << true << Ape::AtEnd << false
            << Source::FrameWalk;
        QTest::newRow("MPEG-2 22050 mono CBR from the bit rate, APEv2 after ID3v2")
            << 22050 << 1 << false << "32k" << false << true << Ape::AfterId3v2 << true
            << Source::BitRate;
        QTest::newRow("MPEG-2 24000 VBR with Xing and tags")
            << 24000 << 2 << true << "5" << true << true << Ape::AtEnd << true
            << Source::FrameCount;
        QTest::newRow("MPEG-2 16000 mono VBR, Xing behind 9 bytes of side information")
            << 16000 << 1 << true << "5" << true << false << Ape::None << false
            << Source::FrameCount;
        QTest::newRow("MPEG-2.5 11025 mono CBR with Info frame and ID3v1")
            << 11025 << 1 << false << "16k" << true << false << Ape::None << true
            << Source::FrameCount;
        QTest::newRow("MPEG-2.5 12000 VBR without Xing: frames walked")
            << 12000 << 2 << true << "6" << false << false << Ape::None << false
            << Source::FrameWalk;
        // At 8 kbit/s, 1000 bytes last one second, so counting the APEv2 tag as audio would break
        // the 50 ms tolerance.
        QTest::newRow("MPEG-2.5 8000 CBR 8k: APEv2 at the end is 0.3 s of bytes, not audio")
            << 8000 << 1 << false << "8k" << false << false << Ape::AtEnd << false
            << Source::BitRate;
        QTest::newRow("MPEG-2.5 8000 CBR 8k with ID3v2, APEv2 and ID3v1")
            << 8000 << 1 << false << "8k" << false << true << Ape::AtEnd << true << Source::BitRate;
    }
    void matchesFfprobe() {
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(bool, vbr);
        QFETCH(QString, quality);
        QFETCH(bool, infoHeader);
        QFETCH(bool, id3v2);
        QFETCH(Ape, ape);
        QFETCH(bool, id3v1);
        // Fails rather than skips when the FFmpeg tools are absent.
        QVERIFY2(toolsPresent(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");

        QTemporaryDir dir;
        const QString bare = dir.filePath("bare.mp3");
        const QString err = encodeMp3({sampleRate, channels, vbr, quality, infoHeader}, 2.5, bare);
        QVERIFY2(err.isEmpty(), qPrintable(err));

        // The tags are written here, byte by byte, around FFmpeg's bare stream.
        const QByteArray apeBytes =
            apeTag({{"Title", QStringLiteral("测试").toUtf8()}, {"Comment", QByteArray(300, 'c')}});
        // APEv2 is prepended before the ID3v2 tag, so for AfterId3v2 the order becomes ID3v2,
        // APEv2, audio; at the end ID3v1 is appended last, behind any APEv2.
        QByteArray file = readFile(bare);
        if (ape == Ape::AfterId3v2)
            file.prepend(apeBytes);
        if (id3v2) {
            // The tag carries a picture frame, so the scan has to jump over binary data.
            const QByteArray cover =
                QByteArray("\x00image/jpeg\x00\x03\x00", 14) + QByteArray(5000, 'j');
            file.prepend(id3v2Tag(
                {id3v2Frame("TIT2", QByteArray("\x00title", 6)), id3v2Frame("APIC", cover)}, 6000));
        }
        if (ape == Ape::AtEnd)
            file.append(apeBytes);
        if (id3v1)
            file.append(id3v1Tag("title", "artist", "album", "2024", "comment", 1, 12));
        const QString tagged = dir.filePath("tagged.mp3");
        QVERIFY(writeFile(tagged, file));

        // The reference comes from the untagged file, so the tags cannot affect it.
        const std::optional<double> reference = ffprobeFrameDurationMs(bare);
        QVERIFY(reference.has_value());
        TMpegInfo info;
        info.readFile(tagged);
        QTEST(info.durationSource(), "source");
        QCOMPARE(info.isVariableBitRate(), vbr);
        // The difference is taken as an absolute value, so running long and running short are held
        // to the same 50 ms.
        const double diff = std::abs(double(info.duration()) - *reference);
        QVERIFY2(diff <= 50.0, qPrintable(QStringLiteral("%1 ms against ffprobe's %2 ms")
                                              .arg(info.duration())
                                              .arg(*reference)));
        // The tagged file itself: ffprobe reads the same frames through the tags.
        const std::optional<double> taggedReference = ffprobeFrameDurationMs(tagged);
        QVERIFY(taggedReference.has_value());
        QVERIFY(std::abs(double(info.duration()) - *taggedReference) <= 50.0);
    }
};

QTEST_GUILESS_MAIN(TestMpegInfo)
#include "test_mpeginfo.moc"
