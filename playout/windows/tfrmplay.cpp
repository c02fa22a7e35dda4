/*
 * Builds and runs the playout main window. At the top are the device table, the channel buttons
 * and the now-playing panel. In the middle are tabs for the per-channel schedule grids, the
 * schedule graph, the season table, time signals, the DJ live area and the play history. At the
 * bottom is the operation log pane. Every grid is a GridTableModel over a table the engine owns,
 * and the engine's and housekeeping's signals refresh these models and the labels. FormCreate runs
 * the engine's Startup with a progress window shown, and the engine's startupStep signals fill the
 * window step by step. Closing the window shuts the engine down and quits the program.
 */
#include "playout/windows/tfrmplay.h"

#include "common/fileerror.h"
#include "common/timetext.h"
#include "common/windows/schedulegriddelegate.h"
#include "playout/channelplayout.h"
#include "playout/relays.h"
#include "playout/scheduleloader.h"
#include "playout/windows/channelcontrols.h"
#include "playout/windows/devicetabledelegate.h"
#include "playout/windows/gridtablemodel.h"
#include "playout/windows/historyview.h"
#include "playout/windows/kavrologin.h"
#include "playout/windows/liveassistpage.h"
#include "playout/windows/nowplayingpanel.h"
#include "playout/windows/relaypanel.h"
#include "playout/windows/schedulegraphview.h"
#include "playout/windows/tfrmpara.h"
#include "playout/windows/tfrmpb.h"
#include "playout/windows/timesignalpage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

namespace {
// Gives every grid the same look: no row header, 17-pixel rows, no word wrap, and single whole-row
// selection. Cells are read-only, so edits go through the engine rather than the grid.
QTableView* makeGrid(QWidget* parent, const QString& name) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(17);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setWordWrap(false);
    return v;
}
}  // namespace

