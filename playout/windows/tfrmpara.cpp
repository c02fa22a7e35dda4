/*
 * Builds the seven-tab parameter dialog. Plain settings controls are bound through a
 * SettingsBinder, so each change is written at once. The pages whose data lives in separate files
 * are handled here: the filler list, lyric text, shutdown table, operation records, colour schemes
 * and autostart entry. Every write goes through the binder's write(), and its failure signal leads
 * to report(), which shows the message under the tabs, passes it to the optional log callback and
 * re-emits it. Several service callbacks and objects may be null and are checked before use.
 * refresh() shows the current file and entry state again.
 */
#include "playout/windows/tfrmpara.h"

#include "common/atomicfile.h"
#include "common/fileerror.h"
#include "common/gridfiles.h"
#include "common/textcodec.h"
#include "common/timetext.h"
#include "common/windows/namedcontrol.h"
#include "playout/poweroff.h"
#include "playout/settingsfiles.h"
#include "playout/windows/downloadpage.h"
#include "playout/windows/settingsbinder.h"
#include "serial/rs232page.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>

namespace kavro {

namespace {

// The desktop options act on the shell windows of another system; here they are kept only.
const QString kNoEffectHere = QStringLiteral(
    "此选项仅为兼容而保存，在Linux桌面上不起作用 (stored only: no effect on Linux "
    "desktops)");

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    return Named(new QPushButton(caption, parent), name, caption);
}

}  // namespace

// The binder is parented to the dialog, so Qt deletes it together with the dialog.
TFrmPara::TFrmPara(const FrmParaServices& services, QWidget* parent)
    : QDialog(parent),
      m_s(services),
      m_settings(*services.settings),
      m_binder(new SettingsBinder(*services.settings, this)),
      m_autostart(services.program, services.stationDir, services.autostartPath) {
    setObjectName(QStringLiteral("FrmPara"));
    setWindowTitle(QStringLiteral("系统参数设置"));
    setAccessibleName(windowTitle());
    connect(m_binder, &SettingsBinder::writeFailed, this, &TFrmPara::report);

    auto* layout = new QVBoxLayout(this);
    PageControl1 =
        Named(new QTabWidget(this), QStringLiteral("PageControl1"), QStringLiteral("系统参数设置"));
    PageControl1->addTab(buildStartPage(), QStringLiteral("启动设置"));
    PageControl1->addTab(buildFillerPage(), QStringLiteral("垫片音乐"));
    PageControl1->addTab(buildPowerPage(), QStringLiteral("开关机设置"));
    PageControl1->addTab(buildRs232Page(), QStringLiteral("RS232设置"));
    PageControl1->addTab(buildRecordsPage(), QStringLiteral("查看操作"));
    PageControl1->addTab(buildColorPage(), QStringLiteral("颜色设置"));
    PageControl1->addTab(buildDownloadPage(), QStringLiteral("节目下载"));
    layout->addWidget(PageControl1);
    // The selected tab's caption in red.
    auto paintTabs = [this](int current) {
        for (int i = 0; i < PageControl1->count(); ++i)
            PageControl1->tabBar()->setTabTextColor(i, i == current ? QColor(Qt::red) : QColor());
    };
    connect(PageControl1, &QTabWidget::currentChanged, this, paintTabs);
    // currentChanged is not emitted for the tab that is current when the widget is built, so the
    // first tab is painted by hand.
    paintTabs(0);

    lbWriteError =
        Named(new QLabel(this), QStringLiteral("lbWriteError"), QStringLiteral("参数保存失败"));
    lbWriteError->setStyleSheet(QStringLiteral("color: red"));
    lbWriteError->setWordWrap(true);
    layout->addWidget(lbWriteError);

    // The stored scheme is applied once the window exists; a missing file keeps the defaults.
    try {
        m_scheme = LoadColorScheme(schemePath(), m_scheme);
    } catch (const FileError& e) {
        report(QStringLiteral("颜色配置读取失败:") + e.message());
    }
    // Runs even when loading failed, so the swatches and demo grid always match whatever m_scheme
    // holds.
    showScheme();
    setWindowOpacity(opacity());
}

TFrmPara::~TFrmPara() = default;

// The message stays in the label until the next report replaces it.
void TFrmPara::report(const QString& message) {
    lbWriteError->setText(message);
    if (m_s.log)
        m_s.log(message);
    emit writeFailed(message);
}

// The box's object name is the key's name in the file.
QCheckBox* TFrmPara::check(QWidget* page, const BoolKey& key, const QString& caption) {
    auto* box = Named(new QCheckBox(caption, page), QString::fromLatin1(key.key), caption);
    m_binder->bind(box, key);
    return box;
}

QSpinBox* TFrmPara::spin(QWidget* page, const IntKey& key, const char* name) {
    auto* s = new QSpinBox(page);
    s->setObjectName(QString::fromLatin1(name));
    m_binder->bind(s, key);
    return s;
}

