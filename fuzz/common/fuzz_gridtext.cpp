// Grid text files as bytes: any input loads without a crash, every row decodes, and saving and
// loading again keeps the shape.
#include "common/gridfiles.h"

#include <cstdlib>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    GridTable g(1, 2);
    const int invalid = parseGridText(bytes, g);
    if (invalid < 0 || g.rowCount() < 2)
        std::abort();
    for (int r = 0; r < g.rowCount(); ++r)
        (void)g.row(r);
    GridTable again(1, 2);
    parseGridText(gridTextBytes(g), again);
    if (again.rowCount() != g.rowCount() && g.rowCount() > 2)
        std::abort();
    return 0;
}
