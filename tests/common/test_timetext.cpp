/*
 * Checks the conversions between clock text, seconds and dates on fixed inputs, so results do not
 * depend on when the test runs. Times are read as hours, minutes and seconds, with missing
 * trailing fields and bad fields taken as zero. They are written back without wrapping hours at
 * 24. The clock tests use a SteppedClock fixed at one moment. The boot-time test writes its own
 * stat file, and only its last check reads the machine's real one.
 */
#include "common/clock.h"
#include "common/timetext.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

class TestTimeText : public QObject {
    Q_OBJECT
private slots:
    void timeToSeconds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        // Missing trailing fields count as zero, so "10:30" is 10*3600 + 30*60 = 37800 and "45" is
        // 45 hours, 162000.
        QTest::newRow("hours and minutes only") << "10:30" << qint64(37800);
        QTest::newRow("a single field is hours") << "45" << qint64(162000);
        QTest::newRow("letters are 0") << "abc" << qint64(0);
        QTest::newRow("fields are trimmed") << " 1: 2: 3" << qint64(3723);
        // The other fields are kept: 3600 + 0 + 5 = 3605.
        QTest::newRow("one bad field counts 0, the others stay") << "1:xx:5" << qint64(3605);
        QTest::newRow("after midnight of the programme day") << "25:01:01" << qint64(90061);
        QTest::newRow("empty") << "" << qint64(0);
        // 1000000 hours times 3600 is 3,600,000,000, above the signed 32-bit limit, so the sum
        // must be done in 64 bits.
        QTest::newRow("huge hours do not overflow") << "1000000:00:00" << qint64(3600000000);
    }
    void timeToSeconds() {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(TimeToSeconds(text), seconds);
    }

    void secondsToTime_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours are not wrapped at 24") << qint64(90061) << "25:01:01";
        QTest::newRow("three-digit hours") << qint64(360000) << "100:00:00";
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        // The sign is applied once to the whole text: -61 is formatted as 61 seconds, "00:01:01",
        // with a '-' in front.
        QTest::newRow("negative keeps its sign on the whole") << qint64(-61) << "-00:01:01";
    }
    void secondsToTime() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(SecondsToTime(seconds), text);
    }

    // Short fields are padded to two digits and a missing seconds field is added as 00.
    void normaliseTime() { QCOMPARE(NormaliseTime("8:5"), QString("08:05:00")); }

    void textsOfTheClock() {
        // The moment carries 42 milliseconds, to show that NowTimeTextMs pads them to three digits
        // while the other texts drop them.
        SteppedClock clock(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3, 42)));
        QCOMPARE(NowTimeText(clock), QString("07:05:03"));
        QCOMPARE(NowTimeTextMs(clock), QString("07:05:03.042"));
        QCOMPARE(TodayText(clock), QString("2024-03-09"));
        QCOMPARE(TodayText(clock, false), QString("20240309"));
        QCOMPARE(TimeText(clock.now(), false), QString("070503"));
        // 7*3600 + 5*60 + 3 = 25503 seconds after midnight.
        QCOMPARE(SecondsOfDay(clock.now()), 7 * 3600 + 5 * 60 + 3);
    }

    void secondsBetween_data() {
        QTest::addColumn<QDateTime>("later");
        QTest::addColumn<QDateTime>("earlier");
        QTest::addColumn<qint64>("seconds");
        // One second before midnight on a month's last day, so adding two seconds crosses both a
        // day and a month.
        const QDateTime base(QDate(2024, 1, 31), QTime(23, 59, 59));
        QTest::newRow("across midnight and a month end")
            << QDateTime(QDate(2024, 2, 1), QTime(0, 0, 1)) << base << qint64(2);
        QTest::newRow("whole days") << base.addDays(3) << base << qint64(3 * 86400);
        // Differences are truncated to whole seconds, so 999 ms gives 0, not 1.
        QTest::newRow("milliseconds never round up") << base.addMSecs(999) << base << qint64(0);
        QTest::newRow("clock set back is negative") << base << base.addSecs(5) << qint64(-5);
    }
    void secondsBetween() {
        QFETCH(QDateTime, later);
        QFETCH(QDateTime, earlier);
        QFETCH(qint64, seconds);
        QCOMPARE(SecondsBetween(later, earlier), seconds);
    }

    void msToPositionText() {
        QCOMPARE(MsToPositionText(61234), QString("01:01.23"));
        // Minutes are not wrapped into hours, and the fraction shows truncated hundredths. 61234
        // ms is 1 minute and 1.234 seconds, shown as "01:01.23", and 5 ms shows as ".00".
        QCOMPARE(MsToPositionText(100 * 60000 + 5), QString("100:00.00"));
    }

    void bootTimeFromProcStat() {
        QTemporaryDir dir;
        const QString path = dir.filePath("stat");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QDateTime boot(QDate(2024, 5, 3), QTime(6, 30, 0));
        // Only the "btime" line matters, and the lines around it show that others are skipped. The
        // value comes from a local QDateTime, so the formatted result is expected in local time.
        f.write("cpu  1 2 3\nintr 5\nbtime " + QByteArray::number(boot.toSecsSinceEpoch()) +
                "\nprocesses 9\n");
        f.close();
        QCOMPARE(BootTimeText(path), QString("2024-05-03 06:30:00"));
        // A file that cannot be read gives empty text.
        QCOMPARE(BootTimeText(dir.filePath("missing")), QString());
        // The real file of this machine reports a plausible boot time.
        QVERIFY(BootTimeText().startsWith("20"));
    }

    void compactChineseDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact");
        // One-digit month and day are zero-padded, and a date in any other form gives empty text.
        QTest::newRow("two-digit month and day") << "2024年05月03日"
                                                 << "20240503";
        QTest::newRow("one-digit month and day are padded") << "2024年5月3日"
                                                            << "20240503";
        QTest::newRow("a text of another form gives nothing") << "2024-05-03"
                                                              << "";
    }
    void compactChineseDate() {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        QCOMPARE(CompactChineseDate(text), compact);
    }

    void shiftDateText() {
        // The second argument true moves one day back and false one day forward. 2024 is a leap
        // year, so the day before 1 March is the 29th. An impossible input date gives empty text.
        QCOMPARE(ShiftDateText("2024-03-01", true), QString("2024-02-29"));
        QCOMPARE(ShiftDateText("2023-12-31", false), QString("2024-01-01"));
        QCOMPARE(ShiftDateText("2024-13-01", false), QString());
    }

    void textToDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("plain") << "2024/5/3" << QDate(2024, 5, 3);
        // Each field that does not parse takes its default, year 2010 and month or day 1, and a
        // missing day also takes 1. A parsed date that does not exist, such as 30 February, comes
        // back invalid.
        QTest::newRow("bad fields take 2010, 1, 1") << "x/y/z" << QDate(2010, 1, 1);
        QTest::newRow("missing day") << "2024/5" << QDate(2024, 5, 1);
        QTest::newRow("impossible date is invalid") << "2024/2/30" << QDate();
    }
    void textToDate() {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(TextToDate(text, "/"), date);
    }
};

QTEST_GUILESS_MAIN(TestTimeText)
#include "test_timetext.moc"