// TransDegree is read on a 0–255 scale: 204 gives 0.8. When the transparent box is off, the window
// is fully opaque whatever the degree is.
double TFrmPara::opacity() const {
    return m_settings.get(keys::chkTransparent) ? m_settings.get(keys::TransDegree) / 255.0 : 1.0;
}

// ---- 启动设置

QWidget* TFrmPara::buildStartPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsStart"));
    auto* grid = new QGridLayout(page);
    struct Box {
        const BoolKey& key;
        const char* caption;
    };
    // The boxes fill a two-column grid in this order: entry n goes to grid row n / 2, column n %
    // 2.
    const Box boxes[] = {
        {keys::ShowWave, "开机显示波形图"},
        {keys::ShowVol, "开机显示音量表"},
        {keys::AutoLoadJM, "日期变更自动装入新节目库"},
        {keys::ForcePlay, "装入节目库后启动节目播出"},
        {keys::CanChgChlState, "允许改变频道使用状态"},
        {keys::CanAddPlay, "允许叠加音频操作"},
        {keys::StrictTime, "不漏检开播时间"},
        {keys::NoStop, "跳过无效节目继续播出"},
        {keys::chkSameTime, "允许定时记录同时工作"},
        {keys::chkRcdOper, "记录操作提示"},
        {keys::chkRcdToFile, "记录操作过程到文件"},
        {keys::chkShowNetStattion, "允许操作网络电台"},
        {keys::chkNeedPassWord, "开机需密码检验"},
        {keys::chkShowMainWin, "开机显示主控窗口"},
        {keys::chkShowOperInfo, "开机显示信息板"},
        {keys::chkOperJMB, "允许直接操作节目表"},
        {keys::chkSetMicMute, "开机关闭音频转播"},
        {keys::chkPlayNoAuditor, "播出未审核节目"},
        {keys::chkAllowChangePB, "允许改变播出进度"},
        {keys::chkLastPosPlay, "装入节目表时从最近应播时间处播放"},
        {keys::chkDDSB, "定点倒计时考虑“定时启动设备”节目"},
        {keys::chkManu, "连续播放"},
        {keys::chkShowMP3Pic, "显示MP3音乐封面"},
    };
    int row = 0;
    for (const Box& b : boxes) {
        grid->addWidget(check(page, b.key, QString::fromUtf8(b.caption)), row / 2, row % 2);
        ++row;
    }
    // Checked at every start whatever the file says; the key is only written.
    const QString forceStop = QStringLiteral("播放新节目时，关闭转播信号和文件播放");
    auto* chkForceStopCB =
        Named(new QCheckBox(forceStop, page), QStringLiteral("chkForceStopCB"), forceStop);
    // Set before the connect, so building the page writes nothing.
    chkForceStopCB->setChecked(true);
    connect(chkForceStopCB, &QCheckBox::toggled, this, [this, chkForceStopCB](bool on) {
        // The revert sets the opposite of the requested state, which is the state the box had
        // before the click. The setForceStopCB callback runs only when the key was actually
        // written.
        const bool ok = m_binder->write([&] { m_settings.set(keys::chkForceStopCB, on); },
                                        [&] {
                                            const QSignalBlocker b(chkForceStopCB);
                                            chkForceStopCB->setChecked(!on);
                                        });
        if (ok && m_s.setForceStopCB)
            m_s.setForceStopCB(on);
    });
    grid->addWidget(chkForceStopCB, row / 2, row % 2);
    // Moves past the forced box's cell to the start of the next grid row. With 23 boxes, row is 23
    // and the forced box sits at (11, 1), so row becomes 24. Had row been 22, the forced box would
    // sit at (11, 0) and row would become 24 as well.
    row += 2 - row % 2;

    struct Spin {
        const IntKey& key;
        const char* caption;
    };
    const Spin spins[] = {
        {keys::spDelay, "延时启动播出系统时间【秒】"},
        {keys::spFadeIn, "音频开始播放时淡入时间[秒]"},
        {keys::spFadeOut, "定时音频播放前淡出时间[秒]"},
        {keys::spInResume, "暂停后续播淡入时间(毫秒)"},
    };
    // Each spin takes a full grid row, with its label in column 0 and its box in column 1. Adding
    // 2 keeps row / 2 equal to the next grid row.
    for (const Spin& s : spins) {
        const QString caption = QString::fromUtf8(s.caption);
        grid->addWidget(new QLabel(caption, page), row / 2, 0);
        // The key's name doubles as the spin box's object name.
        QSpinBox* box = spin(page, s.key, s.key.key);
        box->setAccessibleName(caption);
        grid->addWidget(box, row / 2, 1);
        row += 2;
    }
    return page;
}

// ---- 垫片音乐

