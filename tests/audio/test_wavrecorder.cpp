/*
 * Tests a recorder that writes float frames to WAV files and starts a new numbered part file once
 * a part's data bytes reach a limit. Each test feeds a known ramp in blocks of frames, reads every
 * part back, checks that its 44-byte header matches the file, and compares the joined data with
 * bytes computed independently of the recorder. Other tests cover part naming and sort order,
 * reopening an existing recording, and failure to open the next part.
 */
#include "audio/virtualdevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <vector>

using namespace kavro;

namespace {

constexpr int kRate = 8000;

// Sample i of a recording: a ramp exact at 8 and 16 bits, so every byte tells where it belongs.
float sampleAt(std::int64_t i, int bits) {
    // The ramp values fit exactly into each sample width: for i = 250 at 8 bits, 250 % 200 - 100 =
    // 50, which is 50/128.
    return bits == 8 ? float(i % 200 - 100) / 128.0f : float(i % 20000 - 10000) / 32768.0f;
}

// The bytes sample i is stored as, worked out apart from the recorder's own conversion.
void appendStored(QByteArray& b, std::int64_t i, int bits) {
    if (bits == 8) {
        // 8-bit WAV samples are unsigned, so the ramp is offset by 128; -100 is stored as 28.
        b.append(char(std::uint8_t(i % 200 - 100 + 128)));
    } else {
        // The value is stored as little-endian two's complement, so -1 becomes the bytes ff ff.
        const auto v = std::uint16_t(std::int16_t(i % 20000 - 10000));
        b.append(char(v & 0xff)).append(char(v >> 8));
    }
}

// Reads a little-endian 32-bit field at byte offset `at` of the header.
std::uint32_t le32(const QByteArray& b, int at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Feeds the recorder frames [first, first + frames) of the ramp in blocks of `block` frames.
bool feed(TWavRecorder& rec, std::int64_t first, int frames, int block, int channels, int bits) {
    std::vector<float> buf;
    for (int done = 0; done < frames;) {
        const int n = std::min(block, frames - done);
        buf.resize(std::size_t(n) * channels);
        for (int k = 0; k < n * channels; ++k)
            buf[std::size_t(k)] = sampleAt((first + done) * channels + k, bits);
        if (!rec.Write(buf.data(), n))
            return false;
        done += n;
    }
    return true;
}

// The data of a WAV file the recorder wrote, after checking its header describes the file whole.
QByteArray checkedData(const QString& path, int channels, int bits) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(path));
        return {};
    }
    const QByteArray all = f.readAll();
    // These are the plain 44-byte header's fields: RIFF size at 4 (file size minus 8), data size
    // at 40, channel count at 22, rate at 24 and bits at 34.
    const bool ok = all.size() >= 44 && all.startsWith("RIFF") && all.mid(8, 8) == "WAVEfmt " &&
                    all.mid(36, 4) == "data" && le32(all, 4) == std::uint32_t(all.size() - 8) &&
                    le32(all, 40) == std::uint32_t(all.size() - 44) &&
                    le32(all, 24) == std::uint32_t(kRate) && std::uint8_t(all[22]) == channels &&
                    std::uint8_t(all[34]) == bits;
    if (!ok) {
        qWarning("%s: header does not describe the file", qPrintable(path));
        return {};
    }
    return all.mid(44);
}

QByteArray expectedData(std::int64_t frames, int channels, int bits) {
    QByteArray b;
    for (std::int64_t i = 0; i < frames * channels; ++i)
        appendStored(b, i, bits);
    return b;
}

}  // namespace

class TestWavRecorder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts calls so that each test gets its own file inside the shared temporary directory.
    int m_n = 0;
    QString outPath() { return m_dir.filePath(QStringLiteral("device-%1.wav").arg(++m_n)); }

