#pragma once
// The serial device table (.SWT grid text file in the station folder): one row per device or
// line, addressed by its row number 1..99, holding its open and close commands, a purpose text,
// its port setting and two follow-up commands. Plain data; owned by one thread.

#include "common/gridtable.h"

#include <QString>

namespace kavro {

enum SerialDeviceColumn {
    kSwtColNumber = 0,
    kSwtColOpen = 1,
    kSwtColClose = 2,
    kSwtColPurpose = 3,
    kSwtColSetting = 4,
    kSwtColCommand2 = 5,
    kSwtColCommand3 = 6,
};
inline constexpr int kSwtColumns = 7;
inline constexpr int kMaxSerialDevices = 99;
// The file named when the settings name none (section START, key ComDevFn).
inline const QString kDefaultComDevFn = QStringLiteral("凯特IPCS-R8-8.SWT");

class SerialDeviceTable {
public:
    SerialDeviceTable();

    // Loads a .SWT file: rows beyond the 99th are dropped, column 0 renumbered. A missing file
    // gives one empty device row. Throws FileError when the file exists but cannot be read.
    void load(const QString& path);
    // Replaces the file atomically; throws FileError.
    void save(const QString& path) const;

    int deviceCount() const { return m_grid.rowCount() - 1; }
    // 1..99 rows; column 0 is renumbered.
    void setDeviceCount(int n);
    // The cell of device d (1-based); empty outside the table.
    QString cell(int col, int device) const { return m_grid.cell(col, device); }
    void setCell(int col, int device, const QString& text);

    const GridTable& grid() const { return m_grid; }

private:
    void renumber();
    GridTable m_grid;
};

}  // namespace kavro
