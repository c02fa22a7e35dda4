/*
 * Builds and runs the schedule editor's main window. The device table of channels and their output
 * devices is at the top, the selected channel's schedule grid in the middle, and a check report
 * and row clipboard at the bottom. The schedule document m_doc, the device table m_devices and the
 * clipboard grid m_clip hold the data. Three EditorGridModel instances show them without copying,
 * so each change to a grid must be followed by its model's refresh(), for the schedule mostly
 * through scheduleChanged. After construction the caller runs FormCreate, which restores the
 * window place, lists devices and loads channel 1, then FormShow, which runs the login and applies
 * the user's rights. All dialogs go through the prompt callbacks in the services; callbacks left
 * unset get Qt dialogs.
 */
#include "editor/windows/tfrmedit.h"

#include "adedit/windows/tfrmggjm.h"
#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/gridedit.h"
#include "common/inifile.h"
#include "common/scheduletypes.h"
#include "common/stationpaths.h"
#include "common/textcodec.h"
#include "common/windows/schedulegriddelegate.h"
#include "common/windows/tfrmreg.h"
#include "editor/editorplace.h"
#include "editor/editorrows.h"
#include "editor/panels/audition.h"
#include "editor/panels/auditionpanel.h"
#include "editor/panels/editorrightsview.h"
#include "editor/panels/gridcolorpanel.h"
#include "editor/panels/realscheduleview.h"
#include "editor/panels/tfrmauditor.h"
#include "editor/windows/editorgridmodel.h"
#include "editor/windows/schedulegridview.h"
#include "playout/devicetable.h"
#include "playout/kavrosettings.h"
#include "playout/playoutnotifier.h"
#include "playout/sharedblock.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kavro {

namespace {

const QString kTitle = QStringLiteral("Corvane 节目表编辑");
// INI section that keeps the window's start options between runs: plBottom, Server and
// spDefaultVol.
const QString kStartSection = QStringLiteral("Start");
// Fixed advice shown under the check report in the bottom panel.
const QString kReportNote = QStringLiteral(
    "★请编辑合格的节目表，保证节目正常播出。除了插播节目外，其他各种节目在播出表中的先后位置与"
    "播出有很大关系，务必正确安排！否则可能引起“乱播”！最好是严格按时间顺序排列各个节目，检查有无"
    "时间冲突。插播[转播插播、文件插播]节目，会引起正常节目的播出时间延迟，务必注意！插播播完后，"
    "会返回原来节目继续播出！如果各插播时间段有时间冲突，系统计算的数据仅供参考！实际的播出，由于"
    "人工干预，也会引起时间偏差！");

// Shared look of the device and clipboard tables: whole-row selection, no row numbers, and a row
// height of font height plus 6, the same as sgTab's rows.
QTableView* makeGrid(QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

// After trimming, only YES or TRUE in any case read as true, and empty text gives def. So ' yes '
// is true, '1' is false and '' is def.
bool readBool(const QString& text, bool def) {
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty())
        return def;
    return t == QLatin1String("YES") || t == QLatin1String("TRUE");
}

}  // namespace

TFrmEdit::TFrmEdit(EditorServices services, QWidget* parent)
    : QMainWindow(parent),
      m_services(std::move(services)),
      m_doc(m_services.stationDir),
      m_loudness(m_services.stationDir),
      m_clip(kScheduleColumns, 2) {
    name(this, QStringLiteral("FrmEdit"));
    setWindowTitle(kTitle);
    fillPromptDefaults();
    // Length measuring falls back to MeasureEntryLengthMs. DropFiles passes this function on for
    // each dropped file.
    if (!m_services.fileLength)
        m_services.fileLength = MeasureEntryLengthMs;
    // The clipboard's row 0 takes the schedule's header row, so the clipboard view shows the
    // schedule's captions.
    m_clip.setRow(0, m_doc.grid().row(0));
    buildWindow();
    // Must follow buildWindow, because it places widgets into gbColor and gbTest and styles sgTab,
    // all made there.
    buildColourAndAudition();
    buildLinks();
}

TFrmEdit::~TFrmEdit() {
    delete m_ggjm;
    // Its timer refers to m_clock and it to the block, both members that go before children.
    delete m_notifier;
    // The views and models read the grids, which are members and go before the children would.
    delete centralWidget();
    delete m_tabModel;
    delete m_deviceModel;
    delete m_clipModel;
}