private slots:
    void partPathsSortAfterTheFirst() {
        // A part number goes before the extension as four digits; a dot in a directory name, or a
        // leading dot in the file name, is not taken as an extension.
        QCOMPARE(TWavRecorder::PartPath("/air/device-01.wav", 1), QString("/air/device-01.wav"));
        QCOMPARE(TWavRecorder::PartPath("/air/device-01.wav", 2),
                 QString("/air/device-01_0002.wav"));
        QCOMPARE(TWavRecorder::PartPath("/air.d/rec", 3), QString("/air.d/rec_0003"));
        QCOMPARE(TWavRecorder::PartPath("/air/.rec", 2), QString("/air/.rec_0002"));
        QStringList names{"/air/device-02.wav", "/air/device-01.wav"};
        for (int part = 2; part <= 12; ++part)
            names << TWavRecorder::PartPath("/air/device-01.wav", part);
        QStringList sorted = names;
        // Because '_' sorts after '.' and before '2', with the numbers zero-padded, parts 2 to 12
        // sort in order between device-01.wav and device-02.wav.
        sorted.sort();
        QCOMPARE(sorted.first(), QString("/air/device-01.wav"));
        QCOMPARE(sorted.last(), QString("/air/device-02.wav"));
        for (int part = 2; part <= 12; ++part)
            QCOMPARE(sorted[part - 1], TWavRecorder::PartPath("/air/device-01.wav", part));
    }

    void splitsAtTheLimit_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("perPart");  // data bytes of every full part
        // A block straddling the limit must be split, not cut short or written twice.
        QTest::newRow("block straddles the limit") << 2 << 16 << 4000 << 441 << 1500 << 4000;
        QTest::newRow("one write spans three parts") << 2 << 16 << 4000 << 2600 << 2600 << 4000;
        // 4003 bytes is not a whole number of 4-byte frames, so each full part holds 1000 frames,
        // which is 4000 bytes.
        QTest::newRow("limit not whole frames") << 2 << 16 << 4003 << 80 << 2200 << 4000;
        QTest::newRow("mono 8-bit") << 1 << 8 << 3001 << 333 << 7000 << 3001;
        QTest::newRow("blocks end on the limit") << 1 << 16 << 2000 << 100 << 2500 << 2000;
    }
    void splitsAtTheLimit() {
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, limit);
        QFETCH(int, block);
        QFETCH(int, frames);
        QFETCH(int, perPart);
        const QString path = outPath();
        TWavRecorder rec{std::uint64_t(limit)};
        QVERIFY2(rec.Open(path, kRate, channels, bits), qPrintable(rec.Error()));
        QVERIFY2(feed(rec, 0, frames, block, channels, bits), qPrintable(rec.Error()));
        rec.Close();

        const QByteArray expected = expectedData(frames, channels, bits);
        // Ceiling division; for example, 1500 stereo 16-bit frames give 6000 bytes, which make 2
        // parts of 4000 and 2000 bytes.
        const int parts = int((expected.size() + perPart - 1) / perPart);
        QByteArray joined;
        for (int part = 1; part <= parts; ++part) {
            const QByteArray data = checkedData(TWavRecorder::PartPath(path, part), channels, bits);
            if (part < parts)
                QCOMPARE(data.size(), perPart);
            else
                QCOMPARE(data.size(), expected.size() - (parts - 1) * perPart);
            joined += data;
        }
        // After the last expected part, no further part file may exist, not even an empty one.
        QVERIFY(!QFile::exists(TWavRecorder::PartPath(path, parts + 1)));
        QCOMPARE(joined.size(), expected.size());
        QVERIFY(joined == expected);
    }

    // Each run appends where the last one stopped; a part filled to the limit is left alone and
    // no empty part is made before there is audio for it.
    void reopenGoesOnInTheFirstPartWithRoom() {
        const QString path = outPath();
        const int channels = 2, bits = 16;
        TWavRecorder rec(4000);  // 1000 frames a part
        std::int64_t written = 0;
        const auto run = [&](int frames, const QString& expectPath) {
            QVERIFY2(rec.Open(path, kRate, channels, bits), qPrintable(rec.Error()));
            QCOMPARE(rec.CurrentPath(), expectPath);
            QVERIFY2(feed(rec, written, frames, 160, channels, bits), qPrintable(rec.Error()));
            written += frames;
            rec.Close();
        };
        // 1000 frames fill part 1 exactly, so part 2 must not be created yet.
        run(1000, path);
        QVERIFY(!QFile::exists(TWavRecorder::PartPath(path, 2)));
        run(300, TWavRecorder::PartPath(path, 2));
        // Part 2 holds 300 frames and has room for 700 more, so 100 of these 800 frames go on into
        // part 3.
        run(800, TWavRecorder::PartPath(path, 2));
        // Part 3 already holds 100 frames; it now gains 50, making 150 frames, which is 600 bytes.
        run(50, TWavRecorder::PartPath(path, 3));

        QByteArray joined;
        const int sizes[] = {4000, 4000, 600};
        for (int part = 1; part <= 3; ++part) {
            const QByteArray data = checkedData(TWavRecorder::PartPath(path, part), channels, bits);
            QCOMPARE(data.size(), sizes[part - 1]);
            joined += data;
        }
        QVERIFY(joined == expectedData(written, channels, bits));
    }

    void nextPartThatCannotBeOpenedIsAWriteFailure() {
        const QString path = outPath();
        // A directory at part 2's path keeps that part from being opened as a file.
        QVERIFY(QDir().mkdir(TWavRecorder::PartPath(path, 2)));
        TWavRecorder rec(4000);
        QVERIFY(rec.Open(path, kRate, 2, 16));
        // The third 400-frame block fits only 200 of its frames into part 1, and the rest needs
        // part 2, so the write fails.
        QVERIFY(!feed(rec, 0, 1200, 400, 2, 16));
        QVERIFY2(rec.Error().contains(TWavRecorder::PartPath(path, 2)), qPrintable(rec.Error()));
        rec.Close();
        // What fitted is kept, with a header that describes it.
        QVERIFY(checkedData(path, 2, 16) == expectedData(1000, 2, 16));
    }
};

QTEST_GUILESS_MAIN(TestWavRecorder)
#include "test_wavrecorder.moc"
