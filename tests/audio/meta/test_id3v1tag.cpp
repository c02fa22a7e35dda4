/*
 * Checks that TID3v1Tag reads the ID3v1 block at the end of a file into named values, and clears
 * every value when a later read finds no tag. Tags are built with the id3v1Tag fixture, placed
 * after filler bytes and read with readBytes or readFile; each value is then looked up by its
 * name.
 */
#include "audio/meta/id3v1tag.h"
#include "audio/meta/mp3fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using namespace kavro::fixtures;

class TestId3v1Tag : public QObject {
    Q_OBJECT
private slots:
    void values_data() {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // The title bytes are GBK. The artist keeps two trailing spaces to show that padding
        // spaces are not trimmed.
        const QByteArray v11 = id3v1Tag("\xD4\xE7\xBC\xE4\xD0\xC2\xCE\xC5", "Artist  ", "Album",
                                        "2024", "comment", 7, 1);
        QTest::newRow("GBK title") << v11 << "Title" << QStringLiteral("早间新闻");
        QTest::newRow("padding spaces stay") << v11 << "Artist" << QStringLiteral("Artist  ");
        QTest::newRow("year") << v11 << "Year" << QStringLiteral("2024");
        QTest::newRow("1.1 comment") << v11 << "Comment" << QStringLiteral("comment");
        QTest::newRow("1.1 track number") << v11 << "Track" << QStringLiteral("7");
        QTest::newRow("genre without spaces") << v11 << "Genre" << QStringLiteral("ClassicRock");
        QTest::newRow("unknown value name") << v11 << "Lyrics" << QString();

        // A track of -1 leaves a version 1.0 tag, so all 30 comment bytes belong to the comment
        // and no track number exists.
        const QByteArray v10 = id3v1Tag("t", "a", "b", "1999", QByteArray(30, 'c'), -1, 147);
        QTest::newRow("1.0 comment keeps all 30 bytes") << v10 << "Comment" << QString(30, 'c');
        QTest::newRow("1.0 comment is no track number") << v10 << "Track" << QString();
        QTest::newRow("last genre of the list") << v10 << "Genre" << QStringLiteral("Synthpop");
        // Genre 147 is the last named one, and 148 is past the list, so its name is empty.
        const QByteArray noGenre = id3v1Tag("t", "a", "b", "1999", "c", 0, 148);
        QTest::newRow("genre beyond the list is empty") << noGenre << "Genre" << QString();
        QTest::newRow("track 0 is no track") << noGenre << "Track" << QString();
        QTest::newRow("punctuation in genre names stays")
            << id3v1Tag("", "", "", "", "", 1, 78) << "Genre" << QStringLiteral("Rock&Roll");
    }
    void values() {
        QFETCH(QByteArray, tag);
        QFETCH(QString, name);
        TID3v1Tag t;
        t.readBytes(QByteArray(1000, '\x11') + tag);
        QVERIFY(t.isPresent());
        // rawTag must equal exactly the built tag, with none of the 1000 filler bytes before it.
        QCOMPARE(t.rawTag(), tag);
        QTEST(t.value(name), "value");
    }

    void absentTags_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("shorter than a tag") << QByteArray("TAG") + QByteArray(100, 'x');
        QTest::newRow("no TAG marker") << QByteArray(500, 'x');
        // The file is 203 bytes, so the last 128 begin at offset 75, after the TAG marker at 0.
        QTest::newRow("TAG not in the last 128 bytes") << QByteArray("TAG") + QByteArray(200, 'x');
        QTest::newRow("empty") << QByteArray();
    }
    void absentTags() {
        QFETCH(QByteArray, file);
        TID3v1Tag t;
        // A valid tag is read first, so the check shows that a failed read clears it rather than
        // merely never setting it.
        t.readBytes(id3v1Tag("old", "old", "old", "1", "old", 1, 1));
        QVERIFY(t.isPresent());
        t.readBytes(file);
        QVERIFY(!t.isPresent());
        for (const QString& name : TID3v1Tag::valueNames())
            QCOMPARE(t.value(name), QString());
    }

    void readsFromAFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.mp3");
        QVERIFY(writeFile(path, QByteArray(10, 'x') + id3v1Tag("Song", "", "", "", "", 2, 0)));
        TID3v1Tag t;
        t.readFile(path);
        QCOMPARE(t.value("Title"), QStringLiteral("Song"));
        QCOMPARE(t.fileName(), path);
        t.readFile(dir.filePath("missing.mp3"));
        QVERIFY(!t.isPresent());
        QCOMPARE(t.value("Title"), QString());
    }
};

QTEST_GUILESS_MAIN(TestId3v1Tag)
#include "test_id3v1tag.moc"
