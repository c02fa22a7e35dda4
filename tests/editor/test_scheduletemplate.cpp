// Day templates: their rows for one to four openings an hour, and the time-signal texts, which
// reach the disk only through WriteTimeSignalTexts and never replace a station's own text unasked.

#include "common/atomicfile.h"
#include "common/scheduletypes.h"
#include "common/textcodec.h"
#include "editor/scheduletemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

class TestScheduleTemplate : public QObject {
    Q_OBJECT
private slots:
    // For n openings an hour the first hour's starts are spaced 60/n minutes apart, and the last
    // text belongs to hour 23 at the last opening's minute.
    void generate_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QStringList>("firstHourStarts");
        QTest::addColumn<QString>("lastText");
        QTest::newRow("one opening") << 1 << QStringList{"00:00:00"} << "23点00报时.txt";
        QTest::newRow("two openings")
            << 2 << QStringList{"00:00:00", "00:30:00"} << "23点30报时.txt";
        QTest::newRow("three openings at :00 :20 :40")
            << 3 << QStringList{"00:00:00", "00:20:00", "00:40:00"} << "23点40报时.txt";
        QTest::newRow("four openings")
            << 4 << QStringList{"00:00:00", "00:15:00", "00:30:00", "00:45:00"} << "23点45报时.txt";
    }
    // Each opening takes two rows, a timed row that plays the time-signal text and a sequential
    // row after it, so a day has 24 × n × 2 rows plus the caption row; for n = 3 that is 144 rows
    // and 72 texts.
    void generate() {
        QFETCH(int, n);
        QFETCH(QStringList, firstHourStarts);
        QFETCH(QString, lastText);
        QTemporaryDir dir;
        // Channel 3 sets the .W03 suffix checked below; the string goes to the remark of each
        // timed row and 90 to the volume of each sequential row.
        const ScheduleTemplate t = GenerateTemplate(n, dir.path(), 3, "5,80,cmn", 90);

        QCOMPARE(t.grid.rowCount() - 1, 48 * n);
        QCOMPARE(t.texts.size(), 24 * n);
        QStringList starts;
        for (int k = 0; k < n; ++k) {
            // Row 1 + 2k is the k-th opening's timed row, and row r + 1 is its sequential row with
            // no start time.
            const int r = 1 + 2 * k;
            starts << t.grid.cell(kColStartTime, r);
            QCOMPARE(t.grid.cell(kColType, r), kTypeTimedFile);
            // Texts are listed in the same order as the openings, so text k is the file of opening
            // k.
            QCOMPARE(t.grid.cell(kColFile, r), t.texts[k].path);
            QCOMPARE(t.grid.cell(kColRemark, r), QString("5,80,cmn"));
            QCOMPARE(t.grid.cell(kColType, r + 1), kTypeSeqFile);
            QCOMPARE(t.grid.cell(kColVolume, r + 1), QString("90"));
            QVERIFY(t.grid.cell(kColStartTime, r + 1).isEmpty());
        }
        QCOMPARE(starts, firstHourStarts);
        // Row 2n + 1 is the first row of the second hour: for n = 4 that is row 9.
        QCOMPARE(t.grid.cell(kColStartTime, 2 * n + 1), QString("01:00:00"));
        // Column 0 of the last row holds its serial, padded with spaces, which equals the row
        // count 48n.
        QCOMPARE(t.grid.cell(0, 48 * n).trimmed(), QString::number(48 * n));
        QCOMPARE(QFileInfo(t.texts.last().path).fileName(), lastText);
        QCOMPARE(QFileInfo(t.texts.first().path).fileName(), QString("00点00报时.txt"));
        // A template is saved under the channel being edited, never always channel 1.
        QCOMPARE(QFileInfo(t.path).fileName(), QString("%1开口节目模版.W03").arg(n));
        // Generating writes nothing: the station's live texts stay until the template is saved.
        QVERIFY(!QFileInfo::exists(dir.filePath(kTimeSignalFolder)));
        QVERIFY(!QFileInfo::exists(t.path));
    }

    void gbkTexts_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("on the hour")
            << 8 << 0 << QByteArray::fromHex("cfd6d4dacac7b1b1bea9cab1bce438b5e3d5fb");
        QTest::newRow("quarter past")
            << 8 << 15 << QByteArray::fromHex("cfd6d4dacac7b1b1bea9cab1bce438b5e33135b7d6");
    }
    void gbkTexts() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // Four openings an hour, channel 1, no remark and volume 100; 24 × 4 gives the 96 texts
        // written below.
        const ScheduleTemplate t = GenerateTemplate(4, dir.path(), 1, QString(), 100);
        QString error;
        QVERIFY(EnsureTimeSignalFolder(dir.path(), &error));
        // In a fresh folder no text exists yet, so nothing differs, no question is needed, and all
        // 96 are written.
        const TimeSignalWriteResult w = WriteTimeSignalTexts(t.texts, nullptr);
        QVERIFY2(w.ok(), qPrintable(w.errors.join('\n')));
        QCOMPARE(w.written, 96);
        const QString path = TimeSignalPath(dir.path(), hour, minute);
        // The opening index is hour × 4 + minute / 15; doubled plus one for the caption row, 08:15
        // gives row 1 + 2 × 33 = 67.
        QVERIFY(t.grid.cell(kColFile, 1 + 2 * (hour * 4 + minute / 15)) == path);
        // The raw bytes are compared, so the text's encoding is tested as well as its wording.
        QCOMPARE(readWholeFile(path), bytes);
    }

    // A station's own wording of a time signal survives a template save unless the operator
    // agrees to replace it; missing texts are always written.
    void existingTexts_data() {
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("asked");
        QTest::newRow("declined keeps the station's text") << false << QByteArray("own") << 1;
        QTest::newRow("agreed replaces it")
            << true << QByteArray::fromHex("cfd6d4dacac7b1b1bea9cab1bce438b5e3d5fb") << 1;
    }
    // One opening gives 24 texts; the 8:00 text differs from the generated one and the 9:00 text
    // matches it, so the callback is asked once, about one text.
    void existingTexts() {
        QFETCH(bool, agree);
        QFETCH(QByteArray, after);
        QFETCH(int, asked);
        QTemporaryDir dir;
        const ScheduleTemplate t = GenerateTemplate(1, dir.path(), 1, QString(), 100);
        QVERIFY(EnsureTimeSignalFolder(dir.path(), nullptr));
        writeFileAtomically(TimeSignalPath(dir.path(), 8, 0), "own");
        writeFileAtomically(TimeSignalPath(dir.path(), 9, 0), toGbk(TimeSignalSentence(9, 0)));
        int calls = 0, differing = 0;
        const TimeSignalWriteResult w = WriteTimeSignalTexts(t.texts, [&](int count) {
            ++calls;
            differing = count;
            return agree;
        });
        QCOMPARE(calls, asked);
        QCOMPARE(differing, 1);
        QCOMPARE(readWholeFile(TimeSignalPath(dir.path(), 8, 0)), after);
        // The 9:00 text already matches and is kept either way; declining also keeps 8:00, which
        // leaves 22 written and 2 kept.
        QCOMPARE(w.written, agree ? 23 : 22);
        QCOMPARE(w.kept, agree ? 1 : 2);
        // A time that had no text is written whatever the answer.
        QVERIFY(QFileInfo::exists(TimeSignalPath(dir.path(), 23, 0)));
    }

    // In an empty folder the time-signal folder is created; when a plain file already has its
    // name, the call fails with an error that names the folder.
    void missingFolder() {
        QTemporaryDir dir;
        QString error;
        QVERIFY(EnsureTimeSignalFolder(dir.path(), &error));
        QVERIFY(QFileInfo(dir.filePath(kTimeSignalFolder)).isDir());

        QTemporaryDir blocked;
        QFile plain(blocked.filePath(kTimeSignalFolder));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(!EnsureTimeSignalFolder(blocked.path(), &error));
        QVERIFY(error.contains(kTimeSignalFolder));
    }
};

QTEST_GUILESS_MAIN(TestScheduleTemplate)
#include "test_scheduletemplate.moc"