// Uses a login session the caller owns and keeps alive for the window's life.
TFrmPlay::TFrmPlay(PlayoutEngine& engine, LoginSession& session, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_session(session) {
    init();
}

// Creates its own LoginSession, owned by m_ownSession; m_session refers to it.
TFrmPlay::TFrmPlay(PlayoutEngine& engine, QWidget* parent)
    : QMainWindow(parent),
      m_engine(engine),
      m_ownSession(std::make_unique<LoginSession>()),
      m_session(*m_ownSession) {
    init();
}

// buildWindow must run before the connections below, because listCleared is connected to mmHis and
// the handlers use grids and labels that buildWindow creates.
void TFrmPlay::init() {
    // The program ends through this window's close or an automatic end, never because the last
    // shown window closed: with the main window hidden (in the tray, or chkShowMainWin off) the
    // login or the ad viewer is often the only window on screen.
    QApplication::setQuitOnLastWindowClosed(false);
    setObjectName(QStringLiteral("FrmPlay"));
    setWindowTitle(QStringLiteral("Kavro 播出系统"));
    buildWindow();
    connectLoginAndAdViewer();
    connect(&m_engine, &PlayoutEngine::channelChanged, this, &TFrmPlay::refreshChannel);
    connect(&m_engine, &PlayoutEngine::deviceTableChanged, this, &TFrmPlay::refreshDeviceTable);
    connect(&m_engine, &PlayoutEngine::startupStep, this, &TFrmPlay::onStartupStep);
    connect(&m_engine, &PlayoutEngine::aboutToShutDown, this, &TFrmPlay::SaveWindowLayout);
    connect(&m_engine.log(), &OperationLog::lineAdded, this, &TFrmPlay::addOperationLine);
    connect(&m_engine.log(), &OperationLog::listCleared, mmHis, &QPlainTextEdit::clear);
    connectHousekeeping();
}

// Keeps the history tab and the run-time labels in step with the engine's history and
// housekeeping.
void TFrmPlay::connectHousekeeping() {
    PlayHistory& h = m_engine.history();
    // On a reload the history path is read again, so the label names the file now in use.
    auto reload = [this] {
        lbHis->setText(HistoryLabelText(m_engine.history().path()));
        sgHis->refresh();
    };
    connect(&h, &PlayHistory::reloaded, this, reload);
    connect(&h, &PlayHistory::recordAdded, sgHis, &HistoryView::refresh);
    Housekeeping& k = m_engine.housekeeping();
    connect(&k, &Housekeeping::runTimeChanged, this, [this](qint64 run, bool longest) {
        stRunTime->setText(SecondsToTime(run));
        // plBootTime starts out showing the boot time (set in FormCreate). It is overwritten only
        // when the current run is the longest so far.
        if (longest)
            plBootTime->setText(QStringLiteral("系统单次最长运行时间 ") + SecondsToTime(run) +
                                QStringLiteral(" "));
    });
    connect(&k, &Housekeeping::weekdayChanged, lbWeek, &QLabel::setText);
    // On a new programme day, channel 1 is selected again after the date label changes.
    connect(&k, &Housekeeping::programmeDayChanged, this, [this](const QDate& day) {
        plStartDate->setText(DateText(day));
        selectChannel(1);
    });
}

// Installed on mmHis's viewport in buildWindow. Returning true consumes the double click, so the
// text edit never sees it.
bool TFrmPlay::eventFilter(QObject* watched, QEvent* event) {
    // Double-clicking the operation list closes it.
    if (watched == mmHis->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        mmHis->hide();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

TFrmPlay::~TFrmPlay() = default;

// The vertical splitter holds three parts in order: gpTop, the PageControl1 tabs and mmHis. The
// stretch factors later refer to them by these indexes.
void TFrmPlay::buildWindow() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    auto* split = new QSplitter(Qt::Vertical, central);
    outer->addWidget(split);

    gpTop = new QGroupBox(split);
    gpTop->setObjectName(QStringLiteral("gpTop"));
    auto* topLayout = new QHBoxLayout(gpTop);
    sgDeviceID = makeGrid(gpTop, QStringLiteral("sgDeviceID"));
    // The model points at the engine's device grid and reads it live, so refreshDeviceTable only
    // has to tell the view to redraw.
    m_deviceModel = new GridTableModel(&m_engine.deviceTable().grid(), this);
    sgDeviceID->setModel(m_deviceModel);
    sgDeviceID->setItemDelegate(new DeviceTableDelegate(sgDeviceID));
    sgDeviceID->horizontalHeader()->setStretchLastSection(true);
    topLayout->addWidget(sgDeviceID, 1);
    auto* buttons = new QVBoxLayout;
    btnEnable = new QPushButton(QStringLiteral("启用频道"), gpTop);
    btnEnable->setObjectName(QStringLiteral("btnEnable"));
    btnEnable->setToolTip(QStringLiteral("临时启用频道播放,建议不要经常使用!"));
    btnDisable = new QPushButton(QStringLiteral("禁用频道"), gpTop);
    btnDisable->setObjectName(QStringLiteral("btnDisable"));
    btnDisable->setToolTip(QStringLiteral("临时禁用频道播放, 建议不要经常使用!"));
    btnEditJM = new QPushButton(QStringLiteral("编辑节目表"), gpTop);
    btnEditJM->setObjectName(QStringLiteral("btnEditJM"));
    btnEditJM->setToolTip(QStringLiteral("启动节目表编辑程序"));
    btnShowHis = new QPushButton(QStringLiteral("查看信息板"), gpTop);
    btnShowHis->setObjectName(QStringLiteral("btnShowHis"));
    plBootTime = new QLabel(gpTop);
    lbMaxRunTime = new QLabel(gpTop);
    plStartDate = new QLabel(gpTop);
    plStartDate->setToolTip(QStringLiteral("当前节目日"));
    plStartTime = new QLabel(gpTop);
    plStartTime->setToolTip(QStringLiteral("每日节目起始点"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnEnable, btnDisable, btnEditJM, btnShowHis, plBootTime,
                                         lbMaxRunTime, plStartDate, plStartTime})
        buttons->addWidget(w);
    buildLoginControls(buttons);
    buttons->addStretch();
    topLayout->addLayout(buttons);
    // ChannelControls gets two callbacks: the selected channel and the 1-based current row of that
    // channel's grid. For example, a current model row of 4 gives row 5; with no current index it
    // gives 1.
    channelControls = new ChannelControls(
        m_engine.playout(), [this] { return selectedChannel(); },
        [this] {
            const QModelIndex i = channelGrids[selectedChannel() - 1]->currentIndex();
            return i.isValid() ? i.row() + 1 : 1;
        },
        gpTop);
    topLayout->addWidget(channelControls);
    nowPlaying = new NowPlayingPanel(
        m_engine, [this] { return selectedChannel(); }, gpTop);
    topLayout->addWidget(nowPlaying);

    PageControl1 = new QTabWidget(split);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl1->addTab(PageControl2, QStringLiteral("节目表"));
    // Channels are numbered from 1, while channelLabels, channelGrids and m_scheduleModels are
    // indexed from 0. Channel n is stored at n - 1 throughout the file.
    for (int n = 1; n <= kChannelCount; ++n) {
        auto* page = new QWidget;
        // Channel 1's page is named FlatSheet2; every other channel's page is named Sheet followed
        // by its number.
        page->setObjectName(n == 1 ? QStringLiteral("FlatSheet2")
                                   : QStringLiteral("Sheet%1").arg(n));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(EmptyChannelLabelText(n), page);
        label->setFixedHeight(20);
        label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        QTableView* grid = makeGrid(page, QStringLiteral("StringGrid%1").arg(n));
        auto* model = new GridTableModel(&m_engine.channel(n).schedule, this);
        grid->setModel(model);
        ApplyScheduleGridLook(grid, ScheduleGridPalette::Playout(), false);
        l->addWidget(label);
        l->addWidget(grid);
        channelLabels[n - 1] = label;
        channelGrids[n - 1] = grid;
        m_scheduleModels[n - 1] = model;
        PageControl2->addTab(page, ChannelText(n));
    }

    graphView = new ScheduleGraphView;
    PageControl1->addTab(graphView, QStringLiteral("节目表图形显示"));

    auto* seasonPage = new QWidget;
    auto* sl = new QVBoxLayout(seasonPage);
    chkUseSeason = new QCheckBox(QStringLiteral("使用作息日期"), seasonPage);
    chkUseSeason->setObjectName(QStringLiteral("chkUseSeason"));
    sgSeason = makeGrid(seasonPage, QStringLiteral("sgSeason"));
    // The season grid shows the engine's season table directly. It is refreshed after a save and
    // at the BuildChannelTabs step.
    m_seasonModel = new GridTableModel(&m_engine.seasonTable(), this);
    sgSeason->setModel(m_seasonModel);
    btnSaveSeson = new QPushButton(QStringLiteral("保存"), seasonPage);
    btnSaveSeson->setObjectName(QStringLiteral("btnSaveSeson"));
    sl->addWidget(chkUseSeason);
    sl->addWidget(sgSeason);
    sl->addWidget(btnSaveSeson);
    PageControl1->addTab(seasonPage, QStringLiteral("换季时间"));
    timeSignalPage = new TimeSignalPage(m_engine.playout().timeSignals());
    PageControl1->addTab(timeSignalPage, QStringLiteral("报时设置"));
    liveAssistPage = new LiveAssistPage(m_engine, [this] { return selectedChannel(); });
    PageControl1->addTab(liveAssistPage, QStringLiteral("DJ直播区"));

    auto* hisPage = new QWidget;
    auto* hl = new QVBoxLayout(hisPage);
    hl->setContentsMargins(0, 0, 0, 0);
    lbHis = new QLabel(HistoryLabelText(m_engine.history().path()), hisPage);
    lbHis->setObjectName(QStringLiteral("lbHis"));
    sgHis = new HistoryView(&m_engine.history().view(), hisPage);
    hl->addWidget(lbHis);
    hl->addWidget(sgHis);
    PageControl1->addTab(hisPage, QStringLiteral("播出记录"));

    mmHis = new QPlainTextEdit(split);
    mmHis->setObjectName(QStringLiteral("mmHis"));
    mmHis->setReadOnly(true);
    mmHis->setToolTip(QStringLiteral("系统操作历史记录，双击关闭"));
    // The event filter goes on the viewport, not on mmHis itself, because mouse events are
    // delivered to the viewport.
    mmHis->viewport()->installEventFilter(this);
    // The top part, the tabs and the log get space in the ratio 2:5:1.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    split->setStretchFactor(2, 1);
    setCentralWidget(central);

    stRunTime = new QLabel(this);
    stRunTime->setObjectName(QStringLiteral("stRunTime"));
    stRunTime->setToolTip(QStringLiteral("本次运行时间"));
    lbWeek = new QLabel(this);
    lbWeek->setObjectName(QStringLiteral("lbWeek"));
    statusBar()->addWidget(stRunTime);
    statusBar()->addWidget(lbWeek);
    // m_designedSize is also the fallback size in LoadWindowLayout when no saved size exists.
    resize(m_designedSize);
    setRoleCaptions();

    connect(btnEnable, &QPushButton::clicked, this,
            [this] { m_engine.playout().btnEnableClick(selectedChannel()); });
    connect(btnDisable, &QPushButton::clicked, this,
            [this] { m_engine.btnDisableClick(selectedChannel()); });
    connect(btnEditJM, &QPushButton::clicked, this, [this] { m_engine.btnEditJMClick(); });
    connect(btnShowHis, &QPushButton::clicked, this,
            [this] { mmHis->setVisible(!mmHis->isVisible()); });
    // If the setting cannot be written, a warning is shown. The grid's enabled state still follows
    // the checkbox either way.
    connect(chkUseSeason, &QCheckBox::clicked, this, [this](bool on) {
        try {
            m_engine.setUseSeason(on);
        } catch (const FileError& e) {
            QMessageBox::warning(this, windowTitle(), e.message());
        }
        sgSeason->setEnabled(on);
    });
    // The grid is refreshed whether or not the save succeeded, so it shows what the engine's table
    // holds.
    connect(btnSaveSeson, &QPushButton::clicked, this, [this] {
        try {
            m_engine.SaveSeasonTable();
        } catch (const FileError& e) {
            QMessageBox::warning(this, windowTitle(), e.message());
        }
        m_seasonModel->refresh();
    });
    // A click on a device row loads that channel's schedule into the graph even when the graph tab
    // is hidden, and tells the channel controls which channel is selected.
    connect(sgDeviceID, &QTableView::clicked, this, [this](const QModelIndex& i) {
        const int n = i.row() + 1;
        graphView->setSchedule(&m_engine.channel(n).schedule, n);
        channelControls->channelSelected(n);
    });
    // Every state change of a channel redraws the device table and that channel's grid, then
    // scrolls once to the entry now playing.
    connect(&m_engine.playout().entries(), &EntryPlayer::channelStateChanged, this, [this](int n) {
        refreshDeviceTable();
        m_scheduleModels[n - 1]->refresh();
        followPlayingRow(n);
    });
    // The graph is reloaded only when its own tab becomes current. Each such visit is written to
    // the operation log with the channel number.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) != graphView)
            return;
        const int n = selectedChannel();
        graphView->setSchedule(&m_engine.channel(n).schedule, n);
        m_engine.LogOperation(QStringLiteral("频道[") + QString::number(n) +
                              QStringLiteral("]节目表图形显示"));
    });

    // Without a system tray, m_tray stays null, and every later use checks it first.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(QStringLiteral("Kavro 播出系统"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    // A click on the tray icon toggles the window between shown and hidden.
                    if (r == QSystemTrayIcon::Trigger)
                        setVisible(!isVisible());
                });
    }
}

