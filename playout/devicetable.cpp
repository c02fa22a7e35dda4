/*
 * Keeps the channel-to-device grid shaped and in step with device faults. load reads the section
 * and shape rewrites the captions and channel numbers. setStatus and setDeviceFault share m_fault
 * and m_heldStatus, so a channel whose device is gone keeps showing the fault word until the
 * device returns. FindChannelDevice binds a grid cell to a device list built by DeviceListTexts.
 */
#include "playout/devicetable.h"

#include "common/gridfiles.h"

namespace kavro {

namespace {

// The number inside a cell's leading parentheses: the two characters after "(" as a decimal
// (as stored texts have always been read), or all the digits there for a list of 100 devices or
// more; -1 when there is none.
int cellNumber(const QString& cell) {
    qsizetype end = 1;
    while (end < cell.size() && cell[end].isDigit())
        ++end;
    // Example: "(03)Card" stops at ")" after two digits, reads "03" and gives 3; "(123)Card" reads
    // all three digits; "(5)Card" reads "5)", which is no number, so the result is -1.
    const QString text = end - 1 > 2 ? cell.mid(1, end - 1) : cell.mid(1, 2);
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && text.size() >= 2 ? number : -1;
}

// The device's name without the leading "(NN)".
QString cellName(const QString& cell) {
    const qsizetype close = cell.indexOf(QLatin1Char(')'));
    return cell.startsWith(QLatin1Char('(')) && close > 0 ? cell.mid(close + 1) : cell;
}

bool validChannel(int channel) {
    return channel >= 1 && channel <= 8;
}

}  // namespace

DeviceTable::DeviceTable() : m_grid(6, 9) {
    shape();
}

void DeviceTable::load(const QString& iniPath) {
    LoadGridFromIni(iniPath, QStringLiteral("DeviceID"), m_grid);
    shape();
}

void DeviceTable::shape() {
    m_grid.resize(6, 9);
    static const char* const kCaptions[] = {"频道", "使用播出设备名称", "地点/功能描述",
                                            "禁用", "转播参数",         "目前状态"};
    for (int c = 0; c < 6; ++c)
        m_grid.setCell(c, 0, QString::fromUtf8(kCaptions[c]));
    // The channel column is right-aligned four wide, so channel 1 shows as "   1".
    for (int r = 1; r < m_grid.rowCount(); ++r)
        m_grid.setCell(kDevColChannel, r, QStringLiteral("%1").arg(r, 4));
}

QStringList DeviceListTexts(const QStringList& names) {
    QStringList out;
    out.reserve(names.size());
    for (int i = 0; i < names.size(); ++i)
        out << QString::asprintf("(%2.2d)", i) + names[i];
    return out;
}

int FindChannelDevice(const QString& cell, const QStringList& list) {
    const int exact = int(list.indexOf(cell));
    if (exact >= 0)
        return exact;
    const int number = cellNumber(cell);
    const QString name = cellName(cell);
    if (!name.isEmpty())
        for (int i = 0; i < list.size(); ++i)
            if (cellName(list[i]) == name)
                return i;
    // Example with the list "(00)A", "(01)B": "(05)B" binds 1 by its name, "(01)X" binds 1 by its
    // number, and "(07)X" gives -1.
    return number >= 0 && number < list.size() ? number : -1;
}

void DeviceTable::setStatus(int channel, const QString& text) {
    // validChannel comes first so that only channels 1..8 index the arrays; any other channel is
    // written straight to the grid.
    if (validChannel(channel) && m_fault[std::size_t(channel)])
        m_heldStatus[std::size_t(channel)] = text;
    else
        m_grid.setCell(kDevColStatus, channel, text);
}

void DeviceTable::setDeviceFault(int channel, bool fault) {
    if (!validChannel(channel) || m_fault[std::size_t(channel)] == fault)
        return;
    const auto i = std::size_t(channel);
    m_fault[i] = fault;
    if (fault) {
        m_heldStatus[i] = m_grid.cell(kDevColStatus, channel);
        m_grid.setCell(kDevColStatus, channel, kStatusDeviceFault);
    } else {
        m_grid.setCell(kDevColStatus, channel, m_heldStatus[i]);
        m_heldStatus[i].clear();
    }
}

bool DeviceTable::deviceFault(int channel) const {
    return validChannel(channel) && m_fault[std::size_t(channel)];
}

}  // namespace kavro