QWidget* TFrmPara::buildFillerPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsFree"));
    auto* v = new QVBoxLayout(page);
    v->addWidget(check(page, keys::chkUseFree, QStringLiteral("使用垫片播出[节目表设置最优先]")));
    v->addWidget(check(page, keys::chkRandomPlay, QStringLiteral("垫片播出使用随机方式")));
    v->addWidget(check(page, keys::chkPlayFree, QStringLiteral("开机空闲时允许播放垫乐")));
    auto* vol = Named(new QSlider(Qt::Horizontal, page), QStringLiteral("tbFreeVol"),
                      QStringLiteral("垫乐音量"));
    m_binder->bind(vol, keys::tbFreeVol);
    v->addWidget(new QLabel(QStringLiteral("垫乐音量"), page));
    v->addWidget(vol);

    sgSong =
        Named(new QTableWidget(0, 2, page), QStringLiteral("sgSong"), QStringLiteral("空闲音乐"));
    sgSong->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("音频文件名")});
    sgSong->horizontalHeader()->setStretchLastSection(true);
    // Files picked after a double-click are inserted at that row rather than appended.
    connect(sgSong, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QStringList files =
            QFileDialog::getOpenFileNames(this, QStringLiteral("选择音频文件"), m_s.stationDir,
                                          QStringLiteral("Audio files (*.wav *.mp3 *.avi *.wma)"));
        if (!files.isEmpty())
            addFillerFiles(files, row);
    });
    v->addWidget(sgSong);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = button(page, QStringLiteral("btnAddSong"), QStringLiteral("增加"));
    QPushButton* del = button(page, QStringLiteral("btnDelSong"), QStringLiteral("删除"));
    QPushButton* cancel = button(page, QStringLiteral("btnCancelSong"), QStringLiteral("取消"));
    QPushButton* save = button(page, QStringLiteral("btnSaveSong"), QStringLiteral("保存"));
    for (QPushButton* b : {add, del, cancel, save})
        buttons->addWidget(b);
    v->addLayout(buttons);
    // Add re-shows the list with one blank row at the end, which can then be double-clicked to
    // fill it.
    connect(add, &QPushButton::clicked, this,
            [this] { showFillerList(fillerListShown() << QString()); });
    // Does nothing when no row is selected. Nothing is written until Save.
    connect(del, &QPushButton::clicked, this, [this] {
        QStringList paths = fillerListShown();
        const int r = sgSong->currentRow();
        if (r >= 0 && r < paths.size()) {
            paths.removeAt(r);
            showFillerList(paths);
        }
    });
    connect(cancel, &QPushButton::clicked, this, &TFrmPara::btnCancelSongClick);
    connect(save, &QPushButton::clicked, this, &TFrmPara::btnSaveSongClick);

    v->addWidget(new QLabel(QStringLiteral("歌词广告"), page));
    mmMusic =
        Named(new QPlainTextEdit(page), QStringLiteral("mmMusic"), QStringLiteral("歌词广告"));
    v->addWidget(mmMusic);
    QPushButton* saveMusic = button(page, QStringLiteral("btnSaveMusic"), QStringLiteral("保存"));
    connect(saveMusic, &QPushButton::clicked, this, &TFrmPara::btnSaveMusicClick);
    v->addWidget(saveMusic);

    // The table starts from the saved list file.
    btnCancelSongClick();
    bool exists = false;
    try {
        const QByteArray lines =
            readWholeFile(QDir(m_s.stationDir).filePath(QStringLiteral("Music.txt")), &exists);
        // The file holds GBK text with CRLF line ends. They become LF for editing, and
        // btnSaveMusicClick converts them back.
        mmMusic->setPlainText(fromGbk(lines).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } catch (const FileError& e) {
        report(e.message());
    }
    return page;
}

void TFrmPara::showFillerList(const QStringList& paths) {
    sgSong->setRowCount(static_cast<int>(paths.size()));
    for (int r = 0; r < paths.size(); ++r) {
        // The number column is padded to three characters: row 1 shows "  1".
        sgSong->setItem(r, 0, new QTableWidgetItem(QString::asprintf("%3d", r + 1)));
        sgSong->setItem(r, 1, new QTableWidgetItem(paths[r]));
    }
}

QStringList TFrmPara::fillerListShown() const {
    QStringList out;
    for (int r = 0; r < sgSong->rowCount(); ++r)
        out << (sgSong->item(r, 1) ? sgSong->item(r, 1)->text() : QString());
    return out;
}

void TFrmPara::addFillerFiles(const QStringList& files, int beforeRow) {
    QStringList paths = fillerListShown();
    // The row is clamped into 0..size, so a click outside the list appends. For example, with [a,
    // "", c] and x, y chosen at row 1, the blank is removed and the list becomes [a, x, y, c].
    int at = std::clamp(beforeRow, 0, static_cast<int>(paths.size()));
    // The chosen row takes the first file when it is empty; the rest follow it.
    if (at < paths.size() && paths[at].trimmed().isEmpty())
        paths.removeAt(at);
    for (const QString& f : files)
        paths.insert(at++, f);
    showFillerList(paths);
}