// On a backup machine the group title warns the operator and is drawn in red. The main role clears
// the style sheet again.
void TFrmPlay::setRoleCaptions() {
    if (m_engine.role() == PlayoutRole::Main) {
        gpTop->setTitle(QStringLiteral("频道播出状态【系统工作在主播出机状态！】"));
        gpTop->setStyleSheet(QString());
    } else {
        gpTop->setTitle(QStringLiteral("频道播出状态【系统工作在备份播出机状态，请勿随意操作！】"));
        gpTop->setStyleSheet(QStringLiteral("QGroupBox { color: red; }"));
    }
}

// Startup runs synchronously on this thread. While it runs, the engine emits progress lines and
// values into the progress window and startupStep signals into onStartupStep. Both connections are
// dropped before the progress window is destroyed, so no later signal reaches a deleted window.
StartupResult TFrmPlay::FormCreate() {
    m_progress = std::make_unique<TFrmPB>(this);
    // The window is centred by moving its own centre onto the screen's centre. Without a primary
    // screen it keeps its default place.
    if (QScreen* s = QGuiApplication::primaryScreen())
        m_progress->move(s->geometry().center() - m_progress->rect().center());
    m_progress->show();
    auto lineConn =
        connect(&m_engine, &PlayoutEngine::progressLine, m_progress.get(), &TFrmPB::addLine);
    auto valueConn =
        connect(&m_engine, &PlayoutEngine::progressValue, m_progress.get(), &TFrmPB::setProgress);
    // This is set before Startup so it shows during start-up. The housekeeping later replaces it
    // with the longest run time.
    plBootTime->setText(QStringLiteral("开机时间：") + BootTimeText() + QStringLiteral(" "));
    const StartupResult r = m_engine.Startup();
    disconnect(lineConn);
    disconnect(valueConn);
    m_progress.reset();
    return r;
}

