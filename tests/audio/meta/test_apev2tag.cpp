/*
 * Drives TAPEv2Tag over byte arrays and a temporary file. It checks where an APEv2 tag is found
 * relative to audio and ID3 tags, how its items decode, and that damaged size, length and count
 * fields end the reading instead of running past the data. Each case builds a file from fixture
 * helpers and reads it with readBytes or readFile. It then compares locationText, tagStart,
 * tagSize and item values. Several cases patch single little-endian fields of a built tag, so
 * their offsets follow the 32-byte APEv2 header and footer layout.
 */
#include "audio/meta/apev2tag.h"
#include "audio/meta/mp3fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::fixtures;

class TestApev2Tag : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the whole file, the expected location text, the tag's byte offset and size,
    // and its Title value. A missing tag is expected as start -1, size 0 and an empty title.
    void locate_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("location");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("title");

        const QByteArray ape = apeTag({{"Title", "Song"}, {"Artist", "Band"}});
        const QByteArray noHeader = apeTag({{"Title", "Song"}}, false);
        const QByteArray v1 = apeTag({{"Title", "Old"}}, false, 1000);
        const QByteArray audio(1000, '\x55');
        const QByteArray id3v1 = id3v1Tag("t", "a", "b", "2000", "c", 1, 1);
        const QByteArray id3v2 = id3v2Tag({id3v2Frame("TIT2", QByteArray("\x00t", 2))}, 100);

        QTest::newRow("before ID3v1") << audio + ape + id3v1 << "APEv2 before ID3v1" << qint64(1000)
                                      << qint64(ape.size()) << "Song";
        QTest::newRow("at the end") << audio + ape << "APEv2 at File end(no ID3v1 tag)"
                                    << qint64(1000) << qint64(ape.size()) << "Song";
        QTest::newRow("at the start: items are read too")
            << ape + audio << "APEv2 at File Start( no ID3v2 tag)" << qint64(0)
            << qint64(ape.size()) << "Song";
        QTest::newRow("after ID3v2") << id3v2 + ape + audio << "APEv2 after ID3v2"
                                     << qint64(id3v2.size()) << qint64(ape.size()) << "Song";
        QTest::newRow("no header: size counts no header block")
            << audio + noHeader + id3v1 << "APEv2 before ID3v1" << qint64(1000)
            << qint64(noHeader.size()) << "Song";
        QTest::newRow("version 1 tag (never a header)")
            << audio + v1 << "APEv2 at File end(no ID3v1 tag)" << qint64(1000) << qint64(v1.size())
            << "Old";
        // Dropping the first 32 bytes removes the header while the footer still announces one. The
        // expected start stays 1000, right after the audio, so the reader must not step back
        // another 32 bytes into the audio.
        QByteArray missingHeader = apeTag({{"Title", "Song"}}, true).mid(32);
        QTest::newRow("header announced but missing")
            << audio + missingHeader << "APEv2 at File end(no ID3v1 tag)" << qint64(1000)
            << qint64(missingHeader.size()) << "Song";
        QTest::newRow("none") << audio + id3v1 << "No APEv2 Tag" << qint64(-1) << qint64(0) << "";
        QTest::newRow("empty file")
            << QByteArray() << "No APEv2 Tag" << qint64(-1) << qint64(0) << "";

        QByteArray tooBig = audio + ape;
        // The footer is the last 32 bytes and its size field sits 12 bytes into it, so size - 20
        // lands on that field; 0x7FFFFFFF reaches far before byte 0.
        tooBig.replace(tooBig.size() - 20, 4, le32(0x7FFFFFFF));
        QTest::newRow("footer size beyond the file")
            << tooBig << "No APEv2 Tag" << qint64(-1) << qint64(0) << "";
        QByteArray tooSmall = audio + ape;
        // A size of 5 is smaller than the 32-byte footer the size must include, so no tag is
        // reported.
        tooSmall.replace(tooSmall.size() - 20, 4, le32(5));
        QTest::newRow("footer size below a block")
            << tooSmall << "No APEv2 Tag" << qint64(-1) << qint64(0) << "";
        QByteArray headerTooBig = ape + audio;
        // The header opens this file, so its size field is at offset 12; 0xFFFFFFF0 runs far past
        // the 1000 bytes that follow.
        headerTooBig.replace(12, 4, le32(0xFFFFFFF0));
        QTest::newRow("header size beyond the file")
            << headerTooBig << "No APEv2 Tag" << qint64(-1) << qint64(0) << "";
    }
    void locate() {
        QFETCH(QByteArray, file);
        TAPEv2Tag t;
        t.readBytes(file);
        QTEST(t.locationText(), "location");
        QTEST(t.tagStart(), "start");
        QTEST(t.tagSize(), "size");
        QTEST(t.value("title"), "title");
        // For every row, a start of -1 must be the only sign of an absent tag.
        QCOMPARE(t.isPresent(), t.tagStart() >= 0);
    }

    void items() {
        const QByteArray cover("\xFF\xD8\x00\x01jpeg", 8);
        QByteArray tag = apeTag({{"Title", QStringLiteral("早间新闻").toUtf8()},
                                 {" Artist ", QByteArray("A\0B", 3)},
                                 {"Cover Art (Front)", cover}});
        // Mark the cover item binary (item flags, bits 1-2 = 1).
        const qsizetype coverItem = tag.indexOf("Cover Art") - 8;
        // An item starts with a 4-byte value length and 4-byte flags before its key, so the key
        // offset less 8 is the item start, and 4 past that are the flags.
        tag.replace(coverItem + 4, 4, le32(2));
        TAPEv2Tag t;
        QVERIFY(t.readBytes(QByteArray(500, '\x55') + tag));
        // The key " Artist " comes back without its surrounding spaces, and items keep their order
        // in the tag.
        QCOMPARE(t.keys(), QStringList({"Title", "Artist", "Cover Art (Front)"}));
        QCOMPARE(t.values()[0], QStringLiteral("早间新闻"));
        // A zero byte inside a text value splits it, and the parts are joined with "; ".
        QCOMPARE(t.values()[1], QStringLiteral("A; B"));
        // A binary item gives no text value; its bytes are reached only through rawValues.
        QCOMPARE(t.values()[2], QString());
        QCOMPARE(t.rawValues()[2], cover);
    }

    void damagedItemsEndTheReading_data() {
        QTest::addColumn<int>("patchAt");  // offset into the first item
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<int>("itemsRead");
        // The items: 8 bytes of length and flags, "Title", zero, "Song" (18 bytes), then 19
        // bytes of "Artist"; the first value may run to 37 - 14 = 23 bytes.
        QTest::newRow("value length beyond the tag") << 0 << le32(0x7FFFFFFF) << 0;
        // 23 ends the first value exactly at the end of the item area, while 24 reaches one byte
        // past it, so even Title is dropped.
        QTest::newRow("value length one past the items") << 0 << le32(24) << 0;
        // With 23, the Artist item's bytes are swallowed into Title's value, leaving a single key.
        QTest::newRow("value length filling the items exactly") << 0 << le32(23) << 1;
    }
    void damagedItemsEndTheReading() {
        QFETCH(int, patchAt);
        QFETCH(QByteArray, patch);
        QByteArray tag = apeTag({{"Title", "Song"}, {"Artist", "Band"}});
        // Items start after the 32-byte header, so patchAt 0 is the first item's value length
        // field.
        tag.replace(32 + patchAt, patch.size(), patch);
        TAPEv2Tag t;
        t.readBytes(QByteArray(100, '\x55') + tag);
        QVERIFY(t.isPresent());
        QTEST(int(t.keys().size()), "itemsRead");
    }

    void hugeItemCountStopsAtTheEndOfTheItems() {
        QByteArray tag = apeTag({{"Title", "Song"}});
        // Offset 16 is the header's item count and size - 16 is the footer's. Both claim
        // 0xFFFFFFFF items, yet only the one item that fits in the item area is read.
        tag.replace(16, 4, le32(0xFFFFFFFF));
        tag.replace(tag.size() - 16, 4, le32(0xFFFFFFFF));
        TAPEv2Tag t;
        QVERIFY(t.readBytes(QByteArray(100, '\x55') + tag));
        QCOMPARE(t.keys(), QStringList{"Title"});
    }

    void nothingRemainsFromTheLastFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.mp3");
        QVERIFY(writeFile(path, QByteArray(100, 'x') + apeTag({{"Title", "Song"}})));
        TAPEv2Tag t;
        QVERIFY(t.readFile(path));
        QCOMPARE(t.fileName(), path);
        // A failed read of a missing file must also drop the tag read before.
        QVERIFY(!t.readFile(dir.filePath("missing.mp3")));
        QVERIFY(!t.isPresent());
        QVERIFY(t.keys().isEmpty());
        QCOMPARE(t.locationText(), QStringLiteral("No APEv2 Tag"));
    }
};

QTEST_GUILESS_MAIN(TestApev2Tag)
#include "test_apev2tag.moc"
