/*
 * Checks that the table-driven GBK routines in gbk:: give the same results as the reference
 * fromGbk and toGbk conversions. Random byte strings must decode to the same text with the same
 * invalid-byte count, every BMP code point must encode to the same bytes, and gbk::compare must
 * give the same sign as comparing the two strings' GBK encodings.
 */
#include "common/gbktable.h"
#include "common/textcodec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kavro;

// The table-driven codec must agree with the iconv one everywhere, or files would read
// differently depending on which path loaded them.
class TestGbkTable : public QObject {
    Q_OBJECT
private slots:
    void decodeAgreesWithIconvOnRandomBytes() {
        // A fixed seed makes every run feed the same 2000 byte strings, so a failure reproduces.
        QRandomGenerator rng(20260506);
        for (int round = 0; round < 2000; ++round) {
            // Lengths run from 1 to 63 because bounded excludes its upper end; the bytes start
            // uninitialised since the loop below overwrites each one.
            QByteArray bytes(rng.bounded(1, 64), Qt::Uninitialized);
            for (char& b : bytes)
                b = static_cast<char>(rng.bounded(256));
            int expectedBad = 0;
            int bad = 0;
            const QString expected = fromGbk(bytes, &expectedBad);
            QCOMPARE(gbk::decode(bytes.constData(), bytes.size(), &bad), expected);
            QCOMPARE(bad, expectedBad);
            // countInvalid has to reach the same count as decode without producing any text.
            QCOMPARE(gbk::countInvalid(bytes.constData(), bytes.size()), expectedBad);
        }
    }

    void encodeAgreesWithIconvForEveryBmpCharacter() {
        // Starts at U+0001 and runs through the rest of the BMP, surrogate range included.
        for (uint u = 1; u < 0x10000; ++u) {
            const QString text(QChar(static_cast<char16_t>(u)));
            QByteArray mine;
            int bad = 0;
            gbk::encodeAppend(text, mine, &bad);
            int expectedBad = 0;
            const QByteArray expected = toGbk(text, &expectedBad);
            // A lone surrogate half is '?' either way; iconv's path does not count it.
            if (QChar::isSurrogate(u))
                expectedBad = 1;
            // Failing with both outputs in hex names the first code point that differs, padded to
            // four hex digits such as "U+0041".
            if (mine != expected || bad != expectedBad)
                QFAIL(qPrintable(QStringLiteral("U+%1: %2 (%3) instead of %4 (%5)")
                                     .arg(u, 4, 16, QChar('0'))
                                     .arg(QString::fromLatin1(mine.toHex()))
                                     .arg(bad)
                                     .arg(QString::fromLatin1(expected.toHex()))
                                     .arg(expectedBad)));
        }
        QByteArray pair;
        // A complete surrogate pair between two ASCII letters must encode as toGbk does, unlike
        // the lone halves met in the loop.
        gbk::encodeAppend(QStringLiteral("a😀b"), pair);
        QCOMPARE(pair, toGbk(QStringLiteral("a😀b")));
    }

    void compareFollowsGbkByteOrder_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("chinese not in unicode order")
            << QStringLiteral("啊") << QStringLiteral("一");
        QTest::newRow("ascii before chinese") << QStringLiteral("z") << QStringLiteral("啊");
        QTest::newRow("prefix") << QStringLiteral("定时") << QStringLiteral("定时文件");
        QTest::newRow("same lead byte") << QStringLiteral("定") << QStringLiteral("订");
        QTest::newRow("equal") << QStringLiteral("01频道") << QStringLiteral("01频道");
        // The emoji has no GBK form and encodes as "?", so it must compare equal to "?".
        QTest::newRow("unmappable as question mark") << QStringLiteral("😀") << QStringLiteral("?");
        QTest::newRow("times") << QStringLiteral("08:00:00") << QStringLiteral("24:00:00");
    }
    void compareFollowsGbkByteOrder() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Only the sign of a comparison counts, so both results are clamped to -1, 0 or 1.
        const int expected = qBound(-1, toGbk(a).compare(toGbk(b)), 1);
        QCOMPARE(qBound(-1, gbk::compare(a, b), 1), expected);
        // Swapping the arguments must flip the sign, and equal strings give 0 both ways.
        QCOMPARE(qBound(-1, gbk::compare(b, a), 1), -expected);
    }
};

QTEST_GUILESS_MAIN(TestGbkTable)
#include "test_gbktable.moc"
