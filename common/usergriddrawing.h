#pragma once
// How the user management grid paints its cells: row colours and the texts shown in place of
// the scrambled columns. Pure functions; any thread.

#include <QColor>
#include <QString>

namespace kavro {

// The selected row is green; other data rows alternate between the grid colour with each
// component divided by 1.05 (odd rows) and by 1.15 (even rows). gridRow counts from 1.
QColor UserGridRowColour(int gridRow, bool selected, const QColor& gridColour);
// Passwords and roles are never shown in the grid.
QString UserGridCellText(int column, const QString& cell);

inline constexpr int kUserGridTextLeft = 2;
inline constexpr int kUserGridTitleTextLeft = 3;
inline constexpr int kUserGridTextTop = 3;

}  // namespace kavro