// The engine emits these steps in its own order. LoadWindowLayout runs again at TimersStarting,
// after the window has been shown, so the saved place and column widths apply to the visible
// window.
void TFrmPlay::onStartupStep(StartupStep step) {
    switch (step) {
        case StartupStep::LoadWindowLayout:
            LoadWindowLayout();
            break;
        case StartupStep::BuildChannelTabs:
            m_seasonModel->refresh();
            chkUseSeason->setChecked(m_engine.settings().chkUseSeason());
            sgSeason->setEnabled(chkUseSeason->isChecked());
            break;
        case StartupStep::StartSettingsRead:
            plStartDate->setText(DateText(m_engine.programmeDay()));
            plStartTime->setText(SecondsToTime(m_engine.loadTimeSeconds()));
            break;
        case StartupStep::DeviceTableLoaded:
            lbMaxRunTime->setText(SecondsToTime(m_engine.settings().MaxRunTime()));
            refreshDeviceTable();
            break;
        case StartupStep::CreateSettingsWindow:
            createSettingsWindow();
            break;
        case StartupStep::CreateAdViewer:
            createAdViewer();
            // Both buttons follow chkCanChgChlState as read at this step.
            btnEnable->setEnabled(m_engine.settings().chkCanChgChlState());
            btnDisable->setEnabled(m_engine.settings().chkCanChgChlState());
            break;
        case StartupStep::ShowMainWindow:
            show();
            break;
        case StartupStep::CreateLogin:
            m_login->createLoginWindow();
            break;
        // The double-click tooltip is set on every channel grid only when the START key chkOperJMB
        // is on. Otherwise any existing tooltip is cleared.
        case StartupStep::ApplyStartOptions: {
            const bool direct = m_engine.settings().readBool(QStringLiteral("START"),
                                                             QStringLiteral("chkOperJMB"), false);
            for (QTableView* g : channelGrids)
                g->setToolTip(direct ? QStringLiteral("鼠标双击：立即播出或转播或操作设备！")
                                     : QString());
            break;
        }
        case StartupStep::LoadTimeSignals:
            timeSignalPage->refresh();
            break;
        case StartupStep::TimersStarting:
            if (m_tray)
                m_tray->show();
            LoadWindowLayout();
            selectChannel(1);
            break;
        default:
            break;
    }
}