// Fills each prompt the caller left unset with a Qt dialog parented to this window; prompts
// already given are kept unchanged.
void TFrmEdit::fillPromptDefaults() {
    EditorPrompts& p = m_services.prompts;
    if (!p.askUnsaved)
        p.askUnsaved = [this](const QString& path) {
            const auto b = QMessageBox::question(
                this, kTitle,
                QStringLiteral("节目表[%1]已经修改，还没有保存。保存修改吗？").arg(path),
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            // Only Save and Discard are named; any other answer counts as Cancel.
            return b == QMessageBox::Save      ? UnsavedChoice::Save
                   : b == QMessageBox::Discard ? UnsavedChoice::Discard
                                               : UnsavedChoice::Cancel;
        };
    if (!p.showMessage)
        p.showMessage = [this](const QString& text) {
            QMessageBox::information(this, kTitle, text);
        };
    if (!p.openFileName)
        p.openFileName = [this](const QString& title, const QString& folder,
                                const QString& filter) {
            return QFileDialog::getOpenFileName(this, title, folder, filter);
        };
    if (!p.saveFileName)
        p.saveFileName = [this](const QString& title, const QString& proposed,
                                const QString& filter) {
            return QFileDialog::getSaveFileName(this, title, proposed, filter);
        };
    if (!p.askYesNo)
        p.askYesNo = [this](const QString& question) {
            return QMessageBox::question(this, kTitle, question) == QMessageBox::Yes;
        };
    if (!p.openFileNames)
        p.openFileNames = [this](const QString& title, const QString& folder,
                                 const QString& filter) {
            return QFileDialog::getOpenFileNames(this, title, folder, filter);
        };
    if (!p.runLogin)
        p.runLogin = [](TFrmReg& login) { return login.exec() == QDialog::Accepted; };
    if (!p.startProgram)
        p.startProgram = [](const QString& program, const QStringList& args, QString* error) {
            // A missing or non-executable file and a failed start are told apart by the error
            // text. error must be non-null.
            if (!QFileInfo(program).isExecutable()) {
                *error = QStringLiteral("找不到程序 ") + program;
                return false;
            }
            if (!QProcess::startDetached(program, args)) {
                *error = QStringLiteral("无法启动 ") + program;
                return false;
            }
            return true;
        };
}

// Object and accessible name are set to the same text, so a widget can be found by either.
void TFrmEdit::name(QWidget* w, const QString& n) {
    w->setObjectName(n);
    w->setAccessibleName(n);
}

QPushButton* TFrmEdit::button(QWidget* parent, const QString& n, const QString& caption,
                              const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    name(b, n);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// ---- building -------------------------------------------------------------------------------

void TFrmEdit::buildWindow() {
    // Top panel, then a vertical splitter with the schedule over the bottom panel, stretched 4 to
    // 1.
    auto* central = new QWidget(this);
    name(central, QStringLiteral("plClient"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QWidget(central);
    name(top, QStringLiteral("plTop"));
    buildDevicePanel(top);
    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    auto* middle = new QWidget(splitter);
    buildSchedulePanel(middle);
    // Kept as a member because FormCreate, showReport, DropFiles and the toggle buttons show or
    // hide it.
    plBottom = new QWidget(splitter);
    name(plBottom, QStringLiteral("plBottom"));
    buildBottomPanel(plBottom);
    splitter->addWidget(middle);
    splitter->addWidget(plBottom);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(top);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    lbStatus = new QLabel(this);
    name(lbStatus, QStringLiteral("StatusBar1"));
    statusBar()->addWidget(lbStatus, 1);

    // One-second timer. It starts only in FormShow after a login, and closeEvent stops it.
    tm = new QTimer(this);
    tm->setObjectName(QStringLiteral("tm"));
    tm->setInterval(1000);
    connect(tm, &QTimer::timeout, this, &TFrmEdit::tmTimer);
}

void TFrmEdit::buildDevicePanel(QWidget* top) {
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    auto* gbDevice = new QGroupBox(QStringLiteral(" 播出频道及设备 "), top);
    name(gbDevice, QStringLiteral("gbDevice"));
    auto* dev = new QVBoxLayout(gbDevice);
    sgDeviceID = makeGrid(gbDevice);
    name(sgDeviceID, QStringLiteral("sgDeviceID"));
    sgDeviceID->setSelectionMode(QAbstractItemView::SingleSelection);
    sgDeviceID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Views m_devices' grid directly. Each change to m_devices below is followed by refresh().
    m_deviceModel = new EditorGridModel(&m_devices.grid(), this);
    // Cells holding the disabled-state text are red; an invalid QColor keeps the view's colour
    // elsewhere.
    m_deviceModel->textColor = [this](int col, int row) {
        return m_devices.grid().cell(col, row) == kStateDisabled ? QColor(Qt::red) : QColor();
    };
    sgDeviceID->setModel(m_deviceModel);
    sgDeviceID->horizontalHeader()->setStretchLastSection(true);
    // Room for nine rows of the table's row height plus 4 pixels: the header and channels 1 to 8,
    // the range SelectChannel accepts.
    sgDeviceID->setMinimumHeight(9 * (sgDeviceID->fontMetrics().height() + 6) + 4);
    connect(sgDeviceID, &QTableView::clicked, this, &TFrmEdit::sgDeviceIDClick);
    dev->addWidget(sgDeviceID);

    auto* devTools = new QHBoxLayout;
    cbDevID = new QComboBox(gbDevice);
    name(cbDevID, QStringLiteral("cbDevID"));
    cbDevID->setMinimumWidth(200);
    // activated fires only on a user's choice, not on setCurrentIndex, so SelectChannel can set
    // the combo without writing to the device table.
    connect(cbDevID, &QComboBox::activated, this, &TFrmEdit::cbDevIDChange);
    edFunction = new QLineEdit(gbDevice);
    name(edFunction, QStringLiteral("edFunction"));
    edFunction->setToolTip(QStringLiteral("使用地点/功能描述"));
    // textEdited ignores setText from SelectChannel, so showing a channel's place never stores it
    // again. Enter stores the whole text once more.
    connect(edFunction, &QLineEdit::textEdited, this, &TFrmEdit::edFunctionChange);
    connect(edFunction, &QLineEdit::returnPressed, this,
            [this] { edFunctionChange(edFunction->text()); });
    btnUse = button(gbDevice, QStringLiteral("btnUse"), QStringLiteral("禁用或使用"));
    btnSetZBPara = button(gbDevice, QStringLiteral("btnSetZBPara"), QStringLiteral("转播参数设置"));
    btnSaveID = button(gbDevice, QStringLiteral("btnSaveID"), QStringLiteral("保存配置"));
    btnSaveDev = button(gbDevice, QStringLiteral("btnSaveDev"), QStringLiteral("保存设备表"));
    btnLoadDevID =
        button(gbDevice, QStringLiteral("btnLoadDevID"), QStringLiteral("装入播出设备表"));
    connect(btnUse, &QPushButton::clicked, this, &TFrmEdit::btnUseClick);
    connect(btnSetZBPara, &QPushButton::clicked, this, &TFrmEdit::btnSetZBParaClick);
    connect(btnSaveID, &QPushButton::clicked, this, &TFrmEdit::btnSaveIDClick);
    connect(btnSaveDev, &QPushButton::clicked, this, &TFrmEdit::btnSaveDevClick);
    connect(btnLoadDevID, &QPushButton::clicked, this, &TFrmEdit::btnLoadDevIDClick);
    devTools->addWidget(cbDevID, 2);
    devTools->addWidget(edFunction, 2);
    for (QPushButton* b : {btnUse, btnSetZBPara, btnSaveID, btnSaveDev, btnLoadDevID})
        devTools->addWidget(b);
    dev->addLayout(devTools);
    row->addWidget(gbDevice, 3);

    // Right of the device table: the link to the playout, the defaults, the viewers, and the
    // audition player and colour panels (with the text panel taking the audition's place).
    auto* side = new QVBoxLayout;
    auto* link = new QHBoxLayout;
    edServer = new QLineEdit(top);
    name(edServer, QStringLiteral("edServer"));
    edServer->setToolTip(QStringLiteral("主播出机地址"));
    btnLink = button(top, QStringLiteral("btnLink"), QStringLiteral("连接主播出机"));
    btnLink->setToolTip(QStringLiteral("在局域网不同电脑上运行节目表编辑程序时使用"));
    btnUnLink = button(top, QStringLiteral("btnUnLink"), QStringLiteral("断开与播出机连接"),
                       QStringLiteral("断开与主播出机的连接"));
    btnUnLink->setEnabled(false);
    connect(btnLink, &QPushButton::clicked, this, &TFrmEdit::btnLinkClick);
    connect(btnUnLink, &QPushButton::clicked, this, &TFrmEdit::btnUnLinkClick);
    link->addWidget(edServer);
    link->addWidget(btnLink);
    link->addWidget(btnUnLink);
    side->addLayout(link);

    auto* vol = new QHBoxLayout;
    auto* lbVol = new QLabel(QStringLiteral("默认音量"), top);
    name(lbVol, QStringLiteral("lbDefaultVol"));
    spDefaultVol = new QSpinBox(top);
    name(spDefaultVol, QStringLiteral("spDefaultVol"));
    // Default volume given to new and dropped rows, 0 to 5000 in steps of 100. It starts at 5000
    // until FormCreate reads a saved value.
    spDefaultVol->setRange(0, 5000);
    spDefaultVol->setSingleStep(100);
    spDefaultVol->setValue(5000);
    vol->addWidget(lbVol);
    vol->addWidget(spDefaultVol);
    side->addLayout(vol);

    btnShowGGJMB = button(top, QStringLiteral("btnShowGGJMB"), QStringLiteral("查看频道广告表"));
    btnShowRealJMB =
        button(top, QStringLiteral("btnShowRealJMB"), QStringLiteral("检查带广告的实际播出节目表"));
    btnAuditor = button(top, QStringLiteral("btnAuditor"), QStringLiteral("节目表审核"));
    connect(btnShowGGJMB, &QPushButton::clicked, this, &TFrmEdit::btnShowGGJMBClick);
    connect(btnShowRealJMB, &QPushButton::clicked, this, &TFrmEdit::btnShowRealJMBClick);
    connect(btnAuditor, &QPushButton::clicked, this, &TFrmEdit::btnAuditorClick);
    side->addWidget(btnShowGGJMB);
    side->addWidget(btnShowRealJMB);
    side->addWidget(btnAuditor);

    gbTest = new QGroupBox(QStringLiteral(" 节目参数设置 "), top);
    name(gbTest, QStringLiteral("gbTest"));
    gbTest->setMinimumHeight(60);
    // plTxt and gbTest share one place: btnEditClick shows one and hides the other, and the close
    // button returns to gbTest.
    plTxt = new QWidget(top);
    name(plTxt, QStringLiteral("plTxt"));
    auto* txt = new QVBoxLayout(plTxt);
    txt->setContentsMargins(0, 0, 0, 0);
    lbFn = new QLabel(plTxt);
    name(lbFn, QStringLiteral("lbFn"));
    mmTxt = new QPlainTextEdit(plTxt);
    name(mmTxt, QStringLiteral("mmTxt"));
    auto* txtButtons = new QHBoxLayout;
    btnSaveTxt = button(plTxt, QStringLiteral("btnSaveTxt"), QStringLiteral("保存文本"));
    btnCloseTxt = button(plTxt, QStringLiteral("btnCloseTxt"), QStringLiteral("关闭面板"));
    connect(btnSaveTxt, &QPushButton::clicked, this, &TFrmEdit::btnSaveTxtClick);
    connect(btnCloseTxt, &QPushButton::clicked, this, [this] {
        plTxt->hide();
        gbTest->show();
    });
    txtButtons->addWidget(btnSaveTxt);
    txtButtons->addWidget(btnCloseTxt);
    txt->addWidget(lbFn);
    txt->addWidget(mmTxt, 1);
    txt->addLayout(txtButtons);
    plTxt->hide();
    btnEdit = button(top, QStringLiteral("btnEdit"), QStringLiteral("文本编辑"));
    // Enabled later by sgTabClick and applyRights, and only while the current row's file is a text
    // entry.
    btnEdit->setEnabled(false);
    connect(btnEdit, &QPushButton::clicked, this, &TFrmEdit::btnEditClick);
    side->addWidget(btnEdit);
    side->addWidget(gbTest, 1);
    side->addWidget(plTxt, 1);
    gbColor = new QGroupBox(QStringLiteral(" 颜色设置 "), top);
    name(gbColor, QStringLiteral("gbColor"));
    gbColor->setMinimumHeight(30);
    side->addWidget(gbColor);
    row->addLayout(side, 1);
}

void TFrmEdit::buildSchedulePanel(QWidget* middle) {
    auto* outer = new QVBoxLayout(middle);
    outer->setContentsMargins(0, 0, 0, 0);
    gbTab = new QGroupBox(QStringLiteral(" 当前频道节目表编辑 "), middle);
    name(gbTab, QStringLiteral("gbTab"));
    outer->addWidget(gbTab);
    auto* layout = new QVBoxLayout(gbTab);

    plTool = new QWidget(gbTab);
    name(plTool, QStringLiteral("plTool"));
    auto* tools = new QHBoxLayout(plTool);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    btnOpenThis = button(plTool, QStringLiteral("btnOpenThis"), QStringLiteral("打开节目"));
    btnAddRow = button(plTool, QStringLiteral("btnAddRow"), QStringLiteral("增加"));
    Insertrcd = button(plTool, QStringLiteral("Insertrcd"), QStringLiteral("插入"));
    btnCopyInsert = button(plTool, QStringLiteral("btnCopyInsert"), QStringLiteral("复制插入"));
    btnDelRow = button(plTool, QStringLiteral("btnDelRow"), QStringLiteral("删除"));
    btnCopy = button(plTool, QStringLiteral("btnCopy"), QStringLiteral("复制"),
                     QStringLiteral("复制选择行到节目表剪切板:按住Shift键，用↑↓键选择范围"));
    btnPast = button(plTool, QStringLiteral("btnPast"), QStringLiteral("粘贴"),
                     QStringLiteral("在当前行插入粘贴"));
    btnSaveTab = button(plTool, QStringLiteral("btnSaveTab"), QStringLiteral("保存"));
    btnSaveTabAs = button(plTool, QStringLiteral("btnSaveTabAs"), QStringLiteral("另存为"));
    btnShowError = button(plTool, QStringLiteral("btnShowError"), QStringLiteral("查看检查问题"));
    btnPrint = button(plTool, QStringLiteral("btnPrint"), QStringLiteral("打印"));
    btnGGEdit = button(plTool, QStringLiteral("btnGGEdit"), QStringLiteral("广告编排"),
                       QStringLiteral("管理员可启动广告编辑程序"));
    btnCancelCtrl = button(plTool, QStringLiteral("btnCancelCtrl"), QStringLiteral("取消控制"),
                           QStringLiteral("取消播后控制"));
    btnShowplMain = button(plTool, QStringLiteral("btnShowplMain"), QStringLiteral("[↓]"));
    btnUpLoadJM = button(plTool, QStringLiteral("btnUpLoadJM"), QStringLiteral("节目上传"));
    btnSHowTimePlan =
        button(plTool, QStringLiteral("btnSHowTimePlan"), QStringLiteral("查看播出图示"));
    btnPast->setEnabled(false);
    for (QPushButton* b : {btnOpenThis, btnAddRow, Insertrcd, btnCopyInsert, btnDelRow, btnCopy,
                           btnPast, btnSaveTab, btnSaveTabAs, btnShowError, btnPrint, btnGGEdit,
                           btnCancelCtrl, btnShowplMain, btnUpLoadJM, btnSHowTimePlan})
        tools->addWidget(b);
    tools->addStretch(1);
    connect(btnOpenThis, &QPushButton::clicked, this, &TFrmEdit::btnOpenThisClick);
    connect(btnAddRow, &QPushButton::clicked, this, &TFrmEdit::btnAddRowClick);
    connect(Insertrcd, &QPushButton::clicked, this, &TFrmEdit::InsertrcdClick);
    connect(btnCopyInsert, &QPushButton::clicked, this, &TFrmEdit::btnCopyInsertClick);
    connect(btnDelRow, &QPushButton::clicked, this, &TFrmEdit::btnDelRowClick);
    connect(btnCopy, &QPushButton::clicked, this, &TFrmEdit::btnCopyClick);
    connect(btnPast, &QPushButton::clicked, this, &TFrmEdit::btnPastClick);
    connect(btnSaveTab, &QPushButton::clicked, this, &TFrmEdit::btnSaveTabClick);
    connect(btnSaveTabAs, &QPushButton::clicked, this, &TFrmEdit::btnSaveTabAsClick);
    connect(btnShowError, &QPushButton::clicked, this, &TFrmEdit::btnShowErrorClick);
    connect(btnPrint, &QPushButton::clicked, this, &TFrmEdit::btnPrintClick);
    connect(btnGGEdit, &QPushButton::clicked, this, &TFrmEdit::btnGGEditClick);
    connect(btnCancelCtrl, &QPushButton::clicked, this, &TFrmEdit::btnCancelCtrlClick);
    connect(btnShowplMain, &QPushButton::clicked, this, &TFrmEdit::btnShowplMainClick);
    connect(btnUpLoadJM, &QPushButton::clicked, this, &TFrmEdit::btnUpLoadJMClick);
    connect(btnSHowTimePlan, &QPushButton::clicked, this, &TFrmEdit::btnSHowTimePlanClick);
    layout->addWidget(plTool);

    auto* files = new QHBoxLayout;
    edTabFile = new QLineEdit(gbTab);
    name(edTabFile, QStringLiteral("edTabFile"));
    edEditor = new QLineEdit(gbTab);
    name(edEditor, QStringLiteral("edEditor"));
    edAuditor = new QLineEdit(gbTab);
    name(edAuditor, QStringLiteral("edAuditor"));
    for (QLineEdit* e : {edTabFile, edEditor, edAuditor})
        e->setReadOnly(true);
    lbJMLength = new QLabel(gbTab);
    name(lbJMLength, QStringLiteral("lbJMLength"));
    files->addWidget(new QLabel(QStringLiteral("节目表文件"), gbTab));
    files->addWidget(edTabFile, 2);
    files->addWidget(new QLabel(QStringLiteral("编辑"), gbTab));
    files->addWidget(edEditor, 2);
    files->addWidget(new QLabel(QStringLiteral("审核"), gbTab));
    files->addWidget(edAuditor, 2);
    files->addWidget(lbJMLength, 1);
    layout->addLayout(files);

    auto* grid = new QHBoxLayout;
    sgTab = new ScheduleGridView(gbTab);
    name(sgTab, QStringLiteral("sgTab"));
    sgTab->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgTab->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Any key starts editing. Whether a cell takes the text is decided per cell by the model's
    // editable rule, and the text itself is checked by textProblem.
    sgTab->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                           QAbstractItemView::SelectedClicked);
    // The view's own scrollbar is off. sbV beside it steps by data row and moves the selection.
    sgTab->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgTab->verticalHeader()->setDefaultSectionSize(sgTab->fontMetrics().height() + 6);
    sgTab->verticalHeader()->setToolTip(ColumnHelpText(0));
    sgTab->horizontalHeader()->setHighlightSections(false);
    m_tabModel = new EditorGridModel(&m_doc.grid(), this);
    // CellTypingAllowed decides per column and grid row which cells take typing. Texts it refuses
    // are reported through refused and leave the cell as it was.
    m_tabModel->editable = [this](int col, int row) {
        return CellTypingAllowed(m_doc.grid(), col, row);
    };
    m_tabModel->textProblem = CellTextProblem;
    // Loudness is shown as an extra column after the schedule's own and is never stored in the
    // grid; its text is worked out per row on each read.
    m_tabModel->setShownColumn(LoudnessColumn::Caption(),
                               [this](int row) { return m_loudness.Text(m_doc.grid(), row); });
    // A stored edit marks the document dirty and refreshes the grid, title and time plan through
    // scheduleChanged.
    connect(m_tabModel, &EditorGridModel::edited, this, [this] { scheduleChanged(true); });
    connect(m_tabModel, &EditorGridModel::refused, this, [this](const QString& why) {
        setStatus(why);
        showMessage(why);
    });
    sgTab->setModel(m_tabModel);
    // The file column takes the spare width, which is why restorePlace leaves its stored width
    // unused.
    sgTab->horizontalHeader()->setSectionResizeMode(kColFile, QHeaderView::Stretch);
    sgTab->setMouseTracking(true);
    connect(sgTab, &QTableView::entered, this,
            [this](const QModelIndex& i) { setHelp(ColumnHelpText(i.column())); });
    // Each move of the current cell, by mouse or keys, runs sgTabClick.
    connect(sgTab->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { sgTabClick(); });
    connect(sgTab->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lbJMLength->setText(SelectedLengthText(m_doc.grid(), selectedRows())); });
    connect(sgTab, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { EditCell(i.column(), i.row() + 1); });
    connect(sgTab, &ScheduleGridView::filesDropped, this,
            [this](const QStringList& paths, int row) { DropFiles(paths, row); });
    connect(sgTab, &ScheduleGridView::rowMoved, this, [this](int from, int to) {
        // The view has already undone the header move, so the row is moved in the table and the
        // refresh then shows it in its new place.
        MoveScheduleRow(m_doc.grid(), from, to);
        scheduleChanged(true);
    });
    sbV = new QScrollBar(Qt::Vertical, gbTab);
    name(sbV, QStringLiteral("sbV"));
    // Only a move to a different data row selects it; values outside 1 to rowCount-1 are ignored.
    // sgTabClick sets sbV under a signal blocker, so selecting and scrolling do not call each
    // other in a loop.
    connect(sbV, &QScrollBar::valueChanged, this, [this](int v) {
        if (v != currentRow() && v >= 1 && v < m_doc.grid().rowCount())
            SelectRows({v});
    });
    grid->addWidget(sgTab, 1);
    grid->addWidget(sbV);
    layout->addLayout(grid, 1);

    lbHelp = new QLabel(QStringLiteral(" "), gbTab);
    name(lbHelp, QStringLiteral("lbHelp"));
    lbHelp->setWordWrap(true);
    layout->addWidget(lbHelp);

    pmTab = new QMenu(this);
    pmTab->setObjectName(QStringLiteral("pmTab"));
    auto item = [this](const QString& n, const QString& caption) {
        QAction* a = pmTab->addAction(caption);
        a->setObjectName(n);
        return a;
    };
    QAction* mnUpdate = item(QStringLiteral("mnUpdate"), QStringLiteral("更新节目"));
    mnUpdate->setToolTip(QStringLiteral("通知播出机更新当前节目单"));
    connect(mnUpdate, &QAction::triggered, this, &TFrmEdit::mnUpdateClick);
    QAction* mnUpdateAll = item(QStringLiteral("mnUpdateAll"), QStringLiteral("更新所有节目"));
    mnUpdateAll->setToolTip(QStringLiteral("通知播出机更新所有节目单"));
    connect(mnUpdateAll, &QAction::triggered, this, &TFrmEdit::mnUpdateAllClick);
    for (auto [n, caption] : {std::pair{"mnTemplate1", "产生<单开口>节目表模版"},
                              std::pair{"mnTemplate2", "产生<双开口>节目表模版"},
                              std::pair{"mnTemplate3", "产生<三开口>节目表模版"},
                              std::pair{"mnTemplate4", "产生<四开口>节目表模版"}}) {
        QAction* a = item(QString::fromUtf8(n), QString::fromUtf8(caption));
        // The name's last character is the number of openings, so mnTemplate3 calls
        // GenerateTemplate(3).
        const int openings = QString::fromUtf8(n).right(1).toInt();
        if (QString::fromUtf8(n).startsWith(QLatin1String("mnTemplate")))
            connect(a, &QAction::triggered, this, [this, openings] { GenerateTemplate(openings); });
        else
            connect(a, &QAction::triggered, this, [this, a] { notAvailable(a->text()); });
    }
    pmTab->addSeparator();
    connect(item(QStringLiteral("mnClearInvalid"), QStringLiteral("清除无效节目[文件不存在]")),
            &QAction::triggered, this, &TFrmEdit::mnClearInvalidClick);
    connect(item(QStringLiteral("mnShowClip"), QStringLiteral("查看剪切板[节目复制记录]")),
            &QAction::triggered, this, [this] { gbClip->setVisible(gbClip->isHidden()); });
    sgTab->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is in viewport coordinates, so it is mapped from the viewport, not from
    // the view.
    connect(sgTab, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmTab->popup(sgTab->viewport()->mapToGlobal(p)); });
}

void TFrmEdit::buildBottomPanel(QWidget* bottom) {
    auto* layout = new QHBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    plError = new QWidget(bottom);
    name(plError, QStringLiteral("plError"));
    auto* err = new QVBoxLayout(plError);
    err->setContentsMargins(0, 0, 0, 0);
    mmerror = new QPlainTextEdit(plError);
    name(mmerror, QStringLiteral("mmerror"));
    mmerror->setReadOnly(true);
    // The introduction stays until a check or a drop report replaces it.
    mmerror->setPlainText(CheckReportIntroduction());
    auto* note = new QLabel(kReportNote, plError);
    name(note, QStringLiteral("lbNote"));
    note->setWordWrap(true);
    TransparentButton1 =
        button(plError, QStringLiteral("TransparentButton1"), QStringLiteral("关闭面板"));
    connect(TransparentButton1, &QPushButton::clicked, this, [this] { plError->hide(); });
    err->addWidget(mmerror, 1);
    err->addWidget(note);
    err->addWidget(TransparentButton1, 0, Qt::AlignRight);
    layout->addWidget(plError, 2);

    gbClip = new QGroupBox(QStringLiteral(" 节目表剪切板 "), bottom);
    name(gbClip, QStringLiteral("gbClip"));
    gbClip->setToolTip(QStringLiteral("双击关闭"));
    auto* clip = new QVBoxLayout(gbClip);
    sg = makeGrid(gbClip);
    name(sg, QStringLiteral("sg"));
    sg->setToolTip(QStringLiteral("双击关闭"));
    sg->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_clipModel = new EditorGridModel(&m_clip, this);
    sg->setModel(m_clipModel);
    connect(sg, &QTableView::doubleClicked, this, [this] { gbClip->hide(); });
    // WidgetShortcut limits Delete to the clipboard table, so Delete in the schedule grid is not
    // taken by it.
    auto* del = new QShortcut(QKeySequence::Delete, sg, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &TFrmEdit::sgKeyDelete);
    clip->addWidget(sg);
    layout->addWidget(gbClip, 1);
}

// ---- start-up and closing -------------------------------------------------------------------

QString TFrmEdit::kavroIni() const {
    return StationFile(m_services.stationDir, QStringLiteral("Kavro.INI"));
}

// First of the two start calls. False means too few devices, and RunEditorWindow then ends with
// status 4.
bool TFrmEdit::FormCreate() {
    QDir station(m_services.stationDir);
    // A Data folder that cannot be made is only reported; start-up goes on.
    if (!station.exists(QStringLiteral("Data")) && !station.mkpath(QStringLiteral("Data")))
        setStatus(QStringLiteral("无法建立 Data 文件夹: ") + station.filePath("Data"));
    restorePlace();

    IniFile ini;
    try {
        // An unreadable INI leaves ini empty, so each option read below takes its default.
        ini = IniFile::load(kavroIni());
    } catch (const FileError& e) {
        setStatus(e.message());
    }
    // A missing plBottom key shows the bottom panel. The toggle button's arrow follows the panel's
    // state.
    plBottom->setVisible(readBool(ini.value(kStartSection, QStringLiteral("plBottom")), true));
    btnShowplMain->setText(!plBottom->isHidden() ? QStringLiteral("[↓]") : QStringLiteral("[↑]"));

    loadDeviceList();
    if (cbDevID->count() < 2) {
        showMessage(QStringLiteral("没有检查到播出设备！"));
        return false;
    }
    btnLoadDevID->setEnabled(
        QFileInfo::exists(station.filePath(QStringLiteral("Data/DevName.TAB"))));

    // The channel-to-device table comes from the same INI. A read error is only shown in the
    // status bar.
    try {
        m_devices.load(kavroIni());
    } catch (const FileError& e) {
        setStatus(e.message());
    }
    m_deviceModel->refresh();

    edServer->setText(ini.value(kStartSection, QStringLiteral("Server")));
    bool ok = false;
    const int vol = ini.value(kStartSection, QStringLiteral("spDefaultVol")).trimmed().toInt(&ok);
    // A saved value that is not a number leaves the spin box at 5000.
    if (ok)
        spDefaultVol->setValue(vol);
    // Connected only after the saved value is set, so restoring it does not write it back to the
    // INI.
    connect(spDefaultVol, &QSpinBox::valueChanged, this, &TFrmEdit::spDefaultVolChange);

    // The document is marked clean before the first load, so SelectChannel's confirmLeave starts
    // from an unmodified document.
    m_doc.setDirty(false);
    SelectChannel(1);
    return true;
}

bool TFrmEdit::FormShow() {
    if (!m_services.session) {
        // Without a login session every rights check below passes: applyRights is not called, and
        // checks of the form !m_services.session || right let the action through.
        m_loggedIn = true;
    } else {
        TFrmReg login(*m_services.session, {UserTablePath(m_services.stationDir), kavroIni()},
                      LoginVariant::Standard, this);
        // A refused login returns false, and RunEditorWindow then ends with status 0 without the
        // event loop.
        m_loggedIn = m_services.prompts.runLogin(login);
        if (!m_loggedIn)
            return false;
        setStatus(QStringLiteral("当前用户: ") + m_services.session->CurrentUser +
                  QLatin1Char(' ') + m_services.session->CurrentRole);
        applyRights();
    }
    tm->start();
    return true;
}

void TFrmEdit::loadDeviceList() {
    QStringList names;
    for (int i = 0; i < m_services.devices.Count(); ++i)
        names << m_services.devices.Name(i);
    // m_deviceTexts and the combo hold the same list. SelectChannel looks the channel's device up
    // in it, and AuditionDeviceIndex maps it to the audition player's index.
    m_deviceTexts = DeviceListTexts(names);
    cbDevID->clear();
    cbDevID->addItems(m_deviceTexts);
}

void TFrmEdit::restorePlace() {
    QString error;
    const EditorPlace place = ReadEditorPlace(m_services.settingsPath, kScheduleColumns, &error);
    if (!error.isEmpty())
        setStatus(error);
    // With no saved window rectangle the window is 1280×800. A saved one is pulled into the
    // primary screen's free area, or into 1600×900 when there is no screen.
    if (!place.window.isNull()) {
        QRect area(0, 0, 1600, 900);
        if (const QScreen* s = QGuiApplication::primaryScreen())
            area = s->availableGeometry();
        const QRect r = ClampIntoWorkArea(place.window, area);
        move(r.topLeft());
        resize(r.size());
    } else {
        resize(1280, 800);
    }
    // Saved widths are used for as many columns as were stored, and the stretched file column is
    // skipped.
    for (int c = 0; c < place.columns.size(); ++c)
        if (c != kColFile)
            sgTab->setColumnWidth(c, place.columns[c]);
}

void TFrmEdit::savePlace() {
    EditorPlace place;
    place.window = QRect(pos(), size());
    // All kScheduleColumns widths are written, the file column included, which restorePlace skips
    // on reading.
    for (int c = 0; c < kScheduleColumns; ++c)
        place.columns << sgTab->columnWidth(c);
    try {
        WriteEditorPlace(m_services.settingsPath, place);
    } catch (const FileError& e) {
        setStatus(e.message());
    }
}

void TFrmEdit::closeEvent(QCloseEvent* event) {
    // Cancel in the unsaved-changes question keeps the window open, and nothing below runs.
    if (!confirmLeave()) {
        event->ignore();
        return;
    }
    tm->stop();
    savePlace();
    if (m_ggjm)
        m_ggjm->close();
    closeLinks();
    event->accept();
}

// ---- messages -------------------------------------------------------------------------------

void TFrmEdit::setStatus(const QString& text) {
    lbStatus->setText(text);
}

QString TFrmEdit::statusText() const {
    return lbStatus->text();
}

QString TFrmEdit::reportText() const {
    return mmerror->toPlainText();
}

void TFrmEdit::setHelp(const QString& text) {
    // Each help text starts with a space, as lbHelp's starting text does.
    lbHelp->setText(QLatin1Char(' ') + text);
}

void TFrmEdit::showMessage(const QString& text) {
    // Every message box of the window goes through this prompt, so a caller's showMessage replaces
    // them all.
    m_services.prompts.showMessage(text);
}

void TFrmEdit::notAvailable(const QString& what) {
    setStatus(what + QStringLiteral(": ") + kNotAvailableYet);
}

QString TFrmEdit::user() const {
    // Empty without a session. save and saveAs take this name together with the current time.
    return m_services.session ? m_services.session->CurrentUser : QString();
}

// ---- the schedule ---------------------------------------------------------------------------

void TFrmEdit::scheduleChanged(bool edit) {
    // edit=false is for loads and saves: the view, title and time plan are refreshed without
    // marking the document dirty.
    if (edit)
        m_doc.setDirty(true);
    m_tabModel->refresh();
    GridTable& g = m_doc.grid();
    // sbV covers data rows only: rowCount 11 (header plus 10 rows) gives 1 to 10, and an empty
    // grid still gets 1 to 1.
    sbV->setRange(1, std::max(1, g.rowCount() - 1));
    // The grid's remembered row is kept in range after deletes. Current row 9 with rowCount 6
    // becomes 5, and an empty grid gives 1.
    const int row = std::clamp(g.currentRow(), 1, std::max(1, g.rowCount() - 1));
    SelectRows({row});
    // The title shows the file name, with a trailing star while the document is dirty.
    setWindowTitle(kTitle + QStringLiteral(" - ") + QFileInfo(m_doc.path()).fileName() +
                   (m_doc.dirty() ? QStringLiteral(" *") : QString()));
    redrawTimePlan();
}

void TFrmEdit::showScheduleFile() {
    edTabFile->setText(QFileInfo(m_doc.path()).fileName());
    edEditor->setText(m_doc.editorText());
    edAuditor->setText(m_doc.auditorText());
    scheduleChanged(false);
}

int TFrmEdit::currentRow() const {
    const QModelIndex i = sgTab->currentIndex();
    // With no current cell, row 1 is returned, even when the grid has no data rows.
    return i.isValid() ? i.row() + 1 : 1;
}

QList<int> TFrmEdit::selectedRows() const {
    // Each selected row counts once, however many of its cells are selected. With nothing selected
    // the current row stands in. The result is ascending: cells in view rows 4, 2, 4 give {3, 5}.
    QList<int> rows;
    for (const QModelIndex& i : sgTab->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row() + 1))
            rows << i.row() + 1;
    if (rows.isEmpty())
        rows << currentRow();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFrmEdit::SelectRows(const QList<int>& rows) {
    // Takes grid rows. The first becomes the current cell, in the current column, and is scrolled
    // to.
    if (rows.isEmpty() || m_tabModel->rowCount() == 0)
        return;
    QItemSelectionModel* sel = sgTab->selectionModel();
    const int col = std::max(0, sgTab->currentIndex().column());
    const QModelIndex first = m_tabModel->index(rows.first() - 1, col);
    // ClearAndSelect drops the old selection; the loop then adds each listed row.
    sel->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (int r : rows)
        sel->select(m_tabModel->index(r - 1, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The grid's own current row is set too, since scheduleChanged reads it back after the next
    // change.
    m_doc.grid().setCurrentRow(rows.first());
    sgTab->scrollTo(first);
}

void TFrmEdit::sgTabClick() {
    const QModelIndex i = sgTab->currentIndex();
    if (!i.isValid())
        return;
    const int row = i.row() + 1;
    // The grid remembers the row, so scheduleChanged can keep the selection there after a refresh.
    m_doc.grid().setCurrentRow(row);
    {
        // Blocked so the sbV handler does not select the row again while the selection is moving.
        const QSignalBlocker block(sbV);
        sbV->setValue(row);
    }
    setHelp(ColumnHelpText(i.column()));
    lbJMLength->setText(SelectedLengthText(m_doc.grid(), selectedRows()));
    const QString file = m_doc.grid().cell(kColFile, row).trimmed();
    const bool text = IsTextEntryFile(file);
    // Without a session any text entry may be edited; with one, the textEditing right decides too.
    btnEdit->setEnabled(text && (!m_services.session || m_rights.textEditing));
    // Only entries whose type contains 文件 are handed to the audition panel; other rows leave its
    // file as it was.
    if (m_doc.grid().cell(kColType, row).contains(QStringLiteral("文件")))
        m_auditionPanel->setFileName(file);
    if (text) {
        lbFn->setText(file);
        const QString path = ResolveStationPath(file, m_services.stationDir);
        try {
            bool exists = false;
            const QByteArray bytes = readWholeFile(path, &exists);
            // A missing file shows an empty text panel. An existing one is read as GBK.
            mmTxt->setPlainText(exists ? fromGbk(bytes) : QString());
        } catch (const FileError& e) {
            // A read error leaves the text panel as it was and shows only in the status bar.
            setStatus(e.message());
        }
    }
}

bool TFrmEdit::confirmLeave() {
    // The document decides whether to ask, through askUnsaved, and calls saveCurrent when Save is
    // chosen. False means the user stays.
    return m_doc.confirmLeave([this] { return m_services.prompts.askUnsaved(m_doc.path()); },
                              [this] { return saveCurrent(); });
}

bool TFrmEdit::SelectChannel(int channel) {
    // Channels 1 to 8 only.
    if (channel < 1 || channel > 8)
        return false;
    // The unsaved question is skipped only when the same channel is picked and no file is loaded.
    // A cancel reselects the old channel's row in the device table.
    if (channel != m_doc.channel() || !m_doc.path().isEmpty()) {
        if (!confirmLeave()) {
            selectChannelRow(m_doc.channel());
            return false;
        }
    }
    const QString device = m_devices.device(channel);
    // The channel's device position in the device texts. It is shown in the group title and
    // becomes the audition player's device.
    const int audition = AuditionDeviceIndex(m_deviceTexts, device);
    gbTest->setTitle(QStringLiteral(" 节目参数设置==>频道：%1 当前设备:%2 ID=%3")
                         .arg(channel)
                         .arg(device)
                         .arg(audition));
    {
        const QSignalBlocker block(cbDevID);
        // Blocked to keep the device table from being written. A device missing from the list
        // gives index -1, which empties the combo's text.
        cbDevID->setCurrentIndex(m_deviceTexts.indexOf(device));
    }
    edFunction->setText(m_devices.place(channel));

    QString error;
    const QString path = StandardSchedulePath(m_services.stationDir, channel);
    // Any pending template is dropped, so its time-signal texts are never written with a later
    // save of this file.
    m_template.clear();
    if (!m_doc.load(path, &error)) {
        showMessage(QStringLiteral("节目表无法读取，没有装入: ") + error);
        setStatus(QStringLiteral("节目表无法读取: ") + error);
        // setChannel has not run yet, so m_doc.channel() still names the previous channel, and its
        // row is selected again.
        selectChannelRow(m_doc.channel());
        return false;
    }
    m_doc.setChannel(channel);
    gbTab->setTitle(QStringLiteral(" 节目表文件编辑：频道%1 [%2] 播出设备：%3 ")
                        .arg(channel)
                        .arg(m_devices.place(channel), device));
    selectChannelRow(channel);
    showScheduleFile();
    SelectRows({1});
    m_audition->setDeviceIndex(audition);
    // Rights depend on the channel, so they are worked out again after each load.
    applyRights();
    return true;
}

void TFrmEdit::selectChannelRow(int channel) {
    sgDeviceID->selectRow(channel - 1);
}

void TFrmEdit::sgDeviceIDClick(const QModelIndex& index) {
    if (index.isValid())
        SelectChannel(index.row() + 1);
}

bool TFrmEdit::OpenSchedule(const QString& path) {
    // Only files with this channel's extension are accepted; the channel itself never changes
    // here.
    if (!OpenExtensionAccepted(path, m_doc.channel())) {
        showMessage(QStringLiteral("请打开本频道播出节目表!"));
        return false;
    }
    if (!confirmLeave())
        return false;
    QString error;
    m_template.clear();
    if (!m_doc.load(path, &error)) {
        showMessage(QStringLiteral("节目表无法读取，没有装入: ") + error);
        setStatus(QStringLiteral("节目表无法读取: ") + error);
        return false;
    }
    showScheduleFile();
    SelectRows({1});
    applyRights();
    return true;
}

void TFrmEdit::btnOpenThisClick() {
    // mid(1) drops the extension's first character, the dot, since the filter pattern adds its
    // own.
    const QString ext = ChannelExtension(m_doc.channel()).mid(1);
    const QString path = m_services.prompts.openFileName(
        QStringLiteral("打开节目"), QDir(m_services.stationDir).filePath(QStringLiteral("Data")),
        QStringLiteral("音频节目表 (*.%1)").arg(ext));
    if (!path.isEmpty())
        OpenSchedule(path);
}

void TFrmEdit::showReport(const ScheduleCheckResult& check, const QString& firstLine) {
    QStringList lines = check.report;
    if (!firstLine.isEmpty())
        lines.prepend(firstLine);
    mmerror->setPlainText(lines.join(QLatin1Char('\n')));
    // The report panel opens on a failed check, when the check asks to be shown, or when a first
    // line is given. Otherwise only the text is replaced.
    if (!check.ok || check.showReport || !firstLine.isEmpty()) {
        plBottom->show();
        plError->show();
    }
}

bool TFrmEdit::saveCurrent() {
    // The check wants every file of the schedule present, so a template's time-signal texts go
    // to disk with its save, just before it.
    if (m_template.appliesTo(m_doc.path()) && !writeTemplateTexts())
        return false;
    // The user's name and the current time go with the save. The report is refreshed whatever the
    // outcome.
    const SaveOutcome out = m_doc.save(user(), QDateTime::currentDateTime());
    showReport(out.check);
    // Refreshes the title without marking dirty, so a successful save drops the star.
    scheduleChanged(false);
    switch (out.kind) {
        case SaveOutcome::Kind::Saved:
            edEditor->setText(m_doc.editorText());
            // The auditor field is cleared after a plain save; SaveScheduleAs shows the document's
            // auditor text instead.
            edAuditor->clear();
            setHelp(QStringLiteral("保存文件成功 ") + m_doc.path());
            setStatus(QStringLiteral("保存文件成功 ") + m_doc.path());
            return true;
        case SaveOutcome::Kind::Refused:
            setStatus(QStringLiteral("节目表有严重问题，请更正。节目表[%1]没有被保存！")
                          .arg(edTabFile->text()));
            return false;
        case SaveOutcome::Kind::WriteFailed:
            setHelp(QStringLiteral("保存文件失败 ") + out.error);
            setStatus(QStringLiteral("保存文件失败 ") + out.error);
            showMessage(QStringLiteral("保存文件失败: ") + out.error);
            return false;
    }
    return false;
}

bool TFrmEdit::GenerateTemplate(int openings) {
    // 1 to 4 openings only. A cancelled unsaved question makes nothing.
    if (openings < 1 || openings > 4 || !confirmLeave())
        return false;
    const ScheduleTemplate tpl = kavro::GenerateTemplate(
        openings, m_services.stationDir, m_doc.channel(), QString(), spDefaultVol->value());
    m_template.set(tpl);
    // The document becomes unsaved at the template's path. Its time-signal texts wait in
    // m_template until the first save there.
    m_doc.startUnsaved(tpl.path, tpl.grid);
    if (!tpl.texts.isEmpty())
        mmTxt->setPlainText(tpl.texts.last().text);
    showScheduleFile();
    setStatus(QStringLiteral("节目模版已产生，保存后写入报时文件 ") + tpl.path);
    return true;
}

bool TFrmEdit::writeTemplateTexts() {
    QString error;
    // The time-signal folder must exist first; without it the template is not saved.
    if (!EnsureTimeSignalFolder(m_services.stationDir, &error)) {
        setStatus(error);
        showMessage(error + QStringLiteral("，节目模版没有被保存！"));
        return false;
    }
    // The callback gets the count of texts on disk whose content differs, and they are replaced
    // only after a yes.
    const TimeSignalWriteResult w = WriteTimeSignalTexts(m_template.texts(), [this](int differing) {
        return m_services.prompts.askYesNo(
            QStringLiteral("报时文件中已有%1个内容不同的报时文本。用模版的报时文本替换它们吗？")
                .arg(differing));
    });
    if (!w.ok()) {
        showMessage(QStringLiteral("报时文件写入失败，节目模版没有被保存:\n") +
                    w.errors.join(QLatin1Char('\n')));
        return false;
    }
    // Cleared only when all texts were written, so a failed write leaves them pending for the next
    // save.
    m_template.clear();
    setHelp(QStringLiteral("报时文件写入%1个，保留%2个").arg(w.written).arg(w.kept));
    return true;
}

void TFrmEdit::btnSaveTabClick() {
    saveCurrent();
}

bool TFrmEdit::SaveScheduleAs(const QString& chosen) {
    // Empty when the chosen name belongs to another channel, since schedules cannot be saved
    // across channels.
    const QString target = SaveAsTarget(chosen, m_doc.channel());
    if (target.isEmpty()) {
        showMessage(QStringLiteral("只能保存为本频道的其它节目！不能跨频道保存！"));
        return false;
    }
    // Texts are written only when the template's path is the document's current one, before it is
    // saved under the new name.
    if (m_template.appliesTo(m_doc.path()) && !writeTemplateTexts())
        return false;
    const SaveOutcome out = m_doc.saveAs(target, user(), QDateTime::currentDateTime());
    scheduleChanged(false);
    switch (out.kind) {
        case SaveOutcome::Kind::Saved:
            showReport(out.check);
            edEditor->setText(m_doc.editorText());
            edAuditor->setText(m_doc.auditorText());
            setHelp(QStringLiteral("保存文件成功 ") + target);
            setStatus(QStringLiteral("保存文件成功 ") + target);
            return true;
        case SaveOutcome::Kind::Refused:
            // A refusal puts its reason as the report's first line, which also opens the report
            // panel.
            showReport(out.check, QStringLiteral("节目表有严重问题，请更正。节目表[%1]没有被保存！")
                                      .arg(edTabFile->text()));
            return false;
        case SaveOutcome::Kind::WriteFailed:
            showReport(out.check);
            setStatus(QStringLiteral("保存文件失败 ") + out.error);
            showMessage(QStringLiteral("保存文件失败: ") + out.error);
            return false;
    }
    return false;
}

void TFrmEdit::btnSaveTabAsClick() {
    const QString ext = ChannelExtension(m_doc.channel()).mid(1);
    // The dialog proposes a name from the station folder, the channel and today's date.
    const QString chosen = m_services.prompts.saveFileName(
        QStringLiteral("必须保存到播出机的Data目录下，系统才能自动装载节目表！"),
        ProposedSaveAsPath(m_services.stationDir, m_doc.channel(), QDate::currentDate()),
        QStringLiteral("节目表[*.%1] (*.%1)").arg(ext));
    if (!chosen.isEmpty())
        SaveScheduleAs(chosen);
}

void TFrmEdit::btnAddRowClick() {
    // The new row gets the current default volume.
    AppendScheduleRow(m_doc.grid(), spDefaultVol->value());
    scheduleChanged(true);
}

void TFrmEdit::InsertrcdClick() {
    // Returns how many rows went in; only a positive count marks the document dirty.
    if (InsertScheduleRow(m_doc.grid(), currentRow(), spDefaultVol->value()) > 0)
        scheduleChanged(true);
}

void TFrmEdit::btnCopyInsertClick() {
    if (CopyInsertScheduleRow(m_doc.grid(), currentRow()) > 0)
        scheduleChanged(true);
}

void TFrmEdit::btnDelRowClick() {
    DeleteScheduleRows(m_doc.grid(), selectedRows());
    scheduleChanged(true);
}

void TFrmEdit::btnCopyClick() {
    // Afterwards applyRights enables Paste once the clipboard holds rows, and the clipboard panel
    // opens.
    CopyRowsToClipboard(m_doc.grid(), selectedRows(), m_clip);
    m_clipModel->refresh();
    applyRights();
    gbClip->show();
}

void TFrmEdit::btnPastClick() {
    // Pastes the clipboard rows at the current row; the clipboard keeps them for further pastes.
    if (PasteClipboardRows(m_clip, m_doc.grid(), currentRow()) > 0)
        scheduleChanged(true);
}

void TFrmEdit::sgKeyDelete() {
    QList<int> rows;
    // Selected clipboard rows as grid rows from 1, the same numbering DeleteScheduleRows gets from
    // the schedule.
    for (const QModelIndex& i : sg->selectionModel()->selectedRows())
        rows << i.row() + 1;
    if (rows.isEmpty())
        return;
    DeleteScheduleRows(m_clip, rows);
    m_clipModel->refresh();
    // Paste is checked again, since the clipboard may now be empty.
    applyRights();
}

void TFrmEdit::btnCancelCtrlClick() {
    CancelAfterPlay(m_doc.grid(), selectedRows());
    scheduleChanged(true);
}

void TFrmEdit::mnClearInvalidClick() {
    // StationFileExists gives the per-entry test, with each file resolved against the station
    // folder.
    if (RemoveMissingFileEntries(m_doc.grid(), StationFileExists(m_services.stationDir)) > 0)
        scheduleChanged(true);
}

DropResult TFrmEdit::DropFiles(const QStringList& paths, int row) {
    const DropResult r =
        InsertDroppedFiles(m_doc.grid(), row, ExpandDroppedPaths(paths), m_services.stationDir,
                           spDefaultVol->value(), m_services.fileLength);
    if (r.inserted > 0)
        scheduleChanged(true);
    // Files that could not be added replace the report text, open the report panel and are counted
    // in the status bar.
    if (!r.skipped.isEmpty()) {
        mmerror->setPlainText(QStringLiteral("下列文件没有加入节目表：\n") +
                              r.skipped.join(QLatin1Char('\n')));
        plBottom->show();
        plError->show();
        setStatus(QStringLiteral("%1 个文件没有加入节目表（见检查问题）").arg(r.skipped.size()));
    }
    return r;
}

void TFrmEdit::btnShowErrorClick() {
    // Shows the bottom panel and the report when either is hidden. Otherwise it hides the report
    // and leaves the bottom panel shown.
    const bool show = plBottom->isHidden() || plError->isHidden();
    if (show)
        plBottom->show();
    plError->setVisible(show);
}

void TFrmEdit::btnShowplMainClick() {
    const bool show = plBottom->isHidden();
    plBottom->setVisible(show);
    btnShowplMain->setText(show ? QStringLiteral("[↓]") : QStringLiteral("[↑]"));
    try {
        // Saved as YES or NO under Start/plBottom, which FormCreate reads at the next start.
        WriteIniString(kavroIni(), kStartSection, QStringLiteral("plBottom"),
                       show ? QStringLiteral("YES") : QStringLiteral("NO"));
    } catch (const FileError& e) {
        setStatus(e.message());
    }
}

void TFrmEdit::spDefaultVolChange(int value) {
    try {
        // Each change is written to the INI at once.
        WriteIniString(kavroIni(), kStartSection, QStringLiteral("spDefaultVol"),
                       QString::number(value));
    } catch (const FileError& e) {
        setStatus(e.message());
    }
}

void TFrmEdit::btnEditClick() {
    const bool show = plTxt->isHidden();
    plTxt->setVisible(show);
    gbTest->setVisible(!show);
}

void TFrmEdit::btnSaveTxtClick() {
    const QString path = ResolveStationPath(lbFn->text(), m_services.stationDir);
    int unmappable = 0;
    const QByteArray bytes = toGbk(mmTxt->toPlainText(), &unmappable);
    // Any character GBK cannot hold stops the save before anything is written.
    if (unmappable > 0) {
        showMessage(QStringLiteral("文本含有 GBK 无法保存的字符，没有保存！"));
        return;
    }
    try {
        writeFileAtomically(path, bytes);
        setHelp(QStringLiteral("保存文件成功 ") + lbFn->text());
    } catch (const FileError& e) {
        setHelp(QStringLiteral("保存文件失败 ") + e.message());
        showMessage(QStringLiteral("保存文件失败: ") + e.message());
    }
}

// ---- the device table -----------------------------------------------------------------------

void TFrmEdit::cbDevIDChange(int index) {
    // A negative index counts as the first entry.
    if (index < 0)
        index = 0;
    const int ch = m_doc.channel();
    // Changes the table for the current channel only; btnSaveIDClick writes it to the INI.
    m_devices.setDevice(ch, cbDevID->itemText(index));
    m_deviceModel->refresh();
    selectChannelRow(ch);
    gbTab->setTitle(QStringLiteral(" 节目表文件编辑：频道%1 [%2] 播出设备：%3 ")
                        .arg(ch)
                        .arg(m_devices.place(ch), m_devices.device(ch)));
    sgTab->setFocus();
}

void TFrmEdit::edFunctionChange(const QString& text) {
    // The device table is a grid section too: "^^" would split the channel's row.
    const QString problem = CellTextProblem(text);
    if (!problem.isEmpty()) {
        const QSignalBlocker block(edFunction);
        // The stored place is put back, and the refused text is not kept.
        edFunction->setText(m_devices.place(m_doc.channel()));
        setStatus(problem);
        return;
    }
    m_devices.setPlace(m_doc.channel(), text);
    m_deviceModel->refresh();
}

void TFrmEdit::btnUseClick() {
    // Changes the table only; btnSaveIDClick writes it.
    m_devices.toggleUse(m_doc.channel());
    m_deviceModel->refresh();
}

void TFrmEdit::btnSaveIDClick() {
    try {
        m_devices.save(kavroIni());
        setStatus(QStringLiteral("频道设备配置已保存"));
    } catch (const FileError& e) {
        showMessage(QStringLiteral("保存文件失败: ") + e.message());
    }
}

void TFrmEdit::btnSaveDevClick() {
    QStringList items;
    // Saves the combo's current entries, listed or loaded, so btnLoadDevIDClick can restore them
    // later.
    for (int i = 0; i < cbDevID->count(); ++i)
        items << cbDevID->itemText(i);
    const QString path = QDir(m_services.stationDir).filePath(QStringLiteral("Data/DevName.TAB"));
    try {
        SaveDeviceNames(path, items);
        btnLoadDevID->setEnabled(true);
        setStatus(QStringLiteral("保存文件成功 ") + path);
    } catch (const FileError& e) {
        showMessage(QStringLiteral("保存文件失败: ") + e.message());
    }
}

void TFrmEdit::btnLoadDevIDClick() {
    const QString path = QDir(m_services.stationDir).filePath(QStringLiteral("Data/DevName.TAB"));
    try {
        // Replaces the combo and m_deviceTexts. The audition index follows only when a channel is
        // next selected.
        const QStringList names = LoadDeviceNames(path);
        m_deviceTexts = names;
        cbDevID->clear();
        cbDevID->addItems(names);
    } catch (const FileError& e) {
        showMessage(e.message());
    }
}

void TFrmEdit::btnShowGGJMBClick() {
    if (!m_ggjm) {
        // Made on first use with no parent and set to delete itself on close. While it exists,
        // later clicks reload it for the current channel.
        m_ggjm = new TFrmGGJM(m_services.stationDir, m_doc.channel(), m_services.settingsPath);
        m_ggjm->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_ggjm->LoadChannel(m_doc.channel());
    }
    m_ggjm->show();
    m_ggjm->raise();
}

void TFrmEdit::btnGGEditClick() {
    const QString program = QDir(m_services.binDir).filePath(QStringLiteral("Spotwell"));
    QString error;
    // Starts the advertisement editor from the program folder with one argument. Success or
    // failure shows in the help line, and a failure also in the status bar and a box.
    if (m_services.prompts.startProgram(program, {QStringLiteral("LoadFromCorvane")}, &error)) {
        setHelp(QStringLiteral("已启动广告编辑程序"));
        return;
    }
    setHelp(QStringLiteral("启动广告编辑程序失败"));
    setStatus(QStringLiteral("启动广告编辑程序失败: ") + error);
    showMessage(QStringLiteral("启动广告编辑程序失败: ") + error);
}

void TFrmEdit::tmTimer() {
    // The real schedule view's blinking comes with that view; the device list stays visible.
    cbDevID->setVisible(true);
}

void TFrmEdit::buildColourAndAudition() {
    // Colour settings are read from and kept in the station INI.
    m_colorPanel = new GridColorPanel(kavroIni(), gbColor);
    auto* colours = new QVBoxLayout(gbColor);
    colours->setContentsMargins(2, 2, 2, 2);
    // The colour panels stay folded away until asked for.
    auto* toggle = button(gbColor, QStringLiteral("btnGridColor"), QStringLiteral("节目表格颜色"));
    toggle->setCheckable(true);
    m_colorPanel->hide();
    connect(toggle, &QPushButton::toggled, m_colorPanel, &QWidget::setVisible);
    colours->addWidget(toggle);
    colours->addWidget(m_colorPanel);
    // ApplyScheduleGridLook returns a new delegate. Edit masks and row-select mode are set on it
    // after each palette change, since the old delegate's settings do not carry over.
    m_tabDelegate = ApplyScheduleGridLook(sgTab, m_colorPanel->gridPalette(), true);
    applyEditMasks();
    ApplyScheduleGridFont(sgTab, m_colorPanel->gridFont().toQFont());
    connect(m_colorPanel, &GridColorPanel::gridPaletteChanged, this,
            [this](const ScheduleGridPalette& palette) {
                m_tabDelegate = ApplyScheduleGridLook(sgTab, palette, true);
                applyEditMasks();
                // Row-select mode applies only when a session exists and the right allows it.
                m_tabDelegate->setRowSelectMode(m_rights.rowSelectMode && m_services.session);
            });
    connect(m_colorPanel, &GridColorPanel::gridFontChanged, this,
            [this](const FontSpec& font) { ApplyScheduleGridFont(sgTab, font.toQFont()); });
    connect(m_colorPanel, &GridColorPanel::windowColoursChanged, this,
            [this](const EditorWindowColours& c) { ApplyEditorWindowColours(this, c); });
    connect(m_colorPanel, &GridColorPanel::failed, this, &TFrmEdit::setStatus);

    // The audition player plays on the same device list the window shows and uses the window's
    // m_clock.
    m_audition =
        std::make_unique<AuditionPlayer>(m_services.devices, m_clock, m_services.stationDir);
    m_auditionPanel = new AuditionPanel(*m_audition, gbTest);
    auto* audition = new QVBoxLayout(gbTest);
    audition->setContentsMargins(2, 2, 2, 2);
    audition->addWidget(m_auditionPanel);
    connect(m_auditionPanel, &AuditionPanel::volumeChanged, this, &TFrmEdit::auditionVolumeChanged);
    connect(m_auditionPanel, &AuditionPanel::failed, this, &TFrmEdit::setStatus);
}

void TFrmEdit::auditionVolumeChanged(int /*attenuation*/) {
    // With a session, only users holding playbackVolume write the audition volume back to the
    // schedule.
    if (m_services.session && !m_rights.playbackVolume)
        return;
    const int row = currentRow();
    if (row < 1)
        return;
    // The panel's attenuation argument is unused; rowVolumeFor gives the row volume for the
    // current row's file, or nothing.
    const auto volume = m_auditionPanel->rowVolumeFor(m_doc.grid().cell(kColFile, row));
    // An equal value is not stored, so an unchanged volume does not mark the document dirty.
    if (!volume || m_doc.grid().cell(kColVolume, row) == *volume)
        return;
    m_doc.grid().setCell(kColVolume, row, *volume);
    scheduleChanged(true);
}

void TFrmEdit::applyRights() {
    const bool clipboard = ClipboardHasRows(m_clip);
    // Without a session only Paste is managed, and it follows whether the clipboard holds rows.
    if (!m_services.session) {  // no login asked: the window's own rules only
        btnPast->setEnabled(clipboard);
        return;
    }
    m_rights = EditorRightsFor(*m_services.session, m_doc.channel(), clipboard, false);
    ApplyEditorRights(this, m_rights);
    m_tabDelegate->setRowSelectMode(m_rights.rowSelectMode);
    // The window's own conditions on top of the rights.
    if (m_rights.deviceConfiguration)
        btnLoadDevID->setEnabled(QFileInfo::exists(
            QDir(m_services.stationDir).filePath(QStringLiteral("Data/DevName.TAB"))));
    const int row = currentRow();
    // The right alone is not enough: the current row's file must also be a text entry.
    btnEdit->setEnabled(m_rights.textEditing && row >= 1 &&
                        IsTextEntryFile(m_doc.grid().cell(kColFile, row).trimmed()));
}

void TFrmEdit::btnAuditorClick() {
    const LoginSession none;
    // Without a session an empty LoginSession is passed to the approval.
    const LoginSession& session = m_services.session ? *m_services.session : none;
    const auto result = TFrmAuditor::Approve(
        this, [&] { return m_doc.approve(session, QDateTime::currentDateTime()); });
    // An empty result means the dialog was left without an approval step, and nothing changes.
    if (!result)
        return;
    setStatus(result->message);
    if (result->approved())
        edAuditor->setText(m_doc.auditorText());
}

void TFrmEdit::btnShowRealJMBClick() {
    // A copy of the grid as it stands: the view writes nothing, whoever looks.
    RealScheduleView::Open(this, m_doc.grid(), m_services.stationDir, m_doc.channel(),
                           m_tabDelegate->gridPalette());
}

}  // namespace kavro
