/*
 * Checks TMpegFrameHdr, which turns the four bytes of an MPEG audio frame header into version,
 * layer, bit rate, sample rate, frame length and samples per frame. Its static find scans a buffer
 * for the first header that decodes as valid. decode both returns and stores the validity, and the
 * table rows show it still fills the fields it can when a header is rejected. derivedBits and
 * decodeResetsEarlierFields cover the flag accessors and the clearing of an earlier decode.
 */
#include "audio/meta/mpegframe.h"

#include <QTest>

using namespace kavro;

class TestMpegFrame : public QObject {
    Q_OBJECT
private slots:
    // An invalid header keeps the values decode could still read, with -1 for a bit or sample rate
    // whose index has no entry.
    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("frameLength");
        QTest::addColumn<int>("samplesPerFrame");

        // MPEG-1 layer 3 length is 144 × bit rate / sample rate: 144 × 128000 / 44100 = 417.96,
        // cut to 417.
        QTest::newRow("MPEG-1 layer 3 128k 44100 is 417 bytes")
            << QByteArray("\xFF\xFB\x90\x00", 4) << true << 1 << 3 << 128 << 44100 << 417 << 1152;
        QTest::newRow("padding adds one byte: 418")
            << QByteArray("\xFF\xFB\x92\x00", 4) << true << 1 << 3 << 128 << 44100 << 418 << 1152;
        // MPEG-2 and 2.5 layer 3 use 72 instead of 144: 72 × 64000 / 22050 = 208.98, cut to 208.
        QTest::newRow("MPEG-2 uses its own bit-rate row and 576 samples")
            << QByteArray("\xFF\xF3\x80\x00", 4) << true << 2 << 3 << 64 << 22050 << 208 << 576;
        QTest::newRow("MPEG-2 16000 Hz")
            << QByteArray("\xFF\xF3\x48\xC0", 4) << true << 2 << 3 << 32 << 16000 << 144 << 576;
        QTest::newRow("MPEG-2.5 8000 Hz at 8k is 72 bytes")
            << QByteArray("\xFF\xE3\x18\xC0", 4) << true << 3 << 3 << 8 << 8000 << 72 << 576;
        QTest::newRow("MPEG-2.5 takes the MPEG-2 bit-rate row")
            << QByteArray("\xFF\xE3\x40\x00", 4) << true << 3 << 3 << 32 << 11025 << 208 << 576;
        QTest::newRow("MPEG-2.5 12000 Hz")
            << QByteArray("\xFF\xE3\x84\x00", 4) << true << 3 << 3 << 64 << 12000 << 384 << 576;
        QTest::newRow("MPEG-1 layer 2 table, 1152 samples")
            << QByteArray("\xFF\xFD\xA4\x00", 4) << true << 1 << 2 << 192 << 48000 << 576 << 1152;
        // Layer 1 fits 48 × bit rate / sample rate, plus four when padded. Here 48 × 384000 /
        // 32000 = 576, padded to 580; in the next row 48 × 256000 / 22050 = 557.4, cut to 557.
        QTest::newRow("layer 1 padding is four bytes")
            << QByteArray("\xFF\xFF\xCA\x00", 4) << true << 1 << 1 << 384 << 32000 << 580 << 384;
        QTest::newRow("MPEG-2 layer 1 row")
            << QByteArray("\xFF\xF7\xE0\x00", 4) << true << 2 << 1 << 256 << 22050 << 557 << 384;
        // Bit-rate index 0 is free format: the header counts as valid, but no frame length can be
        // worked out.
        QTest::newRow("free format is valid with bit rate 0")
            << QByteArray("\xFF\xFB\x00\x00", 4) << true << 1 << 3 << 0 << 44100 << 0 << 1152;
        QTest::newRow("reserved version")
            << QByteArray("\xFF\xEB\x90\x00", 4) << false << 0 << 3 << -1 << -1 << 0 << 576;
        QTest::newRow("reserved layer")
            << QByteArray("\xFF\xF9\x90\x00", 4) << false << 1 << 0 << -1 << 44100 << 0 << 0;
        QTest::newRow("bit-rate index 15")
            << QByteArray("\xFF\xFB\xF0\x00", 4) << false << 1 << 3 << -1 << 44100 << 0 << 1152;
        QTest::newRow("sample-rate index 3 gives no frame length")
            << QByteArray("\xFF\xFB\x9E\x00", 4) << false << 1 << 3 << 128 << -1 << 0 << 1152;
        // These two rows fail the sync check yet keep every decoded field, so only valid tells
        // them apart from a good header.
        QTest::newRow("second byte below 0xE0")
            << QByteArray("\xFF\xDB\x90\x00", 4) << false << 1 << 3 << 128 << 44100 << 417 << 1152;
        QTest::newRow("first byte not 0xFF")
            << QByteArray("\xFE\xFB\x90\x00", 4) << false << 1 << 3 << 128 << 44100 << 417 << 1152;
        // Fewer than four bytes return false and leave every field at zero.
        QTest::newRow("three bytes are no header")
            << QByteArray("\xFF\xFB\x90", 3) << false << 0 << 0 << 0 << 0 << 0 << 0;
    }
    void decode() {
        QFETCH(QByteArray, bytes);
        TMpegFrameHdr hdr;
        QTEST(hdr.decode(bytes), "valid");
        QTEST(hdr.valid, "valid");
        QTEST(hdr.version, "version");
        QTEST(hdr.layer, "layer");
        QTEST(hdr.bitRate, "bitRate");
        QTEST(hdr.sampleRate, "sampleRate");
        QTEST(hdr.frameLength, "frameLength");
        QTEST(hdr.samplesPerFrame, "samplesPerFrame");
    }

    void derivedBits() {
        TMpegFrameHdr hdr;
        hdr.decode(QByteArray("\xFF\xFA\x92\xC0", 4));
        QVERIFY(hdr.crcProtected());
        QVERIFY(hdr.padding());
        QCOMPARE(hdr.channelMode(), 3);
        QVERIFY(hdr.singleChannel());
        hdr.decode(QByteArray("\xFF\xFB\x90\x40", 4));
        QVERIFY(!hdr.crcProtected());
        QVERIFY(!hdr.padding());
        QCOMPARE(hdr.channelMode(), 1);
    }

    void decodeResetsEarlierFields() {
        TMpegFrameHdr hdr;
        hdr.decode(QByteArray("\xFF\xFB\x92\x00", 4));
        // All-zero bytes fail, and the frameLength of 418 from the decode before must not survive.
        hdr.decode(QByteArray("\x00\x00\x00\x00", 4));
        QVERIFY(!hdr.valid);
        QCOMPARE(hdr.frameLength, 0);
    }

    void find_data() {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<qsizetype>("offset");
        QTest::newRow("at the start") << QByteArray("\xFF\xFB\x90\x00", 4) << qsizetype(0);
        // The 0xFF at offset 0 does not start a valid header, so the scan moves on one byte and
        // finds the header at 1.
        QTest::newRow("a 0xFF before the header is passed over")
            << QByteArray("\xFF\xFF\xFB\x90\x00", 5) << qsizetype(1);
        QTest::newRow("in the last four bytes")
            << QByteArray("abcd\xFF\xFB\x90\x00", 8) << qsizetype(4);
        // Only three header bytes fit before the end, so the cut header is not reported.
        QTest::newRow("cut by the end of the buffer")
            << QByteArray("abc\xFF\xFB\x90", 6) << qsizetype(-1);
        // Both four-byte candidates decode as invalid, so no offset is returned.
        QTest::newRow("invalid headers only")
            << QByteArray("\xFF\xFB\xF0\x00\xFF\xEB\x90\x00", 8) << qsizetype(-1);
        QTest::newRow("empty") << QByteArray() << qsizetype(-1);
    }
    void find() {
        QFETCH(QByteArray, buffer);
        QTEST(TMpegFrameHdr::find(buffer), "offset");
    }
};

QTEST_GUILESS_MAIN(TestMpegFrame)
#include "test_mpegframe.moc"
