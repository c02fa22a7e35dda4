/*
 * Keeps the editor's channel-to-device grid and the device name list on disk. ChannelDeviceTable
 * holds a GridTable of 5 columns and 9 rows: row 0 holds the captions and rows 1 to 8 the
 * channels. shape() rewrites the captions and channel numbers after construction and after every
 * load, whatever the INI held. The setters change single cells of one channel row, and save
 * replaces the whole DeviceID section. The device list is read and written as GBK text, one name
 * per line.
 */
#include "editor/channeldevices.h"

#include "common/atomicfile.h"
#include "common/gridfiles.h"
#include "common/inifile.h"
#include "common/textcodec.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

namespace {
const QString kSection = QStringLiteral("DeviceID");
}

// Shaping here means a table that was never loaded already shows the captions and channel numbers.
ChannelDeviceTable::ChannelDeviceTable() : m_grid(5, 9) {
    shape();
}

void ChannelDeviceTable::shape() {
    m_grid.setColCount(5);
    m_grid.setRowCount(9);
    m_grid.setRow(0, {QStringLiteral(" 播出频道"), QStringLiteral("使用播出设备名称"),
                      QStringLiteral("使用地点/功能描述"), QStringLiteral("禁用"),
                      QStringLiteral("转播参数")});
    // Each number is padded to width 5, so channel 3 becomes "    3".
    for (int n = 1; n <= 8; ++n)
        m_grid.setCell(kChanColNumber, n, QString::number(n).rightJustified(5, QLatin1Char(' ')));
}

void ChannelDeviceTable::load(const QString& iniPath) {
    // The grid is loaded into a temporary, so m_grid is left untouched if reading the INI throws.
    GridTable g(5, 9);
    LoadGridFromIni(IniFile::load(iniPath), kSection, g);
    m_grid = g;
    shape();
}

void ChannelDeviceTable::save(const QString& iniPath) const {
    UpdateIniFile(iniPath, [this](IniFile& ini) {
        // The old section is removed first, so keys left from a previous, different grid cannot
        // survive beside the new ones.
        ini.removeSection(kSection);
        SaveGridToIni(ini, kSection, m_grid);
        return true;
    });
}

void ChannelDeviceTable::setDevice(int channel, const QString& text) {
    m_grid.setCell(kChanColDevice, channel, text);
    // The state is filled only when it is empty, so a channel marked 禁用 stays disabled when its
    // device changes.
    if (m_grid.cell(kChanColState, channel).isEmpty())
        m_grid.setCell(kChanColState, channel, QStringLiteral("使用"));
}

void ChannelDeviceTable::setPlace(int channel, const QString& text) {
    m_grid.setCell(kChanColPlace, channel, text);
}

void ChannelDeviceTable::toggleUse(int channel) {
    const QString s = m_grid.cell(kChanColState, channel);
    m_grid.setCell(kChanColState, channel,
                   s.isEmpty() || s == QStringLiteral("使用") ? QStringLiteral("禁用")
                                                              : QStringLiteral("使用"));
}

// Example: a device at list position 3 gives 3, one at position 9 gives 0, and a device not in the
// list gives 1.
int AuditionDeviceIndex(const QStringList& deviceTexts, const QString& channelDevice) {
    const int i = deviceTexts.indexOf(channelDevice);
    if (i < 0)
        return 1;
    return i > 7 ? 0 : i;
}

QStringList LoadDeviceNames(const QString& path) {
    bool exists = false;
    // A missing file gives empty text and so an empty list; the exists flag is not consulted here.
    const QString text = fromGbk(readWholeFile(path, &exists));
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // The CR is stripped so CR LF and bare LF files read alike; blank lines are dropped rather
        // than becoming devices.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

void SaveDeviceNames(const QString& path, const QStringList& names) {
    // The parent folder is created first, so the first save into a fresh Data folder succeeds.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    for (const QString& n : names)
        bytes += toGbk(n) + "\r\n";
    writeFileAtomically(path, bytes);
}

}  // namespace kavro
