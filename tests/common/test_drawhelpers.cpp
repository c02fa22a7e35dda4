/*
 * Checks the drawing helpers by painting onto white ARGB images and measuring where the non-white
 * pixels land. The helpers under test draw a one-pixel frame on a rectangle's edge, text shrunk to
 * fit a cell and clipped to it, lines spread over even bands, and a picture scaled into a target
 * with black bars. The local helpers inkRect and inkRowRunCentres turn pixels into boxes and row
 * positions, so the tests compare geometry rather than exact glyph pixels. They allow a few pixels
 * of slack wherever font rendering can vary.
 */
#include "common/drawhelpers.h"

#include <QFontMetrics>
#include <QTest>

using namespace kavro;

namespace {

// White is the background that every ink check compares against, so anything a helper paints in
// pure white reads as nothing drawn.
QImage whiteImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    return img;
}

// The bounding box of every pixel that is not white.
QRect inkRect(const QImage& img) {
    // A default QRect is null and united() with a null rect returns the other rect, so the first
    // ink pixel starts the box and an image with no ink gives an empty rect.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                ink = ink.united(QRect(x, y, 1, 1));
    return ink;
}

// Centres of the runs of rows holding ink in column range [x0, x1).
QList<double> inkRowRunCentres(const QImage& img, int x0, int x1) {
    QList<double> centres;
    int runStart = -1;
    // The loop goes one row past the bottom so that a run touching the last row still gets closed;
    // at y == height the inner loop's guard leaves ink false.
    for (int y = 0; y <= img.height(); ++y) {
        bool ink = false;
        for (int x = x0; y < img.height() && x < x1 && !ink; ++x)
            ink = img.pixel(x, y) != qRgb(255, 255, 255);
        if (ink && runStart < 0)
            runStart = y;
        if (!ink && runStart >= 0) {
            // The run covers rows runStart to y - 1, so its centre is their mean; rows 10 to 13
            // give 11.5.
            centres.append((runStart + y - 1) / 2.0);
            runStart = -1;
        }
    }
    return centres;
}

QFont testFont(int points) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(points);
    return f;
}

}  // namespace

class TestDrawHelpers : public QObject {
    Q_OBJECT
private slots:
    void frameCoversExactlyTheRectanglesEdgePixels() {
        QImage img = whiteImage(20, 12);
        {
            QPainter p(&img);
            p.setPen(Qt::black);
            // A 10x5 rect at (2,3) must ink exactly columns 2 to 11 and rows 3 to 7, so the frame
            // lies on the rect's own edge pixels and not outside them.
            DrawFrame(p, QRect(2, 3, 10, 5));
        }
        QCOMPARE(inkRect(img), QRect(2, 3, 10, 5));
        QCOMPARE(img.pixel(6, 5), qRgb(255, 255, 255));  // inside stays clear
        QCOMPARE(img.pixel(11, 7), qRgb(0, 0, 0));       // bottom-right corner is drawn
    }

    void fittedTextShrinksToTheCellAndRestoresTheFont() {
        QImage img = whiteImage(200, 60);
        QPainter p(&img);
        p.setFont(testFont(30));
        const QRect cell(10, 10, 80, 40);
        // The return value is the point size the text was drawn at.
        const int size = DrawFittedText(p, QStringLiteral("WWWWWWWW"), kAlignLeft, false, cell);
        QVERIFY(size < 30 && size >= 6);
        // Rebuilding the font at the returned size assumes the helper changes only the point size
        // of the painter's font.
        QFont used = testFont(size);
        // The two checks bound the size from both sides: it fits within the cell width plus two
        // pixels and one point more does not, so the helper picks the largest fitting size.
        QVERIFY(QFontMetrics(used, &img).horizontalAdvance("WWWWWWWW") <= cell.width() + 2);
        used.setPointSize(size + 1);
        QVERIFY(QFontMetrics(used, &img).horizontalAdvance("WWWWWWWW") > cell.width() + 2);
        QCOMPARE(p.font().pointSize(), 30);
        // The painter has to end before the pixels are read, so that the painting reaches the
        // image.
        p.end();
        QVERIFY(cell.contains(inkRect(img)));
    }

    void fittedTextNeverShrinksBelowSixPointsAndStaysInItsCell() {
        QImage img = whiteImage(100, 40);
        QPainter p(&img);
        p.setFont(testFont(12));
        const QRect cell(20, 10, 20, 20);
        // Text too long even at six points is still drawn at six points and cut off at the cell's
        // edge.
        QCOMPARE(DrawFittedText(p, QStringLiteral("a long text that cannot fit"), kAlignLeft, false,
                                cell),
                 6);
        p.end();
        QVERIFY(cell.contains(inkRect(img)));  // clipped, not spilled on the neighbours
    }

