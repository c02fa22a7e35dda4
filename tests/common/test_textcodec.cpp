/*
 * Checks the GBK conversion pair. toGbk and fromGbk each take an optional counter pointer that
 * receives how many characters could not be encoded or how many bytes could not be decoded. Round
 * trips of ASCII, Chinese, mixed and empty text must report zero in both directions. Invalid bytes
 * are counted and shown as U+FFFD, and characters outside GBK are written as '?'.
 */
#include "common/textcodec.h"

#include <QTest>

using namespace kavro;

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("1^^abc^^");
        QTest::newRow("chinese") << QStringLiteral("定时文件播出^^01频道^^");
        QTest::newRow("mixed") << QStringLiteral("报时文件/08点整.Wav");
        QTest::newRow("empty") << QString();
    }
    void roundTrip() {
        QFETCH(QString, text);
        // The counters start at -1 so that comparing them to 0 proves the function wrote them,
        // also for empty text.
        int bad = -1;
        const QByteArray gbk = toGbk(text, &bad);
        QCOMPARE(bad, 0);
        int invalid = -1;
        QCOMPARE(fromGbk(gbk, &invalid), text);
        QCOMPARE(invalid, 0);
    }

    void knownBytes() {
        // 宋体 in GBK.
        QCOMPARE(toGbk(QStringLiteral("宋体")), QByteArray("\xCB\xCE\xCC\xE5"));
    }

    void invalidBytesBecomeReplacementsAndAreCounted_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("invalid");
        QTest::newRow("lone 0xFF in ascii") << QByteArray(
                                                   "a\xFF"
                                                   "b")
                                            << QString("a\uFFFDb") << 1;
        // A lead byte cut off at the end of the input becomes one replacement character.
        QTest::newRow("lead byte cut at end") << QByteArray("ab\xCB") << QString("ab\uFFFD") << 1;
        // Only the lead byte is replaced when its trail byte is out of range. 0x0A is then decoded
        // on its own as a newline, which gives one invalid count and three output characters.
        QTest::newRow("bad trail byte keeps the next char") << QByteArray(
                                                                   "\xCB\x0A"
                                                                   "c")
                                                            << QString("\uFFFD\nc") << 1;
        QTest::newRow("valid around invalid")
            << QByteArray("\xCB\xCE\xFF\xCC\xE5") << QStringLiteral("宋\uFFFD体") << 1;
    }
    void invalidBytesBecomeReplacementsAndAreCounted() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(int, invalid);
        int count = -1;
        QCOMPARE(fromGbk(bytes, &count), expected);
        QCOMPARE(count, invalid);
    }

    // The emoji is a surrogate pair of two UTF-16 units, yet it yields a single '?' and a count of
    // 1.
    void unmappableCharactersBecomeQuestionMarks() {
        int bad = 0;
        QCOMPARE(toGbk(QStringLiteral("a😀b"), &bad), QByteArray("a?b"));
        QCOMPARE(bad, 1);
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "test_textcodec.moc"
