/*
 * Builds the device-port dialog. The constructor reads the device table named in the settings
 * file, shows a copy of it in a table view, and lists its ports in cbLine. presetPort then selects
 * a port and an action from an entry's cells. OK stores a DevicePortChoice that choice() returns,
 * and it stays empty on cancel. Clicking a table row selects the matching port.
 */
#include "editor/windows/tfrmselcomchl.h"

#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/stationpaths.h"
#include "editor/entryedits.h"
#include "editor/windows/editorgridmodel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

TFrmSelComChl::TFrmSelComChl(const QString& stationDir, const QString& kavroIni, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TFrmSelComChl"));
    setWindowTitle(QStringLiteral("音频信号来源选择"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择设备开闭参数"), this));
    auto* group = new QGroupBox(QStringLiteral(" 选择控制参数 "), this);
    auto* g = new QHBoxLayout(group);
    g->addWidget(new QLabel(QStringLiteral("控制端口："), group));
    cbLine = new QComboBox(group);
    cbLine->setObjectName(QStringLiteral("cbLine"));
    g->addWidget(cbLine, 1);
    cbONOFF = new QComboBox(group);
    cbONOFF->setObjectName(QStringLiteral("cbONOFF"));
    cbONOFF->addItems({QStringLiteral("开启"), QStringLiteral("关闭")});
    g->addWidget(cbONOFF);
    layout->addWidget(group);

    auto* tableGroup = new QGroupBox(QStringLiteral(" 外部设备控制参数表 "), this);
    auto* t = new QVBoxLayout(tableGroup);
    t->addWidget(new QLabel(
        QStringLiteral("外部设备的设定在播出系统的“系统参数设置|RS232设置”中确定！"), tableGroup));
    lbComDev = new QLabel(tableGroup);
    lbComDev->setObjectName(QStringLiteral("lbComDev"));
    t->addWidget(lbComDev);
    sgComDev = new QTableView(tableGroup);
    sgComDev->setObjectName(QStringLiteral("sgComDev"));
    sgComDev->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgComDev->verticalHeader()->hide();
    t->addWidget(sgComDev);
    layout->addWidget(tableGroup, 1);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确认&S"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消&C"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbLine, cbONOFF, lbComDev, sgComDev, ok, cancel})
        w->setAccessibleName(w->objectName());

    // A settings file that cannot be read, or a blank ComDevFn, falls back to kDefaultComDevFn.
    // The name is then resolved against stationDir.
    QString name;
    try {
        name = IniFile::load(kavroIni)
                   .value(QStringLiteral("START"), QStringLiteral("ComDevFn"))
                   .trimmed();
    } catch (const FileError&) {
        // An unreadable settings file names no table: the default one is shown.
    }
    if (name.isEmpty())
        name = kDefaultComDevFn;
    const QString path = ResolveStationPath(name, stationDir);
    QString caption = QStringLiteral("设备名称:") + QFileInfo(path).absoluteFilePath();
    // If the table fails to load, it is replaced by an empty table with one device. The load error
    // is appended to the caption, so lbComDev shows why the table is empty.
    try {
        m_table.load(path);
    } catch (const FileError& e) {
        m_table = SerialDeviceTable();
        m_table.setDeviceCount(1);
        caption += QStringLiteral(" (") + e.reason() + QLatin1Char(')');
    }
    lbComDev->setText(caption);
    // The model reads m_shown, a member copy of the grid, so its data lives exactly as long as the
    // dialog that owns the model.
    m_shown = m_table.grid();
    m_model = new EditorGridModel(&m_shown, this);
    sgComDev->setModel(m_model);
    // Combo index i stands for port i + 1, labelled with that table row's purpose. For d = 3 the
    // label is "端口03:" followed by the purpose cell of row 3.
    for (int d = 1; d <= DevicePortCount(m_table.deviceCount()); ++d)
        cbLine->addItem(QStringLiteral("端口%1:").arg(d, 2, 10, QLatin1Char('0')) +
                        m_table.cell(kSwtColPurpose, d));
    // No port starts selected, so OK does nothing until presetPort or the user picks one.
    cbLine->setCurrentIndex(-1);

    connect(sgComDev, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // The row index is used only when the combo has that many ports, because the table can
        // show more rows than there are ports.
        if (i.row() < cbLine->count())
            cbLine->setCurrentIndex(i.row());
    });
    connect(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TFrmSelComChl::portCount() const {
    return cbLine->count();
}

// An action text not in cbONOFF gives -1 from findText, which is clamped to 0, so an unknown
// action selects the first item.
void TFrmSelComChl::presetPort(const QString& portCell, const QString& action) {
    cbLine->setCurrentIndex(DevicePortPreset(portCell, cbLine->count()));
    cbONOFF->setCurrentIndex(std::max(0, cbONOFF->findText(action.trimmed())));
}

// With no port selected, OK is ignored and the dialog stays open. Index 0 is stored as port 1,
// with the purpose from table row 1.
void TFrmSelComChl::btnOkClick() {
    const int i = cbLine->currentIndex();
    if (i < 0)
        return;
    m_choice = DevicePortChoice{i + 1, cbONOFF->currentText(), m_table.cell(kSwtColPurpose, i + 1)};
    accept();
}

}  // namespace kavro
