#pragma once
// The settings page "RS232设置" without its widgets: the [COMM] settings, the list of serial
// device files (*.SWT in the station folder) and the one being edited, the test button and the
// hint texts. A window binds its controls to this; every change of a setting is written to
// Kavro.INI at once.
//
// Main thread only. Disk errors throw FileError from the call that met them.

#include "serial/devicecommands.h"
#include "serial/serialdevicetable.h"

#include <QString>
#include <QStringList>

namespace kavro {

class DeviceControl;

class Rs232Page {
public:
    Rs232Page(DeviceControl& control, const QString& iniPath, const QString& stationDir);

    // Loads [COMM], opens the port with the page's values, lists the device files and loads
    // the current one (ComDevFn, else the first listed).
    void Load();

    const CommPageSettings& settings() const;
    // Stores a changed setting in Kavro.INI and in the device control.
    void setSettings(const CommPageSettings& s);
    // btnInitCOMM: opens the port with the page's values; stores the port under COMM1 when it
    // opened. Whether the port is open.
    bool btnInitCOMMClick();

    const QStringList& deviceFiles() const { return m_files; }
    QString currentFile() const { return m_current; }
    // cbComDevList: the file becomes the current one (ComDevFn) and is loaded.
    void selectDeviceFile(const QString& name);
    // btnAddNewComDev: "<name>.SWT" with `rows` empty devices, unless a file of that name is
    // listed already (false then, and nothing is created).
    bool btnAddNewComDevClick(const QString& edNewComDev, int rows);
    // mnDelComDev: deletes the current file when it is not the only one; the first remaining
    // one is loaded.
    bool mnDelComDevClick();
    // btSaveComFn: the table as edited goes to the current file.
    void btSaveComFnClick();

    SerialDeviceTable& table() { return m_table; }
    // The device table as edited is what the device control sends from.
    void applyTable();

    // Clicking a cell: edHEX gets the cell, btnSend is enabled for columns 0..2 with the hint
    // "开启:"/"关闭:" and the purpose, and the memo explains the column.
    struct CellClick {
        QString hex;
        bool sendEnabled = false;
        QString sendHint;
        QString memo;
    };
    CellClick sgComClick(int col, int row) const;
    // btnSend: sends the row's command (column 1 opens, 0 and 2 close). False for other columns.
    bool btnSendClick(int col, int row);
    // lbHint2 after btnSend: "发送数据:" and the report, once it is in.
    QString sendHintText() const { return m_sendHint; }
    // lbHint: "初始化=" with the port's setting as last opened, and the port's state.
    QString hintText() const;
    QString statusText() const;

    // btnASC2Hex: the text's bytes in the system code page (GBK), as hex.
    static QString AscToHex(const QString& text);

private:
    QString filePath(const QString& name) const;
    void writeComDevFn(const QString& name);

    DeviceControl& m_control;
    QString m_iniPath;
    QString m_stationDir;
    QStringList m_files;
    QString m_current;
    SerialDeviceTable m_table;
    QString m_sendHint;
};

}  // namespace kavro