void TFrmPara::btnSaveSongClick() {
    QStringList paths;
    // Blank rows are dropped before saving.
    for (const QString& p : fillerListShown()) {
        if (!p.trimmed().isEmpty())
            paths << p;
    }
    const bool ok = m_binder->write(
        [&] {
            SaveFillerList(QDir(m_s.stationDir).filePath(QStringLiteral("空闲音乐.dat")), paths);
        },
        [] {});
    // The compacted list is shown only after a successful save. A failed save leaves the table,
    // blanks and unsaved edits included, as it was.
    if (ok) {
        showFillerList(paths);
        if (m_s.fillerListSaved)
            m_s.fillerListSaved();
    }
}

// Throws away unsaved edits by re-reading the list file. If the read fails, the table keeps what
// it showed.
void TFrmPara::btnCancelSongClick() {
    try {
        showFillerList(
            LoadFillerList(QDir(m_s.stationDir).filePath(QStringLiteral("空闲音乐.dat"))));
    } catch (const FileError& e) {
        report(e.message());
    }
}

void TFrmPara::btnSaveMusicClick() {
    QString text = mmMusic->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m_binder->write(
        [&] {
            // Lines are written back with CRLF ends, in GBK.
            writeFileAtomically(QDir(m_s.stationDir).filePath(QStringLiteral("Music.txt")),
                                toGbk(text));
        },
        [] {});
}

// ---- 开关机设置

QWidget* TFrmPara::buildPowerPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPower"));
    auto* v = new QVBoxLayout(page);

    auto* desktop = new QGroupBox(QStringLiteral("桌面环境"), page);
    auto* dv = new QVBoxLayout(desktop);
    const std::pair<const BoolKey&, const char*> hides[] = {
        {keys::chkHideDeskIcon, "隐藏桌面图标"},
        {keys::chkHideStart, "隐藏开始按钮"},
        {keys::chkHideTrayIcon, "隐藏任务栏通知区"},
        {keys::chkHideTraybar, "隐藏整个任务栏"},
    };
    // These keys are stored only. Their tooltip says so.
    for (const auto& [key, caption] : hides) {
        QCheckBox* box = check(desktop, key, QString::fromUtf8(caption));
        box->setToolTip(kNoEffectHere);
        dv->addWidget(box);
    }
    QCheckBox* hideIcon = check(desktop, keys::chkHideIcon, QStringLiteral("隐藏自我图标"));
    // The binder's slot was connected first in check(), so it runs first. The settings object then
    // holds the new value, or the old one if the write failed, and that stored value is what gets
    // emitted rather than the box's state.
    connect(hideIcon, &QCheckBox::toggled, this,
            [this] { emit trayIconHidden(m_settings.get(keys::chkHideIcon)); });
    dv->addWidget(hideIcon);
    QCheckBox* srv = check(desktop, keys::chkSrvShutDown,
                           QStringLiteral("登录Windows后强行结束运行[服务器版本]"));
    srv->setToolTip(kNoEffectHere);
    dv->addWidget(srv);
    v->addWidget(desktop);

    v->addWidget(check(page, keys::ShutDown, QStringLiteral("退出时关机")));

    const QString autoRun = QStringLiteral("开机自动启动系统");
    chkAutoRun = Named(new QCheckBox(autoRun, page), QStringLiteral("chkAutoRun"), autoRun);
    chkAutoRun->setToolTip(QStringLiteral("登录桌面时启动本系统: ") + m_autostart.entryPath());
    // The box reflects the autostart entry, not Kavro.INI. If the entry cannot be read, the box
    // stays unchecked.
    try {
        chkAutoRun->setChecked(m_autostart.isEnabled());
    } catch (const FileError& e) {
        report(e.message());
    }
    // A failed change to the entry flips the box back, with its signals blocked so the revert does
    // not try again.
    connect(chkAutoRun, &QCheckBox::toggled, this, [this](bool on) {
        m_binder->write([&] { m_autostart.setEnabled(on); },
                        [&] {
                            const QSignalBlocker b(chkAutoRun);
                            chkAutoRun->setChecked(!on);
                        });
    });
    v->addWidget(chkAutoRun);

    auto* table = new QGroupBox(QStringLiteral("关机时间表"), page);
    auto* tv = new QVBoxLayout(table);
    tv->addWidget(check(table, keys::AutoShutDown, QStringLiteral("启用自动关机时间表")));
    auto* modes = new QHBoxLayout;
    rbRunShutTab = Named(new QRadioButton(QStringLiteral("运行关机时间表"), table),
                         QStringLiteral("rbRunShutTab"), QStringLiteral("运行关机时间表"));
    rbEditShutTab = Named(new QRadioButton(QStringLiteral("编辑关机时间表"), table),
                          QStringLiteral("rbEditShutTab"), QStringLiteral("编辑关机时间表"));
    modes->addWidget(rbRunShutTab);
    modes->addWidget(rbEditShutTab);
    tv->addLayout(modes);
    sgShutTime = Named(new QTableWidget(kShutdownTableRows, 3, table), QStringLiteral("sgShutTime"),
                       QStringLiteral("关机时间表"));
    sgShutTime->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("开始时间"), QStringLiteral("结束时间")});
    sgShutTime->verticalHeader()->hide();
    // Connected before the table is filled. showShutdownTable sets m_showingTable so that filling
    // does not count as an edit.
    connect(sgShutTime, &QTableWidget::cellChanged, this, &TFrmPara::shutdownCellEdited);
    tv->addWidget(sgShutTime);
    lbShutTabState = Named(new QLabel(table), QStringLiteral("lbShutTabState"),
                           QStringLiteral("关机时间表状态"));
    lbShutTabState->setStyleSheet(QStringLiteral("color: red"));
    tv->addWidget(lbShutTabState);
    v->addWidget(table);
    // Checked before toggled is connected, so building the page neither tidies nor saves the
    // table.
    rbRunShutTab->setChecked(true);
    // Only the run button is connected. Choosing the edit button unchecks it, which delivers run =
    // false.
    connect(rbRunShutTab, &QRadioButton::toggled, this, &TFrmPara::runShutdownTable);
    showShutdownTable();

    auto* runTime = new QHBoxLayout;
    runTime->addWidget(
        check(page, keys::chkShutAfterATime, QStringLiteral("启动后运行一段时间就关机[分]")));
    QSpinBox* interval = spin(page, keys::Interval, "spInterval");
    interval->setAccessibleName(QStringLiteral("运行时间[分]"));
    runTime->addWidget(interval);
    v->addLayout(runTime);

    auto* endTime = new QHBoxLayout;
    endTime->addWidget(check(page, keys::btnAutoClose, QStringLiteral("播出系统自动结束时间")));
    auto* tp =
        Named(new QTimeEdit(page), QStringLiteral("tpAutoClose"), QStringLiteral("自动结束时间"));
    m_binder->bind(tp, keys::tpAutoClose);
    endTime->addWidget(tp);
    v->addLayout(endTime);

    lbMaxRunTime = Named(new QLabel(page), QStringLiteral("lbMaxRunTime"),
                         QStringLiteral("系统单次最长运行时间"));
    // The maximum run time is read once when the page is built. refresh() does not update it.
    lbMaxRunTime->setText(QStringLiteral("系统单次最长运行时间 ") +
                          SecondsToTime(m_settings.get(keys::MaxRunTime)));
    v->addWidget(lbMaxRunTime);
    return page;
}

