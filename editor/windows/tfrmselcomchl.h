#pragma once
// "选择设备开闭参数": a serial device port (from the station's device table) and the action,
// for a "定时启动设备" entry (column 2) or an entry's after-play control (column 11). The answer
// goes back to the caller (ApplyDevicePort). Main thread only.

#include "serial/serialdevicetable.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QTableView;

namespace kavro {

class EditorGridModel;

struct DevicePortChoice {
    int port = 0;  // 1-based
    QString action;
    QString purpose;
};

class TFrmSelComChl : public QDialog {
    Q_OBJECT
public:
    // kavroIni names the table ([START] ComDevFn, relative to stationDir). A table that cannot
    // be read is shown in lbComDev and offers no port.
    TFrmSelComChl(const QString& stationDir, const QString& kavroIni, QWidget* parent = nullptr);

    // Presets from a column-2 cell and the row's "开/关", or from a column-11 cell "port,action".
    // A cell that is no port of the table leaves the port unselected.
    void presetPort(const QString& portCell, const QString& action);

    std::optional<DevicePortChoice> choice() const { return m_choice; }
    int portCount() const;

private:
    void btnOkClick();

    SerialDeviceTable m_table;
    GridTable m_shown;  // the table as the view shows it
    QLabel* lbComDev = nullptr;
    QComboBox* cbLine = nullptr;
    QComboBox* cbONOFF = nullptr;
    QTableView* sgComDev = nullptr;
    EditorGridModel* m_model = nullptr;
    std::optional<DevicePortChoice> m_choice;
};

}  // namespace kavro