// Channel numbers outside 1..kChannelCount are ignored.
void TFrmPlay::refreshChannel(int n) {
    if (n < 1 || n > kChannelCount)
        return;
    channelLabels[n - 1]->setText(m_engine.channel(n).label);
    m_scheduleModels[n - 1]->refresh();
    // A reloaded schedule: its first entry to play is shown again, even when it has the row number
    // of the entry that played before.
    m_followedRows[n - 1] = 0;
    // The graph is reloaded only if it already shows channel n, so it never jumps to another
    // channel.
    if (graphView->channel() == n)
        graphView->setSchedule(&m_engine.channel(n).schedule, n);
}

void TFrmPlay::refreshDeviceTable() {
    m_deviceModel->refresh();
}

// currentRow is 1-based, and 0 or less means filler music is playing. For example, when row 7
// starts with 0 followed, the grid scrolls to model row 6 and stores 7; later state changes while
// row 7 still plays do nothing.
void TFrmPlay::followPlayingRow(int n) {
    const int row = m_engine.channel(n).play.currentRow;
    if (row <= 0)
        m_followedRows[n - 1] = 0;  // filler music: the next entry is shown, whichever row
    if (row <= 0 || row == m_followedRows[n - 1])
        return;
    // Scrolled once when the entry starts: the operator may browse the schedule while it plays.
    // Scrolling moves neither the grid's current row nor any selection.
    m_followedRows[n - 1] = row;
    channelGrids[n - 1]->scrollTo(m_scheduleModels[n - 1]->index(row - 1, 0),
                                  QAbstractItemView::EnsureVisible);
}

