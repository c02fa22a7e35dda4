#pragma once
// Colour sampling of rendered grid views: a cell's rectangle in a grab of the view, its
// background (the colour of most of its pixels) and whether a text colour appears in it.

#include <QAbstractItemModel>
#include <QColor>
#include <QImage>
#include <QTableView>

#include <map>

namespace kavro::test {

inline QImage grabViewport(QTableView* view) {
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRect cellRect(QTableView* view, int row, int column) {
    return view->visualRect(view->model()->index(row, column));
}

inline QColor dominantColour(const QImage& image, const QRect& rect) {
    std::map<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y))
                ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            best = rgb;
            most = n;
        }
    return QColor::fromRgb(best);
}

inline bool hasColour(const QImage& image, const QRect& rect, const QColor& colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) &&
                (image.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF))
                return true;
    return false;
}

}  // namespace kavro::test
