/*
 * Checks the semicolon-separated font text, which holds the face, point size, red, green, blue and
 * a style list. It is converted both ways, and empty or bad fields fall back to per-field
 * defaults. The file also covers conversion to QFont, colour shading and the lookup of installed
 * font families.
 */
#include "common/fonttext.h"

#include <QFontDatabase>
#include <QTest>

using namespace kavro;

namespace {
// Builds a FontSpec field by field so that each data row fits on one line; the comparisons rely on
// FontSpec's equality.
FontSpec font(const QString& face, int size, QColor color, bool bold = false, bool italic = false) {
    FontSpec f;
    f.face = face;
    f.pointSize = size;
    f.color = color;
    f.bold = bold;
    f.italic = italic;
    return f;
}
}  // namespace

class TestFontText : public QObject {
    Q_OBJECT
private slots:
    void fontText_data() {
        QTest::addColumn<FontSpec>("spec");
        QTest::addColumn<QString>("text");
        // Each row must format to exactly this text and read back to an equal spec.
        QTest::newRow("plain black 10-point") << font("宋体", 10, Qt::black) << "宋体;10;0;0;0;;";
        // Bold alone leaves a trailing comma, while italic alone has none.
        QTest::newRow("bold red") << font("宋体", 12, QColor(255, 0, 0), true)
                                  << "宋体;12;255;0;0;fsBold,;";
        QTest::newRow("italic only")
            << font("黑体", 9, QColor(1, 2, 3), false, true) << "黑体;9;1;2;3;fsItalic;";
        QTest::newRow("bold italic") << font("Arial", 20, QColor(0, 128, 255), true, true)
                                     << "Arial;20;0;128;255;fsBold,fsItalic;";
    }
    void fontText() {
        QFETCH(FontSpec, spec);
        QFETCH(QString, text);
        QCOMPARE(FontToText(spec), text);
        QCOMPARE(TextToFont(text), spec);
    }

    void emptyFieldsReadAsTheSchemeDefaults_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<FontSpec>("spec");
        QTest::newRow("six semicolons alone")
            << ";;;;;;" << font("楷体_GB2312", 32, QColor(255, 0, 0));
        QTest::newRow("empty text") << "" << font("楷体_GB2312", 32, QColor(255, 0, 0));
        // Each field falls back on its own: the bad size becomes 32, red 300 and blue -1 lie
        // outside 0 to 255 and take the default red's 255 and 0, and the valid green 7 is kept.
        QTest::newRow("bad size and out-of-range colour take defaults per field")
            << "宋体;x;300;7;-1;fsBold,;" << font("宋体", 32, QColor(255, 7, 0), true);
        // A zero size takes the default 32, while the colour 0,0,0 is kept as black.
        QTest::newRow("zero size is no size") << "宋体;0;0;0;0;;" << font("宋体", 32, Qt::black);
    }
    void emptyFieldsReadAsTheSchemeDefaults() {
        QFETCH(QString, text);
        QFETCH(FontSpec, spec);
        QCOMPARE(TextToFont(text), spec);
    }

    void toQFontCarriesSizeAndStyles() {
        const QFont f = font("宋体", 12, Qt::red, true, true).toQFont();
        QCOMPARE(f.pointSize(), 12);
        QVERIFY(f.bold());
        QVERIFY(f.italic());
    }

    void shadeColor() {
        // Each channel is divided by the factor: 12 / 1.05 gives 11, and 3 / 2 = 1.5 comes out as
        // 1, so fractions are dropped.
        QCOMPARE(ShadeColor(QColor(12, 12, 12), 1.05), QColor(11, 11, 11));
        QCOMPARE(ShadeColor(QColor(200, 100, 3), 2), QColor(100, 50, 1));
        // Dividing by less than 1 brightens but never past 255.
        QCOMPARE(ShadeColor(QColor(200, 100, 0), 0.5), QColor(255, 200, 0));
        // A factor of 0 leaves the colour unchanged instead of dividing by it.
        QCOMPARE(ShadeColor(QColor(1, 2, 3), 0), QColor(1, 2, 3));
    }

    void fontInstalledNeedsTheExactName() {
        const QStringList families = QFontDatabase::families();
        QVERIFY(!families.isEmpty());
        QVERIFY(FontInstalled(families.first()));
        QVERIFY(!FontInstalled(families.first().toUpper() + "x"));
        QVERIFY(!FontInstalled("微软雅黑-no-such-font"));
    }
};

QTEST_MAIN(TestFontText)
#include "test_fonttext.moc"