// The channel is the device table's current row plus 1. With no current index it is channel 1.
int TFrmPlay::selectedChannel() const {
    const QModelIndex i = sgDeviceID->currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

// Adds the relay tab and links it to the main controls. It needs buildWindow to have run, because
// it uses sgDeviceID, channelControls and PageControl1.
void TFrmPlay::attachRelays(Relays& relays) {
    auto* panel = new RelayPanel(
        relays, [this] { return selectedChannel(); }, PageControl1);
    PageControl1->addTab(panel, QStringLiteral("转播"));
    // The emergency relay owns the channels until it ends: the main controls wait.
    connect(panel, &RelayPanel::emergencyChanged, this,
            [this](bool active) { gpTop->setEnabled(!active); });
    // The selection model exists once the device model is set. The relay panel follows the current
    // row, not the click, so keyboard moves also update it.
    if (QItemSelectionModel* s = sgDeviceID->selectionModel())
        connect(s, &QItemSelectionModel::currentRowChanged, panel,
                [this, panel] { panel->showChannel(selectedChannel()); });
    connect(&relays, &Relays::relayPosition, channelControls, &ChannelControls::showRelayPosition);
    // createSettingsWindow is called before m_para is used.
    connect(panel, &RelayPanel::controlRequested, this, [this] {
        createSettingsWindow();
        m_para->showSerialControlPage();
    });
}

// selectedChannel reads the current index, so setting it here matters as much as the highlighted
// row. The channel controls are told directly because no click signal fires.
void TFrmPlay::selectChannel(int n) {
    sgDeviceID->selectRow(n - 1);
    sgDeviceID->setCurrentIndex(m_deviceModel->index(n - 1, 0));
    channelControls->channelSelected(n);
}

// The pane only grows. It is emptied through the listCleared connection made in init.
void TFrmPlay::addOperationLine(const QString& line) {
    // The log empties its list (listCleared) past a thousand lines; the file keeps everything.
    mmHis->appendPlainText(line);
}

// Column widths are taken from channel 1's grid only, and LoadWindowLayout applies them to every
// channel grid. A failed write stops the remaining writes and is logged instead of being raised.
void TFrmPlay::SaveWindowLayout() {
    KavroSettings& s = m_engine.settings();
    const QString start = QStringLiteral("START");
    try {
        s.writeInt(start, QStringLiteral("WindowsL"), x());
        s.writeInt(start, QStringLiteral("WindowsT"), y());
        s.writeInt(start, QStringLiteral("WindowsW"), width());
        s.writeInt(start, QStringLiteral("WindowsH"), height());
        QTableView* g = channelGrids[0];
        for (int c = 0; c < g->model()->columnCount(); ++c)
            s.writeInt(QStringLiteral("每列宽度"), QStringLiteral("ColWidth-%1").arg(c),
                       g->columnWidth(c));
    } catch (const FileError& e) {
        m_engine.LogOperation(QStringLiteral("保存窗口布局失败:") + e.message());
    }
}

// Column widths are read only if the 每列宽度 section exists; inside it, a missing key gives 40. The
// position defaults to 0,0 and the size to m_designedSize.
void TFrmPlay::LoadWindowLayout() {
    KavroSettings& s = m_engine.settings();
    const QString widths = QStringLiteral("每列宽度");
    if (s.sectionExists(widths)) {
        for (QTableView* g : channelGrids)
            for (int c = 0; c < g->model()->columnCount(); ++c)
                g->setColumnWidth(c, s.readInt(widths, QStringLiteral("ColWidth-%1").arg(c), 40));
    }
    const QString start = QStringLiteral("START");
    move(s.readInt(start, QStringLiteral("WindowsL"), 0),
         s.readInt(start, QStringLiteral("WindowsT"), 0));
    resize(s.readInt(start, QStringLiteral("WindowsW"), m_designedSize.width()),
           s.readInt(start, QStringLiteral("WindowsH"), m_designedSize.height()));
}

// m_closed makes this run once, so a second close does not call Shutdown again.
void TFrmPlay::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    m_engine.Shutdown();  // emits aboutToShutDown, which saves the layout first
    if (m_tray)
        m_tray->hide();
}

// quit is needed here because init turned off quitting when the last window closes.
void TFrmPlay::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
    QApplication::quit();
}

}  // namespace kavro
