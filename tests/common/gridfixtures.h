#pragma once
// Building grid tables from literal rows and reading them back, for the grid tests.

#include "common/gridtable.h"

#include <QList>
#include <QStringList>

namespace kavro::test {

inline GridTable gridOf(const QList<QStringList>& rows) {
    GridTable g(static_cast<int>(rows.value(0).size()), static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        g.setRow(r, rows[r]);
    return g;
}

inline QList<QStringList> cellsOf(const GridTable& g) {
    QList<QStringList> rows;
    for (int r = 0; r < g.rowCount(); ++r)
        rows.append(g.row(r));
    return rows;
}

}  // namespace kavro::test
