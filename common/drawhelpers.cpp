#include "common/drawhelpers.h"

#include <QFontMetrics>

#include <algorithm>

namespace kavro {

namespace {

constexpr int kMinPointSize = 6;

// Lowers the font one step at a time while `tooBig` holds and the size is above the floor.
// Fonts set in pixels (no point size) step by pixels with a floor of 8 pixels.
template <typename TooBig>
void shrink(QFont& font, const QPaintDevice* device, TooBig tooBig) {
    for (;;) {
        const QFontMetrics fm(font, device);
        if (!tooBig(fm))
            return;
        if (font.pointSize() > 0) {
            if (font.pointSize() <= kMinPointSize)
                return;
            font.setPointSize(font.pointSize() - 1);
        } else {
            if (font.pixelSize() <= 8)
                return;
            font.setPixelSize(font.pixelSize() - 1);
        }
    }
}

}  // namespace

int DrawFittedText(QPainter& painter, const QString& text, int alignment, bool framed,
                   const QRect& rect) {
    const QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    QFont font = painter.font();
    const QPaintDevice* device = painter.device();
    shrink(font, device, [&](const QFontMetrics& fm) { return fm.height() > rect.height(); });
    shrink(font, device,
           [&](const QFontMetrics& fm) { return fm.horizontalAdvance(shown) > rect.width() + 2; });

    const QFontMetrics fm(font, device);
    const int textWidth = fm.horizontalAdvance(shown);
    const int top = rect.top() + (rect.height() - fm.height()) / 2 + 1;
    int left = rect.left() + 1;
    if (alignment == kAlignCenter)
        left = rect.left() + (rect.width() - textWidth) / 2;
    else if (alignment == kAlignRight)
        left = rect.left() + rect.width() - textWidth - 1;

    painter.save();
    painter.setFont(font);
    painter.setBackgroundMode(Qt::TransparentMode);
    // A text still too wide at the smallest size must not spill over the neighbouring cells.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(left, top + fm.ascent(), shown);
    painter.restore();

    if (framed)
        DrawFrame(painter, rect);
    return font.pointSize();
}

void DrawTextLines(QPainter& painter, const QStringList& lines, int alignment, bool framed,
                   const QRect& rect) {
    qsizetype n = lines.size();
    if (n > 0 && lines.last().isEmpty())
        --n;
    if (n == 0)
        return;
    const int h = QFontMetrics(painter.font(), painter.device()).height();
    const int count = static_cast<int>(n);
    const int gap = (rect.height() + 1 - count * h) / (count + 1);
    for (int k = 0; k < count; ++k) {
        const int bandTop = rect.top() + (h + gap) * k;
        DrawFittedText(painter, lines.at(k), alignment, false,
                       QRect(rect.left(), bandTop, rect.width(), h + 2 * gap));
    }
    // One frame round the whole cell: framing every band would draw lines across the text,
    // as neighbouring bands overlap by one gap.
    if (framed)
        DrawFrame(painter, rect);
}

void DrawFrame(QPainter& painter, const QRect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Filled one-pixel strips rather than drawRect: a pen outline lies on the pixel grid's
    // lines and so spills one pixel right of and below the rectangle.
    const QColor color = painter.pen().color();
    const int l = rect.left(), t = rect.top(), w = rect.width(), h = rect.height();
    painter.fillRect(QRect(l, t, w, 1), color);
    painter.fillRect(QRect(l, t + h - 1, w, 1), color);
    painter.fillRect(QRect(l, t, 1, h), color);
    painter.fillRect(QRect(l + w - 1, t, 1, h), color);
}

QRect FittedRect(const QSize& source, const QSize& target) {
    if (source.width() <= 0 || source.height() <= 0 || target.width() <= 0 || target.height() <= 0)
        return QRect();
    const qint64 sw = source.width(), sh = source.height();
    const qint64 tw = target.width(), th = target.height();
    int w, h;
    if (sw * th >= sh * tw) {  // wider than the target: full width, bars above and below
        w = static_cast<int>(tw);
        h = static_cast<int>(std::max<qint64>(1, (sh * tw + sw / 2) / sw));
    } else {
        h = static_cast<int>(th);
        w = static_cast<int>(std::max<qint64>(1, (sw * th + sh / 2) / sh));
    }
    return QRect((target.width() - w) / 2, (target.height() - h) / 2, w, h);
}

void DrawImageFitted(const QImage& source, QPaintDevice& target, const QColor& frameColor) {
    const QRect area = FittedRect(source.size(), QSize(target.width(), target.height()));
    if (area.isEmpty())
        return;
    QPainter painter(&target);
    painter.fillRect(QRect(0, 0, target.width(), target.height()), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, source);
    painter.setPen(frameColor);
    DrawFrame(painter, area);
}

}  // namespace kavro
