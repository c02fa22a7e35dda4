// The as-run log reader: RFC 4180 records split right, a last line still being written left for
// the next poll, a missing file read as empty and a replaced file read again from its start.
#include "playout/asrunreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

class TestAsRunReader : public QObject {
    Q_OBJECT
private slots:
    void splitsRecords_data();
    void splitsRecords();
    void pollsWhatTheFileGained();
};

void TestAsRunReader::splitsRecords_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("records");
    QTest::addColumn<int>("consumed");

    QTest::newRow("plain") << QByteArray("a,b\nc,\n") << QList<QStringList>{{"a", "b"}, {"c", ""}}
                           << 7;
    QTest::newRow("comma, quote and line break in quotes")
        << QByteArray("\"x,y\",\"say \"\"hi\"\"\",\"1\n2\"\n")
        << QList<QStringList>{{"x,y", "say \"hi\"", "1\n2"}} << 25;
    QTest::newRow("unfinished last line is left")
        << QByteArray("a,b\nc,d") << QList<QStringList>{{"a", "b"}} << 4;
    QTest::newRow("line break inside an open quote is no line end")
        << QByteArray("a\n\"b\nc") << QList<QStringList>{{"a"}} << 2;
    QTest::newRow("a quote at the end may be the first of two")
        << QByteArray("a\n\"b\"") << QList<QStringList>{{"a"}} << 2;
    QTest::newRow("UTF-8 and CR LF")
        << QByteArray("定时,音乐/台标.wav\r\n") << QList<QStringList>{{"定时", "音乐/台标.wav"}}
        << int(QByteArray("定时,音乐/台标.wav\r\n").size());
}

void TestAsRunReader::splitsRecords() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, records);
    QFETCH(int, consumed);
    QList<QStringList> got;
    QCOMPARE(int(ParseCsvRecords(bytes, &got)), consumed);
    QCOMPARE(got, records);
}

void TestAsRunReader::pollsWhatTheFileGained() {
    QTemporaryDir dir;
    const QString path = AsRunPath(dir.path(), QDate(2026, 5, 6));
    QVERIFY(path.endsWith(QStringLiteral("/Played/2026-05-06.asrun.csv")));
    AsRunReader reader(path);
    AsRunReader::Update u = reader.poll();
    QVERIFY(u.added.isEmpty() && u.error.isEmpty());

    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Played")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        "channel,row,type,item,scheduled,started,lateness_ms,played_ms,outcome\n"
        "1,3,定时,\"音乐/a,b.wav\",2026-05-06T06:00:00,2026-05-06T06:00:00.004,4,180000,"
        "played\n"
        "2,7,顺序,音乐/x.wav,,,,0,skipped: missing file\n"
        "1,4,顺序,音乐/c.wav,,2026-05-06T06:03:00.0");
    f.flush();
    u = reader.poll();
    QCOMPARE(u.added.size(), 2);
    QCOMPARE(u.added[0].item, QStringLiteral("音乐/a,b.wav"));
    QCOMPARE(u.added[0].latenessMs, std::optional<qint64>(4));
    QCOMPARE(u.added[0].playedMs, 180000);
    QCOMPARE(u.added[1].channel, 2);
    QVERIFY(!u.added[1].latenessMs);
    QCOMPARE(u.added[1].outcome, QStringLiteral("skipped: missing file"));

    f.write("10,,,60000,played\n");
    f.flush();
    u = reader.poll();
    QVERIFY(!u.reset);
    QCOMPARE(u.added.size(), 1);
    QCOMPARE(u.added[0].row, 4);
    QCOMPARE(u.added[0].started, QStringLiteral("2026-05-06T06:03:00.010"));

    f.close();
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(
        "channel,row,type,item,scheduled,started,lateness_ms,played_ms,outcome\n"
        "3,1,定时,b.wav,,,,0,stopped\n");
    f.close();
    u = reader.poll();
    QVERIFY(u.reset);
    QCOMPARE(u.added.size(), 1);
    QCOMPARE(u.added[0].channel, 3);
}

QTEST_GUILESS_MAIN(TestAsRunReader)
#include "test_asrunreader.moc"
