// The pure parts of speaking texts: what a remarks cell gives, how a text file is decoded, where
// a long text is cut for streaming, and the reading-speed arithmetic.

#include "common/textcodec.h"
#include "playout/speechtext.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

class TestSpeechText : public QObject {
    Q_OBJECT

private slots:
    void remarks_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QString>("voice");
        // Fields are rate, volume and voice in that order; the voice keeps its own commas and
        // parentheses, so only the first two commas split the cell.
        QTest::newRow("all three") << "2,80,Chinese (Mandarin, latin as English)" << 2 << 80
                                   << "Chinese (Mandarin, latin as English)";
        // An empty cell or empty fields give rate 0 and volume 100, not volume 0.
        QTest::newRow("empty cell spoke at volume 0") << "" << 0 << 100 << "";
        QTest::newRow("rate only spoke at volume 0") << "-3" << -3 << 100 << "";
        QTest::newRow("empty volume field spoke at volume 0") << "1,,x" << 1 << 100 << "x";
        QTest::newRow("a remark that is no setting") << "天气预报" << 0 << 100 << "";
        // Numbers out of range are held at the limits: rate 15 becomes 10 and volume 300 becomes
        // 100.
        QTest::newRow("out of range held") << "15,300," << 10 << 100 << "";
        // A written 0 volume stays 0; only an empty field means 100.
        QTest::newRow("silent on purpose") << "0,0," << 0 << 0 << "";
    }
    void remarks() {
        QFETCH(QString, cell);
        const SpeechRemarks r = ParseSpeechRemarks(cell);
        QTEST(r.rate, "rate");
        QTEST(r.volume, "volume");
        QTEST(r.voice, "voice");
    }

    void rateScale() {
        // Rate 0 is 175 words a minute, the speed rises with the rate, and rates above 10 give the
        // same speed as 10.
        QCOMPARE(WordsPerMinute(0), 175);
        QVERIFY(WordsPerMinute(-10) < WordsPerMinute(-1));
        QVERIFY(WordsPerMinute(1) > WordsPerMinute(0));
        QVERIFY(WordsPerMinute(10) > WordsPerMinute(9));
        QCOMPARE(WordsPerMinute(99), WordsPerMinute(10));
        // 50 gives -602, which matches 2000·log10(0.5) ≈ -602.06 rounded; 0 is held at -10000.
        QCOMPARE(SpeechVolumeCentibels(100), 0);
        QCOMPARE(SpeechVolumeCentibels(0), -10000);
        QCOMPARE(SpeechVolumeCentibels(50), -602);
    }

    void readText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString zh = QStringLiteral("天气预报：晴");
        // Bytes without a byte-order mark are read as GBK; a mark selects UTF-8 or UTF-16.
        QTest::newRow("GBK without a mark") << toGbk(zh) << zh;
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + zh.toUtf8() << zh;
        // UTF-16LE is built by hand: the FF FE mark, then each code unit with its low byte first.
        QByteArray le("\xFF\xFE");
        for (QChar c : zh) {
            le.append(char(c.unicode() & 0xFF));
            le.append(char(c.unicode() >> 8));
        }
        QTest::newRow("UTF-16 with its mark") << le << zh;
    }
    void readText() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QString text, error;
        QVERIFY(ReadSpeechText(path, &text, &error));
        QTEST(text, "text");
        // A file that does not exist returns false and leaves a non-empty error text.
        QVERIFY(!ReadSpeechText(dir.filePath(QStringLiteral("none.txt")), &text, &error));
        QVERIFY(!error.isEmpty());
    }

    void pieces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("end");
        // The end is the index just past the cut: "今天晴，" is four characters, so the first piece
        // ends at 4, after the full-width comma, and the next at 8, after "。".
        QTest::newRow("clause mark") << "今天晴，明天雨。" << 0 << 4;
        QTest::newRow("next clause") << "今天晴，明天雨。" << 4 << 8;
        // The point inside 3.5 ends nothing; the cut is at 12, just past "degrees.".
        QTest::newRow("decimal point is no sentence end") << "3.5 degrees. Then" << 0 << 12;
        // The blank sits at index 50, so the cut falls just after it at 51, below the 60-character
        // limit the next row shows.
        QTest::newRow("long run cut at a blank")
            << QString(50, QLatin1Char('a')) + " " + QString(50, QLatin1Char('b')) << 0 << 51;
        QTest::newRow("long run without blank cut at the limit")
            << QString(100, QChar(0x6C14)) << 0 << 60;
        // Characters 59 and 60 form one surrogate pair; cutting at 60 would split it, so the piece
        // ends at 59.
        QTest::newRow("surrogate pair kept whole")
            << QString(59, QChar(0x6C14)) + QString::fromUcs4(U"\U00020000") + "x" << 0 << 59;
        QTest::newRow("past the end") << "abc" << 5 << 3;
    }
    void pieces() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QTEST(int(SpeechPieceEnd(text, from)), "end");
    }

    void readingSpeed_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<double>("rate");
        // The rate is bytes per second: 110 bytes in 1000 ms give 110.0, and zero or negative time
        // gives 0.
        QTest::newRow("the measuring sentence in one second")
            << qint64(110) << qint64(1000) << 110.0;
        QTest::newRow("no time measured divided by zero") << qint64(110) << qint64(0) << 0.0;
        QTest::newRow("clock went back") << qint64(110) << qint64(-5) << 0.0;
    }
    void readingSpeed() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, ms);
        QTEST(ReadingRate(bytes, ms), "rate");
    }
    void spokenLength() {
        // The measuring sentence is 110 GBK bytes; 220 bytes at 110 per second take 2000 ms.
        QCOMPARE(GbkBytes(ReadingSpeedSentence()), qint64(110));
        QCOMPARE(SpokenLengthMs(220, 110.0), qint64(2000));
        // No rate measured yet: no length rather than a division by zero.
        QCOMPARE(SpokenLengthMs(220, 0.0), qint64(0));
        QCOMPARE(SpokenLengthMs(0, 110.0), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestSpeechText)
#include "test_speechtext.moc"
