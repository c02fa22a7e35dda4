/*
 * Tests how fonts and colours are kept in INI files, both as one text value per font and as
 * separate keys per part. A FontSpec goes out through a write function and comes back through the
 * matching read function. The tests compare the stored text, the fields read back, and the
 * defaults used when keys are missing or bad. All slots share one temporary folder, and init
 * checks it before each slot.
 */
#include "common/inifile.h"
#include "common/inifonts.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

class TestIniFonts : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void fontTextRoundTrip() {
        const QString ini = m_dir.filePath("Kavro.INI");
        FontSpec font;
        font.face = QStringLiteral("宋体");
        font.pointSize = 12;
        font.color = QColor(255, 0, 0);
        font.bold = true;
        WriteFontToIni(ini, "STARTSET", "plTitleFont", font);
        // The single-value form joins face, point size, red, green, blue and the style list with
        // semicolons, and bold appears as fsBold followed by a comma.
        QCOMPARE(ReadIniString(ini, "STARTSET", "plTitleFont"), QString("宋体;12;255;0;0;fsBold,;"));
        // Read with other letter cases than written, so the lookup ignores case.
        QCOMPARE(ReadFontFromIni(ini, "startset", "PLTITLEFONT"), font);
    }

    // none.INI is never written, so every read falls back. Without a default argument the font is
    // face 楷体_GB2312, size 32 and red; with one, that default comes back whole.
    void missingFontValue() {
        const QString ini = m_dir.filePath("none.INI");
        const FontSpec read = ReadFontFromIni(ini, "STARTSET", "plTitleFont");
        QCOMPARE(read.face, QString("楷体_GB2312"));
        QCOMPARE(read.pointSize, 32);
        QCOMPARE(read.color, QColor(255, 0, 0));
        FontSpec window;
        window.face = "Noto Sans CJK SC";
        QCOMPARE(ReadFontFromIni(ini, "STARTSET", "plTitleFont", window), window);
    }

    // Each row stores plHeadR, plHeadG and plHeadB, and an empty column leaves its key out. A
    // missing or bad component falls back alone to the matching part of the default 10, 20, 30;
    // for example, blue 256 is refused and becomes 30.
    void colourKeys_data() {
        QTest::addColumn<QString>("r");
        QTest::addColumn<QString>("g");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("all stored") << "1" << "2" << "3" << QColor(1, 2, 3);
        QTest::newRow("missing component takes the default's")
            << "1" << "" << "3" << QColor(1, 20, 3);
        QTest::newRow("non-numeric component takes the default's")
            << "x" << "2" << "3" << QColor(10, 2, 3);
        QTest::newRow("out of range takes the default's") << "1" << "2" << "256"
                                                          << QColor(1, 2, 30);
    }
    void colourKeys() {
        QFETCH(QString, r);
        QFETCH(QString, g);
        QFETCH(QString, b);
        QFETCH(QColor, expected);
        const QString ini = m_dir.filePath("colours.CCF");
        // All rows share one colour file, so the section is erased first. Otherwise a key left by
        // an earlier row would stand in for a missing one.
        EraseIniSection(ini, "STARTSET");
        if (!r.isEmpty())
            WriteIniString(ini, "STARTSET", "plHeadR", r);
        if (!g.isEmpty())
            WriteIniString(ini, "STARTSET", "plHeadG", g);
        if (!b.isEmpty())
            WriteIniString(ini, "STARTSET", "plHeadB", b);
        QCOMPARE(ReadColorKeys(ini, "STARTSET", "plHead", QColor(10, 20, 30)), expected);
    }

    // The prefix plRow gains R, G and B, giving plRowR, plRowG and plRowB. The read default black
    // goes unused because all three keys exist.
    void colourKeysRoundTrip() {
        const QString ini = m_dir.filePath("round.INI");
        WriteColorKeys(ini, "S", "plRow", QColor(12, 200, 255));
        QCOMPARE(ReadIniString(ini, "S", "plRowG"), QString("200"));
        QCOMPARE(ReadColorKeys(ini, "S", "plRow", Qt::black), QColor(12, 200, 255));
    }

    // The keyed form stores each part under the prefix plus a suffix such as Name or Size. A
    // prefix with no keys at all reads as 宋体, size 16 and white.
    void fontKeys() {
        const QString ini = m_dir.filePath("Tallyra.INI");
        FontSpec font;
        font.face = "黑体";
        font.pointSize = 11;
        font.color = QColor(0, 0, 128);
        WriteFontKeys(ini, "Print", "Title", font);
        QCOMPARE(ReadIniString(ini, "Print", "TitleName"), QString("黑体"));
        QCOMPARE(ReadIniString(ini, "Print", "TitleSize"), QString("11"));
        QCOMPARE(ReadFontKeys(ini, "Print", "Title"), font);

        const FontSpec missing = ReadFontKeys(ini, "Print", "Body");
        QCOMPARE(missing.face, QString("宋体"));
        QCOMPARE(missing.pointSize, 16);
        QCOMPARE(missing.color, QColor(255, 255, 255));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestIniFonts)
#include "test_inifonts.moc"
