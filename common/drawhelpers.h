#pragma once
// Drawing helpers for grids, the graphic schedule view and printed reports: text shrunk to fit a
// cell, lines of text spread over a cell, a one-pixel frame and a picture fitted into another
// keeping its aspect ratio. Qt Gui only; whatever thread owns the paint device.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kavro {

enum TextAlignment { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

// Draws the text in the rectangle (an empty text as one blank) on a transparent background,
// shrinking the painter's font one point at a time, not below 6 points, first until the text's
// height fits the rectangle's height, then until its width fits the width + 2. Vertically
// centred one pixel low; horizontally 1 pixel in from the left, centred or right-aligned by
// `alignment` (TextAlignment). Clipped to the rectangle; the painter's font is restored.
// `framed` draws DrawFrame round the rectangle. Returns the point size the text was drawn at.
int DrawFittedText(QPainter& painter, const QString& text, int alignment, bool framed,
                   const QRect& rect);

// Spreads the lines evenly over the rectangle, each drawn by DrawFittedText in its band: with n
// lines (a final empty line not counted) of height h (that of "yj"), the gap is
// g = (height + 1 - n*h) / (n + 1) truncated, and line k owns top + (h+g)*k .. + h + 2g.
// Nothing is drawn for no lines or a single empty line. `framed` frames the whole rectangle once.
void DrawTextLines(QPainter& painter, const QStringList& lines, int alignment, bool framed,
                   const QRect& rect);

// A one-pixel outline in the pen's colour on the rectangle's outermost pixels, inside it.
void DrawFrame(QPainter& painter, const QRect& rect);

// Clears the target to black and draws the source stretched into it keeping its aspect ratio,
// centred, with a frame in `frameColor` round the picture. A source (or target) without width or
// height draws nothing at all.
void DrawImageFitted(const QImage& source, QPaintDevice& target,
                     const QColor& frameColor = QColor(Qt::white));

// The rectangle DrawImageFitted stretches a picture of that size into, inside `target`.
QRect FittedRect(const QSize& source, const QSize& target);

}  // namespace kavro
