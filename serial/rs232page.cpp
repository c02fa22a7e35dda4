/*
 * Keeps the RS232 page's state: line settings shared with the device control, the .SWT files in
 * the station folder and the table being edited. Load must run first; it opens the port and
 * chooses the current file. Selecting, adding, deleting and saving each write the current name to
 * START/ComDevFn and pass the table on through applyTable.
 */
#include "serial/rs232page.h"

#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/textcodec.h"
#include "serial/devicecontrol.h"

#include <QDir>
#include <QFile>

namespace kavro {

namespace {

const QString kStart = QStringLiteral("START");
const QString kComDevFn = QStringLiteral("ComDevFn");

}  // namespace

Rs232Page::Rs232Page(DeviceControl& control, const QString& iniPath, const QString& stationDir)
    : m_control(control), m_iniPath(iniPath), m_stationDir(stationDir) {}

QString Rs232Page::filePath(const QString& name) const {
    return QDir(m_stationDir).filePath(name);
}

void Rs232Page::writeComDevFn(const QString& name) {
    WriteIniString(m_iniPath, kStart, kComDevFn, name);
}

void Rs232Page::Load() {
    const IniFile ini = IniFile::load(m_iniPath);
    m_control.setPage(CommPageSettings::load(ini));
    btnInitCOMMClick();
    // An empty or missing ComDevFn falls back to the built-in default file name.
    QString current = ini.value(kStart, kComDevFn).trimmed();
    if (current.isEmpty())
        current = kDefaultComDevFn;
    m_files.clear();
    const QStringList found = QDir(m_stationDir).entryList(QDir::Files, QDir::Name);
    for (const QString& f : found) {
        if (f.endsWith(QStringLiteral(".SWT"), Qt::CaseInsensitive))
            m_files << f;
    }
    // With no .SWT file in the folder the list holds just the current name, which need not exist
    // on disk; loading it then gives one empty device row.
    if (m_files.isEmpty())
        m_files << current;
    // A ComDevFn naming a file that was not found falls back to the first file in name order.
    if (!m_files.contains(current))
        current = m_files.first();
    m_current = current;
    m_table.load(filePath(m_current));
    applyTable();
}

QString Rs232Page::hintText() const {
    return m_control.hintText();
}

QString Rs232Page::statusText() const {
    return m_control.statusText();
}

const CommPageSettings& Rs232Page::settings() const {
    return m_control.page();
}

void Rs232Page::setSettings(const CommPageSettings& s) {
    m_control.setPage(s);
    UpdateIniFile(m_iniPath, [&s](IniFile& ini) {
        s.save(ini);
        return true;
    });
}

bool Rs232Page::btnInitCOMMClick() {
    const bool open = m_control.OpenPortWithSetting(QString());
    if (open)
        WriteIniString(m_iniPath, QStringLiteral("COMM"), QStringLiteral("COMM1"),
                       m_control.page().port);
    return open;
}

void Rs232Page::selectDeviceFile(const QString& name) {
    m_current = name;
    writeComDevFn(name);
    m_table.load(filePath(name));
    applyTable();
}

bool Rs232Page::btnAddNewComDevClick(const QString& edNewComDev, int rows) {
    const QString name = edNewComDev.trimmed() + QStringLiteral(".SWT");
    // The duplicate test ignores letter case, so entering abc is refused while ABC.swt is listed;
    // the extension is appended after trimming.
    if (edNewComDev.trimmed().isEmpty() || m_files.contains(name, Qt::CaseInsensitive))
        return false;
    SerialDeviceTable fresh;
    fresh.setDeviceCount(rows);
    // The file is written before any member changes, so a FileError from save leaves the page as
    // it was.
    fresh.save(filePath(name));
    m_table = fresh;
    m_files << name;
    m_current = name;
    writeComDevFn(name);
    applyTable();
    return true;
}

bool Rs232Page::mnDelComDevClick() {
    if (m_files.size() <= 1)
        return false;
    // A file that is listed but absent on disk is simply dropped from the list; a failed delete
    // throws before the list changes.
    if (QFile::exists(filePath(m_current)) && !QFile::remove(filePath(m_current)))
        throw FileError(filePath(m_current), QStringLiteral("cannot delete"));
    m_files.removeAll(m_current);
    selectDeviceFile(m_files.first());
    return true;
}

void Rs232Page::btSaveComFnClick() {
    m_table.save(filePath(m_current));
    writeComDevFn(m_current);
    applyTable();
}

void Rs232Page::applyTable() {
    m_control.setTable(m_table);
}

Rs232Page::CellClick Rs232Page::sgComClick(int col, int row) const {
    CellClick c;
    c.hex = m_table.cell(col, row);
    // Columns 0 and 2 both get the close hint, since btnSendClick sends the close command for
    // them.
    c.sendEnabled = col >= 0 && col <= 2;
    if (c.sendEnabled)
        c.sendHint = (col == kSwtColOpen ? QStringLiteral("开启:") : QStringLiteral("关闭:")) +
                     m_table.cell(kSwtColPurpose, row);
    c.memo = col == kSwtColSetting
                 ? QStringLiteral(
                       "示例 9600,N,8,1,COM1 "
                       "表示使用COM1通信，波特率9600，N无校验(O:奇校验，E:偶校验)，"
                       "数据位8，停止位1。 不填写，将使用缺省初始化参数！")
                 : QStringLiteral(
                       "控制参数和厂家的硬件密切相关，只要是通过串口控制的设备，"
                       "都可以使用该表格来实现。具体参数值，请与设备厂商联系获取！"
                       "谢谢。");
    return c;
}

bool Rs232Page::btnSendClick(int col, int row) {
    if (col < 0 || col > 2)
        return false;
    // m_sendHint changes only when the report callback runs, so sendHintText shows the previous
    // report until then.
    return m_control.SendDeviceCommand(row, col == kSwtColOpen,
                                       [this](const DeviceCommandReport& r) {
                                           m_sendHint = QStringLiteral("发送数据:") + r.text;
                                       });
}

QString Rs232Page::AscToHex(const QString& text) {
    // Each character is converted to its GBK bytes before hex encoding, so a Chinese character
    // gives two bytes and an ASCII one a single byte.
    return BytesToHex(toGbk(text));
}

}  // namespace kavro
