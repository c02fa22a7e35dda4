#include "playout/devicetable.h"

#include "common/gridfiles.h"

namespace kavro {

namespace {
constexpr int kMaxBindableDevice = 7;
}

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
    int index = static_cast<int>(list.indexOf(cell));
    if (index > kMaxBindableDevice)
        index = -1;
    if (index < 0) {
        // The two characters after the opening parenthesis; "(9)" or letters give no number.
        bool ok = false;
        int number = cell.mid(1, 2).toInt(&ok);
        if (!ok || cell.mid(1, 2).size() != 2)
            number = 100;
        index = number > kMaxBindableDevice ? -1 : number;
    }
    if (index >= list.size())
        index = -1;
    return index;
}

}  // namespace kavro
