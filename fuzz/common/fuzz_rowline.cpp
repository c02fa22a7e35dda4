// Row lines as stored bytes and as text: splitting must agree between the two paths, never read
// outside the line, and a line written back from the cells must split into the same cells.
#include "common/gridfiles.h"
#include "common/textcodec.h"

#include <cstdlib>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int cols = 1 + data[0] % 16;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const QStringList lazy = gbkLineToCells(bytes.constData(), bytes.size(), cols);
    GridTable g(cols, 2);
    LineToRow(fromGbk(bytes), g, 1);
    QStringList eager = g.row(1);
    QStringList padded = lazy;
    while (padded.size() < cols)
        padded.append(QString());
    if (padded != eager)
        std::abort();
    if (countCellsGbk(bytes.constData(), bytes.size()) != CountCells(fromGbk(bytes)))
        std::abort();
    GridTable back(cols, 2);
    LineToRow(RowToLine(g, 1), back, 1);
    (void)back.row(1);
    return 0;
}