    void fittedTextAlignment_data() {
        QTest::addColumn<int>("alignment");
        QTest::newRow("left") << int(kAlignLeft);
        QTest::newRow("centre") << int(kAlignCenter);
        QTest::newRow("right") << int(kAlignRight);
    }
    void fittedTextAlignment() {
        QFETCH(int, alignment);
        QImage img = whiteImage(220, 60);
        const QRect cell(10, 5, 200, 50);
        {
            QPainter p(&img);
            p.setPen(Qt::black);
            p.setFont(testFont(10));
            DrawFittedText(p, QStringLiteral("HHH"), alignment, false, cell);
        }
        const QRect ink = inkRect(img);
        QVERIFY(!ink.isEmpty());
        // Vertically centred (a few pixels allowed for the glyphs' place in the line).
        QVERIFY2(qAbs(ink.center().y() - cell.center().y()) <= 4,
                 qPrintable(QString::number(ink.center().y())));
        // The left edge of left-aligned ink must fall 1 to 4 pixels inside the cell, the right
        // edge of right-aligned ink 1 to 5 pixels inside, and centred ink within 2 pixels of the
        // centre.
        if (alignment == kAlignLeft)
            QVERIFY(ink.left() >= cell.left() + 1 && ink.left() <= cell.left() + 4);
        else if (alignment == kAlignRight)
            QVERIFY(ink.right() <= cell.right() - 1 && ink.right() >= cell.right() - 5);
        else
            QVERIFY(qAbs(ink.center().x() - cell.center().x()) <= 2);
    }

    void emptyTextDrawsNothingVisibleButTheFrame() {
        QImage img = whiteImage(40, 20);
        {
            QPainter p(&img);
            // No pen is set, so the frame comes out in the painter's default black pen, while the
            // empty text adds nothing inside it.
            DrawFittedText(p, QString(), kAlignLeft, true, QRect(0, 0, 40, 20));
        }
        QCOMPARE(inkRect(img), QRect(0, 0, 40, 20));
        QCOMPARE(img.pixel(20, 10), qRgb(255, 255, 255));
    }

    void textLinesAreSpreadEvenlyIgnoringAFinalEmptyLine() {
        QImage img = whiteImage(100, 90);
        const QRect cell(0, 0, 100, 90);
        int h = 0;
        {
            QPainter p(&img);
            p.setPen(Qt::black);
            p.setFont(testFont(12));
            // h is the height of one line in the font that the helper draws with.
            h = QFontMetrics(p.font(), &img).height();
            DrawTextLines(p, {"H", "H", "H", ""}, kAlignLeft, true, cell);
        }
        // Three lines, not four: the final empty string is dropped before the spacing is worked
        // out.
        const int n = 3;
        // The cell height left after n lines is split into n + 1 equal gaps; if h were 19, (91 -
        // 57) / 4 = 8.
        const int g = (cell.height() + 1 - n * h) / (n + 1);
        QVERIFY(g > 0);
        // Columns 1 to 29 skip the frame's left edge at x = 0 and take in the left-aligned glyphs.
        const QList<double> centres = inkRowRunCentres(img, 1, 30);
        // The frame's top and bottom rows are runs too.
        QCOMPARE(centres.size(), n + 2);
        for (int k = 0; k < n; ++k) {
            // Line k starts after k line-and-gap steps; its centre is one gap plus half a line
            // further on, so with h = 19 and g = 8 it gives 17.5 for k = 0 and 44.5 for k = 1.
            const double bandCentre = (h + g) * k + (h + 2 * g) / 2.0;
            QVERIFY2(qAbs(centres[k + 1] - bandCentre) <= 4,
                     qPrintable(QString("line %1 at %2, band centre %3")
                                    .arg(k)
                                    .arg(centres[k + 1])
                                    .arg(bandCentre)));
        }
        // One frame round the cell: no lines across it between the bands.
        QCOMPARE(inkRowRunCentres(img, 60, 99), QList<double>({0.0, 89.0}));
    }

    void noLinesDrawNothing() {
        // An empty list and a list holding one empty string both count as no lines, so not even
        // the frame is drawn.
        for (const QStringList& lines : {QStringList(), QStringList{""}}) {
            QImage img = whiteImage(50, 50);
            {
                QPainter p(&img);
                DrawTextLines(p, lines, kAlignLeft, true, QRect(0, 0, 50, 50));
            }
            QVERIFY(inkRect(img).isEmpty());
        }
    }

    void imageFittedKeepsAspectWithBarsAndAFrame() {
        QImage source(200, 100, QImage::Format_RGB32);
        source.fill(Qt::red);
        QImage target = whiteImage(100, 100);
        DrawImageFitted(source, target, Qt::green);
        // 200x100 into 100x100 scales by 0.5 to 100x50, centred with (100 - 50) / 2 = 25 rows of
        // bar above.
        QCOMPARE(FittedRect(source.size(), target.size()), QRect(0, 25, 100, 50));
        QCOMPARE(target.pixel(50, 10), qRgb(0, 0, 0));    // bar above
        QCOMPARE(target.pixel(50, 90), qRgb(0, 0, 0));    // bar below
        QCOMPARE(target.pixel(50, 50), qRgb(255, 0, 0));  // picture
        // The frame is drawn in the given colour on the picture's own first and last rows, 25 and
        // 74, and the bar starts again at row 75.
        QCOMPARE(target.pixel(50, 25), qRgb(0, 255, 0));  // frame top
        QCOMPARE(target.pixel(50, 74), qRgb(0, 255, 0));  // frame bottom
        QCOMPARE(target.pixel(50, 75), qRgb(0, 0, 0));

        // 10x40 into 100x100 scales by 2.5 to 25x100, and the offset (100 - 25) / 2 = 37.5 is cut
        // to 37.
        QCOMPARE(FittedRect(QSize(10, 40), QSize(100, 100)), QRect(37, 0, 25, 100));
    }

    void emptySourceLeavesTheTargetAlone() {
        QImage target = whiteImage(10, 10);
        // A null source draws nothing, not even the bars.
        DrawImageFitted(QImage(), target);
        QVERIFY(inkRect(target).isEmpty());
    }
};

QTEST_MAIN(TestDrawHelpers)
#include "test_drawhelpers.moc"
