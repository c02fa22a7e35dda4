/*
 * Checks the ID3v2 text decoders in id3v2text and the TID3v2Tag reader. It covers how encoding
 * bytes, byte-order marks, language codes and descriptions turn frame bodies into strings, how
 * frames gather into values and pictures, and how damaged sizes stop the frame walk. Most cases
 * build tags in memory with the id3v2Tag and id3v2Frame fixtures and read them with readBytes. The
 * last case writes a real MP3 with ffmpeg and reads it back with readFile. One case shows that a
 * later failed or empty read clears every frame of the earlier one.
 */
#include "audio/meta/id3v2tag.h"
#include "audio/meta/id3v2text.h"
#include "audio/meta/mp3fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::fixtures;

class TestId3v2Tag : public QObject {
    Q_OBJECT
private slots:
    // Each row is a whole text frame body. The expected string is what genericText returns for it,
    // and it is empty where nothing can be decoded.
    void genericText_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("encoding 0 is GBK")
            << QByteArray("\x00\xCB\xCE\xCC\xE5", 5) << QStringLiteral("宋体");
        // Everything after the first zero byte, here def, is dropped.
        QTest::newRow("encoding 0 stops at the zero byte") << QByteArray(
                                                                  "\x00"
                                                                  "abc\x00"
                                                                  "def",
                                                                  8)
                                                           << QStringLiteral("abc");
        QTest::newRow("encoding 1 little-endian mark")
            << (QByteArray("\x01\xFF\xFE", 3) + utf16le(QStringLiteral("频道")))
            << QStringLiteral("频道");
        // The FE FF mark makes the following bytes read as big-endian UTF-16.
        QTest::newRow("encoding 1 big-endian mark is honoured")
            << QByteArray("\x01\xFE\xFF\x98\x91\x90\x53", 7) << QStringLiteral("频道");
        QTest::newRow("encoding 1 ends at the zero character")
            << (QByteArray("\x01\xFF\xFE", 3) + utf16le(QStringLiteral("ab")) +
                QByteArray(2, '\0') + utf16le(QStringLiteral("cd")))
            << QStringLiteral("ab");
        QTest::newRow("encoding 2 is big-endian without mark")
            << QByteArray("\x02\x98\x91\x90\x53", 5) << QStringLiteral("频道");
        QTest::newRow("encoding 3 is UTF-8 up to the zero")
            << (QByteArray("\x03") + QStringLiteral("频道").toUtf8() + QByteArray("\x00x", 2))
            << QStringLiteral("频道");
        // Without an encoding byte, a leading FF FE mark is still taken as little-endian UTF-16.
        QTest::newRow("mark without encoding byte")
            << (QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("ab"))) << QStringLiteral("ab");
        // The mark and the two zeros are passed over; the next zero is then taken as encoding 0,
        // with abc as its text.
        QTest::newRow("mark, two zeros, then an encoded text") << QByteArray(
                                                                      "\xFF\xFE\x00\x00\x00"
                                                                      "abc",
                                                                      8)
                                                               << QStringLiteral("abc");
        QTest::newRow("no encoding byte: GBK from the first byte")
            << QByteArray("\xCB\xCE\xCC\xE5") << QStringLiteral("宋体");
        // With 00 01 in front, the mark at the third byte is honoured and the UTF-16 text starts
        // at the fifth.
        QTest::newRow("zero then one: UTF-16 at the fifth byte")
            << (QByteArray("\x00\x01\xFF\xFE", 4) + utf16le(QStringLiteral("频")))
            << QStringLiteral("频");
        QTest::newRow("zero zero: single-byte at the fifth byte") << QByteArray(
                                                                         "\x00\x00\x00\x00"
                                                                         "xyz",
                                                                         7)
                                                                  << QStringLiteral("xyz");
        // Three bytes leave no fifth byte to start from, so the result is empty rather than a read
        // past the end.
        QTest::newRow("zero zero, too short for a fifth byte")
            << QByteArray("\x00\x00\x01", 3) << QString();
        QTest::newRow("a lone encoding byte") << QByteArray("\x01", 1) << QString();
        // The lone b after the UTF-16 a has no partner byte, so it is left out.
        QTest::newRow("odd UTF-16 byte is dropped") << QByteArray(
                                                           "\x01\xFF\xFE"
                                                           "a\x00"
                                                           "b",
                                                           6)
                                                    << QStringLiteral("a");
    }
    void genericText() {
        QFETCH(QByteArray, data);
        QTEST(id3v2text::genericText(data), "text");
    }

    // A language frame body is an encoding byte, a three-letter language code, a zero-ended
    // description and then the text. Each row gives the text languageText should return.
    void languageText_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("eng, encoding 0, empty description gives the comment")
            << QByteArray(
                   "\x00"
                   "eng\x00"
                   "hello",
                   10)
            << QStringLiteral("hello");
        // After chi come a mark and an empty UTF-16 description ended by two zeros, then a second
        // mark before the lyrics.
        QTest::newRow("chi, encoding 1 with marks") << (QByteArray("\x01"
                                                                   "chi\xFF\xFE\x00\x00\xFF\xFE",
                                                                   10) +
                                                        utf16le(QStringLiteral("歌词")))
                                                    << QStringLiteral("歌词");
        QTest::newRow("eng, encoding 3") << (QByteArray("\x03"
                                                        "eng\x00",
                                                        5) +
                                             QStringLiteral("歌词").toUtf8())
                                         << QStringLiteral("歌词");
        QTest::newRow("German comment gives its text, not the language code")
            << QByteArray(
                   "\x00"
                   "deu\x00"
                   "Hallo",
                   10)
            << QStringLiteral("Hallo");
        QTest::newRow("description is skipped") << QByteArray(
                                                       "\x00"
                                                       "eng"
                                                       "desc\x00"
                                                       "text",
                                                       13)
                                                << QStringLiteral("text");
        // With nothing after the description's zero, the description itself is returned, so GBK
        // text stored in that slot still shows.
        QTest::newRow("GBK text written where the description belongs")
            << QByteArray(
                   "\x00"
                   "chi\xCB\xCE\xCC\xE5\x00",
                   9)
            << QStringLiteral("宋体");
        // With no encoding byte, the two 05 bytes are passed over, chi is taken as the language
        // code, and abc follows it.
        QTest::newRow("no encoding byte, chi after control bytes") << QByteArray(
                                                                          "\x05\x05"
                                                                          "chi"
                                                                          "abc",
                                                                          8)
                                                                   << QStringLiteral("abc");
        // The body is one zero and 3,000,000 bytes of repeated eng. Reading it must return an
        // empty string without running out of stack.
        QTest::newRow("a frame of nothing but language codes does not exhaust the stack")
            << (QByteArray(1, '\0') + QByteArray("eng").repeated(1000000)) << QString();
    }
    void languageText() {
        QFETCH(QByteArray, data);
        QTEST(id3v2text::languageText(data), "text");
    }

    void readsFramesAndStoresThem() {
        const QByteArray jpeg("\xFF\xD8\xFF\xE0picture", 11);
        // The APIC body holds encoding 0, a zero-ended MIME type, picture type 3, the zero-ended
        // description front, then the image bytes: 1 + 11 + 1 + 6 = 19 bytes before the image.
        const QByteArray apic1 = QByteArray(
                                     "\x00image/jpeg\x00\x03"
                                     "front\x00",
                                     19) +
                                 jpeg;
        // Picture type 4 with an empty description, so only png remains as image data.
        const QByteArray apic2 = QByteArray("\x00image/png\x00\x04\x00", 13) + "png";
        const QByteArray tag = id3v2Tag({id3v2Frame("TIT2", QByteArray("\x00"
                                                                       "A",
                                                                       2)),
                                         id3v2Frame("TIT2", QByteArray("\x00"
                                                                       "B",
                                                                       2)),
                                         id3v2Frame("APIC", apic1), id3v2Frame("APIC", apic2),
                                         id3v2Frame("TPE1", QByteArray("\x00\xCB\xCE", 3) + "x"),
                                         id3v2Frame("TXXX", QByteArray("\x00"
                                                                       "k",
                                                                       2))},
                                        4096);
        TID3v2Tag t;
        t.readBytes(tag + QByteArray(100, '\x55'));
        QVERIFY(t.isPresent());
        QVERIFY(t.isReadDone());
        // tagSize equals the 4096 given to id3v2Tag, so it counts the padding after the frames,
        // not just their sum.
        QCOMPARE(t.tagSize(), 4096);
        QCOMPARE(t.getFrame("TIT2"), QStringLiteral("AB"));  // two frames append
        // The body is GBK bytes followed by x, and both decode into one string.
        QCOMPARE(t.getFrame("TPE1"), QStringLiteral("宋x"));
        QCOMPARE(t.getFrame("TXXX"), QStringLiteral("k"));  // new identifiers join the list
        QCOMPARE(t.getFrame("NONE"), QString());
        QCOMPARE(t.frameIds().count("APIC"), 2);  // every picture kept
        // Identifiers found in the tag are added after the default list, which stays first and in
        // its order.
        QCOMPARE(t.frameIds().mid(0, 15), TID3v2Tag::defaultFrameIds());
        const QList<TID3v2Picture> pictures = t.pictures();
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0].mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(pictures[0].pictureType, 3);
        QCOMPARE(pictures[0].description, QStringLiteral("front"));
        QCOMPARE(pictures[0].imageData, jpeg);
        QCOMPARE(pictures[1].imageData, QByteArray("png"));
        // rawValues is indexed like frameIds, and the first APIC position holds the first
        // picture's whole body.
        QCOMPARE(t.rawValues()[t.frameIds().indexOf("APIC")], apic1);
    }

    void framesEndAtDamage_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        const QByteArray title = id3v2Frame("TIT2", QByteArray("\x00T", 2));
        const QByteArray artist = id3v2Frame("TPE1", QByteArray("\x00P", 2));
        // A frame header is four identifier bytes, a big-endian size and two flag bytes. Each
        // damaged TALB below sits between a good TIT2 and TPE1, and an empty artist shows the walk
        // stopped at it.
        QByteArray zeroSize = QByteArray("TALB") + be32(0) + QByteArray(2, '\0');
        QByteArray huge = QByteArray("TALB") + be32(0x7FFFFFF0) + QByteArray(2, '\0') + "x";
        QByteArray pastEnd = QByteArray("TALB") + be32(40) + QByteArray(2, '\0') + "short";
        QTest::newRow("zero frame size ends the reading")
            << id3v2Tag({title, zeroSize, artist}) << "T"
            << "";
        QTest::newRow("size beyond the file ends the reading")
            << id3v2Tag({title, huge, artist}) << "T"
            << "";
        QTest::newRow("frame running past the file end") << id3v2Tag({title, pastEnd}) << "T"
                                                         << "";
        // The 500-byte tag leaves zero padding after the title, which must end the walk rather
        // than be read as frames.
        QTest::newRow("padding ends the reading") << id3v2Tag({title}, 500) << "T"
                                                  << "";
        QTest::newRow("tag size beyond the file")
            << (QByteArray("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + title + artist) << "T"
            << "P";
        QTest::newRow("header only") << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) << ""
                                     << "";
        // Five bytes cut the ten-byte header short; both values must come back empty.
        QTest::newRow("header cut short") << QByteArray("ID3\x03\x00", 5) << ""
                                          << "";
    }
    void framesEndAtDamage() {
        QFETCH(QByteArray, file);
        TID3v2Tag t;
        t.readBytes(file);
        QTEST(t.getFrame("TIT2"), "title");
        QTEST(t.getFrame("TPE1"), "artist");
    }

    void version24SizesAreSynchsafe() {
        // A 200-byte frame: synchsafe 0x00 00 01 48, which read as a plain number is 328.
        const QByteArray text = QByteArray("\x03") + QByteArray(199, 'a');
        const QByteArray frame = QByteArray("TIT2") + synchsafe(200) + QByteArray(2, '\0') + text;
        const QByteArray next = QByteArray("TPE1") + synchsafe(2) + QByteArray(2, '\0') + "\x03P";
        TID3v2Tag t;
        t.readBytes(id3v2Tag({frame, next}, 0, 4));
        QCOMPARE(t.getFrame("TIT2"), QString(199, 'a'));
        // Had the first size been read as 328, the walk would jump past TPE1, so getting P back
        // shows the synchsafe reading.
        QCOMPARE(t.getFrame("TPE1"), QStringLiteral("P"));
    }

    void reducedSizeLeavesOutTemp() {
        TID3v2Tag t;
        t.readBytes(id3v2Tag(
            {id3v2Frame("TEMP", QByteArray(50, 'x')), id3v2Frame("TIT2", QByteArray("\x00t", 2))},
            1000));
        QCOMPARE(t.tagSize(), 1000);
        // The TEMP frame takes 50 body bytes plus a 10-byte frame header, and reducedSize is
        // tagSize less those 60.
        QCOMPARE(t.reducedSize(), 1000 - 60);
    }

    void noTagAndMissingFileLeaveNothingOfTheLastFile() {
        TID3v2Tag t;
        t.readBytes(id3v2Tag({id3v2Frame("TIT2", QByteArray("\x00old", 4)),
                              id3v2Frame("APIC", QByteArray("\x00x\x00\x03\x00z", 6))}));
        QCOMPARE(t.getFrame("TIT2"), QStringLiteral("old"));
        // The failed read must drop the earlier title, the extra APIC entry and the present flag.
        t.readFile(QStringLiteral("/nonexistent/kavro-missing.mp3"));
        QVERIFY(!t.isPresent());
        QCOMPARE(t.getFrame("TIT2"), QString());
        QCOMPARE(t.frameIds(), TID3v2Tag::defaultFrameIds());
        // 300 zero bytes hold no ID3 marker, so tagSize returns to 0.
        t.readBytes(QByteArray(300, '\0'));
        QVERIFY(!t.isPresent());
        QCOMPARE(t.tagSize(), 0);
    }

    void ffmpegWrittenTagsReadBack_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("ID3v2.3 (UTF-16 texts)") << 3;
        QTest::newRow("ID3v2.4 (UTF-8 texts, synchsafe sizes)") << 4;
    }
    void ffmpegWrittenTagsReadBack() {
        QFETCH(int, version);
        // Without ffmpeg and ffprobe the test fails here with a message, instead of being skipped.
        QVERIFY2(toolsPresent(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        QTemporaryDir dir;
        const QString path = dir.filePath("tagged.mp3");
        // An album name long enough that its frame size needs more than seven bits.
        const QString longAlbum = QStringLiteral("专辑").repeated(100);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "libmp3lame",
                      "-metadata", QStringLiteral("title=早间新闻"), "-metadata", "artist=Kavro FM",
                      "-metadata", QStringLiteral("album=") + longAlbum, "-id3v2_version",
                      QString::number(version), path});
        // A wait past 60 seconds or a nonzero exit code fails the test before any tag is read.
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        TID3v2Tag t;
        t.readFile(path);
        QVERIFY(t.isPresent());
        QCOMPARE(t.fileName(), path);
        QCOMPARE(t.getFrame("TIT2"), QStringLiteral("早间新闻"));
        QCOMPARE(t.getFrame("TPE1"), QStringLiteral("Kavro FM"));
        QCOMPARE(t.getFrame("TALB"), longAlbum);
    }
};

QTEST_GUILESS_MAIN(TestId3v2Tag)
#include "test_id3v2tag.moc"
