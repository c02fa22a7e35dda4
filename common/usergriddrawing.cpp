/*
 * Picks row colours and cell texts for the user grid. The selected row gets a fixed green, other
 * rows darken the grid colour slightly, and the scrambled columns are masked.
 */
#include "common/usergriddrawing.h"

#include "common/usertable.h"

namespace kavro {

QColor UserGridRowColour(int gridRow, bool selected, const QColor& gridColour) {
    if (selected)
        return QColor(0, 128, 0);
    const double divisor = gridRow % 2 == 1 ? 1.05 : 1.15;
    auto shade = [divisor](int component) { return static_cast<int>(component / divisor); };
    return QColor(shade(gridColour.red()), shade(gridColour.green()), shade(gridColour.blue()));
}

QString UserGridCellText(int column, const QString& cell) {
    if (column == kUserColPassword || column == kUserColRole)
        return QStringLiteral("*******");
    return cell;
}

}  // namespace kavro