// Grid rows 1..kShutdownTableRows of the shared table are shown as widget rows
// 0..kShutdownTableRows - 1. Column 0 is read-only. Cells can be edited only while the edit mode
// button is checked.
void TFrmPara::showShutdownTable() {
    if (!m_s.shutdownTable)
        return;
    const GridTable& t = *m_s.shutdownTable;
    m_showingTable = true;
    for (int r = 1; r <= kShutdownTableRows; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(t.cell(c, r));
            if (c == 0)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            sgShutTime->setItem(r - 1, c, item);
        }
    }
    m_showingTable = false;
    const bool edit = rbEditShutTab->isChecked();
    sgShutTime->setEditTriggers(edit ? QAbstractItemView::AllEditTriggers
                                     : QAbstractItemView::NoEditTriggers);
    markInvalidRows();
}

// Edits change only the shared in-memory table. It is written to SHUTTIME.TAB when run mode is
// chosen again.
void TFrmPara::shutdownCellEdited(int row, int col) {
    if (m_showingTable || !m_s.shutdownTable || col == 0)
        return;
    m_s.shutdownTable->setCell(col, row + 1, sgShutTime->item(row, col)->text());
    markInvalidRows();
}

void TFrmPara::markInvalidRows() {
    if (!m_s.shutdownTable)
        return;
    const QList<int> invalid = InvalidShutdownRows(*m_s.shutdownTable);
    const QString why = QStringLiteral("结束时间不晚于开始时间，此行不会关机");
    // Changing an item's background or tooltip also emits cellChanged, so the guard is raised here
    // as well.
    m_showingTable = true;
    for (int r = 1; r <= kShutdownTableRows; ++r) {
        const bool bad = invalid.contains(r);
        for (int c = 0; c < 3; ++c) {
            if (QTableWidgetItem* item = sgShutTime->item(r - 1, c)) {
                item->setBackground(bad ? QBrush(QColor(255, 160, 160)) : QBrush());
                item->setToolTip(bad ? why : QString());
            }
        }
    }
    m_showingTable = false;
    QStringList rows;
    for (int r : invalid)
        rows << QString::asprintf("%3.3d", r);
    lbShutTabState->setText(rows.isEmpty()
                                ? QString()
                                : QStringLiteral("无效的关机时段(") + rows.join(QLatin1Char(',')) +
                                      QStringLiteral(")：") + why);
}

void TFrmPara::runShutdownTable(bool run) {
    {
        // Blocking both buttons keeps these setChecked calls from re-entering this slot through
        // toggled.
        const QSignalBlocker a(rbRunShutTab), b(rbEditShutTab);
        rbRunShutTab->setChecked(run);
        rbEditShutTab->setChecked(!run);
    }
    // Only the switch to run mode tidies and saves the table. A failed save is reported, but the
    // mode still changes and setRunTimeTable is still told.
    if (m_s.shutdownTable && run) {
        TidyShutdownTable(*m_s.shutdownTable);
        m_binder->write(
            [&] {
                SaveGridToText(*m_s.shutdownTable,
                               QDir(m_s.stationDir).filePath(QStringLiteral("SHUTTIME.TAB")));
            },
            [] {});
    }
    if (m_s.setRunTimeTable)
        m_s.setRunTimeTable(run);
    // The table is shown again so the tidied rows and the edit triggers for the new mode are
    // displayed.
    showShutdownTable();
}

// ---- RS232设置

QWidget* TFrmPara::buildRs232Page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsRS232"));
    tsRS232 = page;
    auto* v = new QVBoxLayout(page);
    // Without a serial page, only a placeholder is built and lbHint stays null, which is why
    // showSerialHint checks it.
    if (!m_s.rs232) {
        v->addWidget(new QLabel(QStringLiteral("串口设备未配置"), page));
        v->addStretch();
        return page;
    }
    Rs232Page& rs = *m_s.rs232;
    auto* files =
        Named(new QComboBox(page), QStringLiteral("cbComDevList"), QStringLiteral("串口设备文件"));
    files->addItems(rs.deviceFiles());
    files->setCurrentText(rs.currentFile());
    // textActivated fires only for a user's choice, so the setCurrentText calls here do not
    // trigger a write.
    connect(files, &QComboBox::textActivated, this, [this, files](const QString& name) {
        m_binder->write(
            [&] {
                m_s.rs232->selectDeviceFile(name);
                m_settings.reload();  // the page wrote ComDevFn itself
            },
            [&] {
                const QSignalBlocker b(files);
                files->setCurrentText(m_s.rs232->currentFile());
            });
        // The hint is updated whether or not the selection was saved.
        showSerialHint();
    });
    v->addWidget(new QLabel(QStringLiteral("串口设备文件"), page));
    v->addWidget(files);
    const CommPageSettings& c = rs.settings();
    // Port and baud rate are read once, when the page is built.
    v->addWidget(new QLabel(QStringLiteral("串口: %1  波特率: %2").arg(c.port).arg(c.baud), page));
    lbHint = Named(new QLabel(page), QStringLiteral("lbHint"), QStringLiteral("串口状态"));
    v->addWidget(lbHint);
    showSerialHint();
    v->addStretch();
    return page;
}

void TFrmPara::showSerialHint() {
    if (m_s.rs232 && lbHint)
        lbHint->setText(m_s.rs232->hintText() + QLatin1Char(' ') + m_s.rs232->statusText());
}

// tsRS232 is set even for the placeholder page, so this always has a tab to select.
void TFrmPara::showSerialControlPage() {
    PageControl1->setCurrentWidget(tsRS232);
    showSerialHint();
    show();
    raise();
    activateWindow();
}

// ---- 查看操作

QWidget* TFrmPara::buildRecordsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOper"));
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    QPushButton* refresh =
        button(page, QStringLiteral("btnRefreshLog"), QStringLiteral("涮新记录文件"));
    cbLogFiles =
        Named(new QComboBox(page), QStringLiteral("cbLogFiles"), QStringLiteral("操作记录文件"));
    QPushButton* del = button(page, QStringLiteral("btnDelLog"), QStringLiteral("删除记录文件"));
    top->addWidget(refresh);
    top->addWidget(cbLogFiles, 1);
    top->addWidget(del);
    v->addLayout(top);
    mmOperLog =
        Named(new QPlainTextEdit(page), QStringLiteral("mmOperLog"), QStringLiteral("操作记录"));
    mmOperLog->setReadOnly(true);
    v->addWidget(mmOperLog);
    connect(refresh, &QPushButton::clicked, this, &TFrmPara::btnRefreshLogClick);
    connect(del, &QPushButton::clicked, this, &TFrmPara::btnDelLogClick);
    // Picking a file loads it as GBK text. An empty name, for example after the list is cleared,
    // just empties the view.
    connect(cbLogFiles, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        mmOperLog->clear();
        if (name.isEmpty())
            return;
        try {
            mmOperLog->setPlainText(
                fromGbk(readWholeFile(OperationRecordPath(m_s.stationDir, name))));
        } catch (const FileError& e) {
            report(e.message());
        }
    });
    btnRefreshLogClick();
    return page;
}

void TFrmPara::btnRefreshLogClick() {
    const QString keep = cbLogFiles->currentText();
    const QStringList files = OperationRecordFiles(m_s.stationDir);
    {
        const QSignalBlocker b(cbLogFiles);
        cbLogFiles->clear();
        cbLogFiles->addItems(files);
        // Index -1 makes the later setCurrentText a real change even when the kept file is the
        // first entry. That emits currentTextChanged and reloads its contents.
        cbLogFiles->setCurrentIndex(-1);
    }
    if (files.contains(keep))
        cbLogFiles->setCurrentText(keep);
    else
        mmOperLog->clear();
}

// The list is refreshed even after a failed delete. After a successful one, the deleted file is
// gone from the list, so the view is cleared.
void TFrmPara::btnDelLogClick() {
    const QString name = cbLogFiles->currentText();
    if (name.isEmpty())
        return;
    QFile f(OperationRecordPath(m_s.stationDir, name));
    if (!f.remove())
        report(QStringLiteral("删除记录文件失败:") + f.fileName() + QStringLiteral(": ") +
               f.errorString());
    btnRefreshLogClick();
}

// ---- 颜色设置

QString TFrmPara::schemePath() const {
    // ColorConfigFn is a file name relative to the station folder.
    return QDir(m_s.stationDir).filePath(m_settings.get(keys::ColorConfigFn));
}

QWidget* TFrmPara::buildColorPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsColor"));
    auto* v = new QVBoxLayout(page);
    auto* swatches = new QGridLayout;
    int i = 0;
    // Each swatch button is named by its scheme key, which is how showScheme finds it again. The
    // buttons are laid out four to a row.
    for (const ColorKey& k : ColorSchemeKeys()) {
        const QString key = QString::fromLatin1(k.key);
        QPushButton* b = button(page, key, QString::fromUtf8(k.caption));
        connect(b, &QPushButton::clicked, this, [this, key] {
            const QColor c = QColorDialog::getColor(m_scheme.colors.value(key), this);
            if (c.isValid())
                setSchemeColor(key, c);
        });
        swatches->addWidget(b, i / 4, i % 4);
        ++i;
    }
    v->addLayout(swatches);
    auto* row = new QHBoxLayout;
    QPushButton* font = button(page, QStringLiteral("btnFont"), QStringLiteral("节目表字体"));
    connect(font, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // Only the font changes here, and the current font colour is kept.
        const QFont f = QFontDialog::getFont(&ok, m_scheme.font, this);
        if (ok)
            setSchemeFont(f, m_scheme.fontColor);
    });
    edSchemeName = Named(new QLineEdit(QStringLiteral("蓝色情调"), page),
                         QStringLiteral("edSchemeName"), QStringLiteral("配色方案名称"));
    QPushButton* saveAs =
        button(page, QStringLiteral("btnSaveScheme"), QStringLiteral("配色方案另存为"));
    connect(saveAs, &QPushButton::clicked, this, &TFrmPara::btnSaveSchemeClick);
    cbScheme = Named(new QComboBox(page), QStringLiteral("cbScheme"), QStringLiteral("配色方案"));
    connect(cbScheme, &QComboBox::textActivated, this, &TFrmPara::selectScheme);
    for (QWidget* w : std::initializer_list<QWidget*>{font, edSchemeName, saveAs, cbScheme})
        row->addWidget(w);
    v->addLayout(row);

    sgDemo = Named(new QTableWidget(page), QStringLiteral("sgDemo"), QStringLiteral("演示表格"));
    sgDemo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(sgDemo, 1);

    auto* trans = new QHBoxLayout;
    chkTransparent = check(page, keys::chkTransparent, QStringLiteral("透明窗口"));
    tbTransDegree = Named(new QSlider(Qt::Horizontal, page), QStringLiteral("tbTransDegree"),
                          QStringLiteral("透明度"));
    m_binder->bind(tbTransDegree, keys::TransDegree);
    auto apply = [this] {
        setWindowOpacity(opacity());
        emit opacityChanged(opacity());
    };
    // written is emitted only after a successful write, so the opacity follows only values that
    // reached the file. The section argument is ignored.
    connect(m_binder, &SettingsBinder::written, this,
            [apply](const QString& section, const QString& key) {
                if (key == QLatin1String(keys::chkTransparent.key) ||
                    key == QLatin1String(keys::TransDegree.key))
                    apply();
            });
    trans->addWidget(chkTransparent);
    trans->addWidget(tbTransDegree, 1);
    v->addLayout(trans);

    loadDemo();
    fillSchemeList();
    return page;
}

void TFrmPara::loadDemo() {
    // The table starts at 5 columns by 2 rows. The grid shows every row except row 0, five columns
    // each.
    m_demo = GridTable(5, 2);
    try {
        LoadGridFromText(m_demo, QDir(m_s.stationDir).filePath(QStringLiteral("demo.txt")));
    } catch (const FileError& e) {
        report(e.message());
    }
    sgDemo->setColumnCount(5);
    sgDemo->setRowCount(m_demo.rowCount() - 1);
    for (int r = 1; r < m_demo.rowCount(); ++r) {
        for (int c = 0; c < 5; ++c)
            sgDemo->setItem(r - 1, c, new QTableWidgetItem(m_demo.cell(c, r)));
    }
}

void TFrmPara::fillSchemeList() {
    // Signals are blocked so refilling the list does not act as a scheme choice.
    const QSignalBlocker b(cbScheme);
    cbScheme->clear();
    cbScheme->addItems(ColorSchemeFiles(m_s.stationDir));
    cbScheme->setCurrentText(m_settings.get(keys::ColorConfigFn));
}

void TFrmPara::showScheme() {
    for (const ColorKey& k : ColorSchemeKeys()) {
        const QString key = QString::fromLatin1(k.key);
        // A swatch's text uses the inverse of its background colour so the caption stays readable.
        if (auto* b = findChild<QPushButton*>(key)) {
            const QColor c = m_scheme.colors.value(key);
            b->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                                 .arg(c.name(), InverseColor(c).name()));
        }
    }
    const QColor back = m_scheme.colors.value(QStringLiteral("plRow"));
    const QColor text = m_scheme.colors.value(QStringLiteral("plFontColor"));
    sgDemo->setStyleSheet(QStringLiteral("QTableWidget { background-color: %1; color: %2 }")
                              .arg(back.name(), text.name()));
    // Emitted on every change of colours or font, and once at construction.
    emit colorSchemeApplied(m_scheme);
}

void TFrmPara::setSchemeColor(const QString& key, const QColor& color) {
    // The colour is written to the current scheme file first. Memory and display change only on
    // success, so the swatches always match the file.
    if (m_binder->write([&] { StoreSchemeColor(schemePath(), key, color); }, [] {})) {
        m_scheme.colors[key] = color;
        showScheme();
    }
}

void TFrmPara::setSchemeFont(const QFont& font, const QColor& color) {
    if (m_binder->write([&] { StoreSchemeFont(schemePath(), font, color); }, [] {})) {
        m_scheme.font = font;
        m_scheme.fontColor = color;
        showScheme();
    }
}

bool TFrmPara::btnSaveSchemeClick() {
    const QString name = ColorSchemeFileName(edSchemeName->text());
    // An empty file name from the entered text aborts the save with a message.
    if (name.isEmpty()) {
        report(QStringLiteral("请输入配色方案名称"));
        return false;
    }
    const bool ok = m_binder->write(
        [&] {
            SaveColorScheme(QDir(m_s.stationDir).filePath(name), m_scheme);
            m_settings.set(keys::ColorConfigFn, name);
        },
        [] {});
    // The list is refilled even after a failed write, so it shows whichever files now exist.
    fillSchemeList();
    return ok;
}

void TFrmPara::selectScheme(const QString& fileName) {
    const QString before = m_settings.get(keys::ColorConfigFn);
    const bool ok = m_binder->write(
        [&] {
            // If loading throws, m_scheme keeps its old value. showScheme runs only after both the
            // load and the key write succeed.
            m_scheme = LoadColorScheme(QDir(m_s.stationDir).filePath(fileName), m_scheme);
            m_settings.set(keys::ColorConfigFn, fileName);
        },
        [&] {
            const QSignalBlocker b(cbScheme);
            cbScheme->setCurrentText(before);
        });
    if (ok)
        showScheme();
}

// ---- 节目下载

QWidget* TFrmPara::buildDownloadPage() {
    // The download page shares this dialog's binder.
    return new DownloadPage(*m_binder, m_s.downloads);
}

void TFrmPara::refresh() {
    m_binder->refresh();
    try {
        // The autostart box is not tied to a key, so the binder's refresh does not cover it.
        // Signals are blocked so showing the entry's state does not rewrite it.
        const QSignalBlocker b(chkAutoRun);
        chkAutoRun->setChecked(m_autostart.isEnabled());
    } catch (const FileError& e) {
        report(e.message());
    }
    showShutdownTable();
}

// A failed write is reported and the window still hides.
void TFrmPara::hideEvent(QHideEvent* e) {
    // When the window was last closed, as seconds of the day.
    const int now =
        m_s.secondsOfDay ? m_s.secondsOfDay() : QTime::currentTime().msecsSinceStartOfDay() / 1000;
    m_binder->write([&] { m_settings.set(keys::ShutDownTime, now); }, [] {});
    QDialog::hideEvent(e);
}

}  // namespace kavro
