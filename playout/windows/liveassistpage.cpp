/*
 * Builds the DJ live-assist page: the live programme list, the sound-effects list and an overlay
 * section, all wired to a LiveAssist object reached through m_live that provides both lists, their
 * players and the overlay. Lists are shown through editable grid models, and refreshList must
 * follow every change to a list so that the view and the file-name box catch up. Controls are
 * filled from LiveAssist only after the engine reports start-up finished, and the engine's time
 * tick drives the countdown bars. Player, overlay and save errors all go through report(), which
 * logs and then warns.
 */
#include "playout/windows/liveassistpage.h"

#include "audio/dsmixer.h"
#include "common/fileerror.h"
#include "common/windows/namedcontrol.h"
#include "playout/liveassist.h"
#include "playout/livecover.h"
#include "playout/playoutengine.h"
#include "playout/windows/gridtablemodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The grid of a list: the title (the remark) is the one cell the presenter edits.
class LiveListModel : public GridTableModel {
public:
    // Keeps its own non-const pointer, since the base model holds the table as const and setData
    // must write to it.
    LiveListModel(GridTable* table, QObject* parent)
        : GridTableModel(table, parent), m_table(table) {}
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = GridTableModel::flags(index);
        // Only the title column becomes editable; every other column keeps the base flags.
        if (index.column() == LiveList::kColTitle)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Editors ask for EditRole, which the base data() answers with nothing; returning the cell
        // here opens the editor on the current title, again one row past the header.
        if (role == Qt::EditRole)
            return m_table->cell(index.column(), index.row() + 1);
        return GridTableModel::data(index, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != LiveList::kColTitle)
            return false;
        // Writes to grid row index + 1 and signals just this cell as changed, so the view repaints
        // it without a model refresh.
        m_table->setCell(index.column(), index.row() + 1, value.toString());
        emit dataChanged(index, index);
        return true;
    }

private:
    GridTable* m_table;
};

// Each helper creates a control inside the given parent and passes it through Named with its
// object name and caption.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QPushButton(caption, parent), name, caption);
}

// The caption doubles as the tool tip, since a bare slider has no label.
QSlider* bar(QWidget* parent, const char* name, const QString& caption, int min, int max,
             int value) {
    auto* s = Named(new QSlider(Qt::Horizontal, parent), name, caption);
    s->setRange(min, max);
    s->setValue(value);
    s->setToolTip(caption);
    return s;
}

QProgressBar* progress(QWidget* parent, const char* name, const QString& caption) {
    auto* p = Named(new QProgressBar(parent), name, caption);
    p->setToolTip(caption);
    p->setTextVisible(true);
    p->setValue(0);
    return p;
}

// Lists edit only on double click or the edit key, select one whole row, and raise a context-menu
// request for the page's popup menus.
QTableView* listView(QWidget* parent, const char* name, const QString& caption) {
    auto* v = Named(new QTableView(parent), name, caption);
    v->verticalHeader()->hide();
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    return v;
}

// Returns the grid row (model row + 1) of the current index, or -1 when nothing is current;
// callers hand it straight to list and player methods.
int currentRowOf(QTableView* view) {
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() + 1 : -1;
}

// Red sits in the low byte and blue in the third, so 0x0000FF gives pure red and 0xFF0000 pure
// blue.
QString colourSheet(quint32 bgr) {
    const QColor c(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    return QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(c.name());
}

}  // namespace

LiveAssistPage::LiveAssistPage(PlayoutEngine& engine, std::function<int()> currentChannel,
                               QWidget* parent)
    : QWidget(parent), m_engine(engine), m_currentChannel(std::move(currentChannel)) {
    setObjectName(QStringLiteral("LiveAssistPage"));
    // LiveAssist has the page as parent, so Qt deletes it with the page; the lists and players the
    // lambdas below capture by reference are obtained from it.
    m_live = new LiveAssist(engine.outputs().audioDevices(), engine.clock(), engine.settings(),
                            engine.channels(), engine.paths().stationDir, this);
    auto* top = new QHBoxLayout;
    top->addWidget(buildLivePart(), 3);
    top->addWidget(buildEffectsPart(), 2);
    // The page scrolls rather than setting the main window's smallest height.
    auto* content = new QWidget;
    auto* cl = new QVBoxLayout(content);
    cl->addLayout(top, 1);
    cl->addWidget(buildOverlayPart());
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scroll);

    // List and player wiring needs the buttons the build functions created, so it must follow
    // them.
    connectList(m_live->liveList());
    connectList(m_live->effectsList());
    connectPlayer(m_live->livePlayer(), sgManu, cbManuDevID, VolManu, btnPlayManu, btnPauseManu,
                  btnStopManu, btnChangeSoundCard);
    connectPlayer(m_live->effectsPlayer(), sgAudio, cbAudioDevID, VolAudio, btnPlayAudio,
                  btnPauseAudio, btnStopAudio, btnChangeSoundCard2);
    connect(btnPlayOut, &QPushButton::clicked, this, [this] { m_live->livePlayer().FadeOut(); });
    connect(chkManu, &QCheckBox::toggled, this, [this](bool on) { m_live->SetContinuous(on); });
    // Switching covers on shows the current row's cover at once; switching off hides the label,
    // and showRow then returns early.
    connect(chkShowMP3Pic, &QCheckBox::toggled, this, [this](bool on) {
        m_live->SetShowCover(on);
        imgCover->setVisible(on);
        showRow(currentRowOf(sgManu));
    });
    // currentRowChanged gives a model row; adding one makes it a grid row.
    connect(sgManu->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { showRow(i.row() + 1); });
    // Presses on the two progress bars and Delete on the live list are handled in eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(pbManu), static_cast<QWidget*>(pbInverse2)})
        w->installEventFilter(this);
    sgManu->installEventFilter(this);
    // restore fills the device boxes and controls from LiveAssist once the engine reports start-up
    // finished.
    connect(&engine, &PlayoutEngine::checkTimeTick, this, &LiveAssistPage::refreshCountdowns);
    connect(&engine, &PlayoutEngine::startupFinished, this, &LiveAssistPage::restore);
}

QWidget* LiveAssistPage::buildLivePart() {
    auto* box = new QGroupBox(QStringLiteral("直播节目表"), this);
    sgManu = listView(box, "sgManu", QStringLiteral("直播节目表"));
    // The model reads the list's grid in place, so refreshList must follow any change made to the
    // list.
    m_manuModel = new LiveListModel(&m_live->liveList().grid(), this);
    sgManu->setModel(m_manuModel);
    edManuFile = Named(new QLineEdit(box), "edManuFile", QStringLiteral("直播节目表文件"));
    edManuFile->setReadOnly(true);
    btnOpenManuTab = button(box, "btnOpenManuTab", QStringLiteral("打开直播节目表"));
    btnSaveManuFile = button(box, "btnSaveManuFile", QStringLiteral("保存直播节目表"));
    btnSaveAsManuFile = button(box, "btnSaveAsManuFile", QStringLiteral("直播节目表另存为"));
    btnOpenMP3 = button(box, "btnOpenMP3", QStringLiteral("加入MP3文件到直播节目表"));
    btnPlayManu = button(box, "btnPlayManu", QStringLiteral("播放"));
    btnPauseManu = button(box, "btnPauseManu", QStringLiteral("暂停/继续"));
    btnStopManu = button(box, "btnStopManu", QStringLiteral("停止"));
    btnPlayOut = button(box, "btnPlayOut", QStringLiteral("开始5秒淡出结束"));
    btnChangeSoundCard = button(box, "btnChangeSoundCard", QStringLiteral("更换播出声卡设备"));
    cbManuDevID = Named(new QComboBox(box), "cbManuDevID", QStringLiteral("设备"));
    chkManu = Named(new QCheckBox(QStringLiteral("连续播放"), box), "chkManu",
                    QStringLiteral("连续播放"));
    chkShowMP3Pic = Named(new QCheckBox(QStringLiteral("显示MP3音乐封面"), box), "chkShowMP3Pic",
                          QStringLiteral("显示MP3音乐封面"));
    pbManu = progress(box, "pbManu", QStringLiteral("进度"));
    VolManu = bar(box, "VolManu", QStringLiteral("音量"), LivePlayer::kMinVolume,
                  LivePlayer::kMaxVolume, -100);
    pbInverse = progress(box, "pbInverse", QStringLiteral("30秒倒计时"));
    // This initial range is the player's countdown length; refreshCountdowns later replaces it
    // with each countdown's barMax.
    pbInverse->setRange(0, LivePlayer::kCountdownMs);
    imgCover = Named(new QLabel(box), "imgCover", QStringLiteral("MP3音乐封面"));
    imgCover->setFixedSize(120, 120);
    imgCover->setScaledContents(true);
    mmComm = Named(new QPlainTextEdit(box), "mmComm", QStringLiteral("注释"));
    mmComm->setReadOnly(true);
    mmComm->setMaximumHeight(120);

    // The menu is a child of the list view, so it is deleted with it; every action works on
    // sgManu's current row.
    ppManu = new QMenu(sgManu);
    ppManu->setObjectName(QStringLiteral("ppManu"));
    QAction* info = ppManu->addAction(QStringLiteral("重新获取歌曲信息"));
    info->setObjectName(QStringLiteral("mnGetMP3Info"));
    QAction* del = ppManu->addAction(QStringLiteral("删除当前行记录"));
    del->setObjectName(QStringLiteral("mnDelManu"));
    QAction* all = ppManu->addAction(QStringLiteral("清空直播节目表"));
    all->setObjectName(QStringLiteral("mnDelManuAll"));
    LiveList& list = m_live->liveList();
    connect(info, &QAction::triggered, this, [this, &list] {
        QString comment;
        // The comment box changes only when rereading succeeds, but the grid is refreshed either
        // way.
        if (list.rereadInfo(currentRowOf(sgManu), &comment))
            mmComm->setPlainText(comment);
        refreshList(list);
    });
    connect(del, &QAction::triggered, this, [this, &list] {
        // With no current row, -1 is passed on to removeRow.
        list.removeRow(currentRowOf(sgManu));
        refreshList(list);
    });
    connect(all, &QAction::triggered, this, [this, &list] {
        list.clear();
        refreshList(list);
    });
    connect(sgManu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ppManu->popup(sgManu->viewport()->mapToGlobal(p)); });

    auto* files = new QHBoxLayout;
    files->addWidget(edManuFile, 1);
    for (QPushButton* b : {btnOpenManuTab, btnSaveManuFile, btnSaveAsManuFile, btnOpenMP3})
        files->addWidget(b);
    auto* controls = new QGridLayout;
    controls->addWidget(btnPlayManu, 0, 0);
    controls->addWidget(btnPauseManu, 0, 1);
    controls->addWidget(btnStopManu, 0, 2);
    controls->addWidget(btnPlayOut, 0, 3);
    controls->addWidget(new QLabel(QStringLiteral("设备"), box), 1, 0);
    controls->addWidget(cbManuDevID, 1, 1, 1, 2);
    controls->addWidget(btnChangeSoundCard, 1, 3);
    controls->addWidget(chkManu, 2, 0, 1, 2);
    controls->addWidget(chkShowMP3Pic, 2, 2, 1, 2);
    controls->addWidget(pbManu, 3, 0, 1, 4);
    controls->addWidget(VolManu, 4, 0, 1, 4);
    controls->addWidget(pbInverse, 5, 0, 1, 4);
    auto* cover = new QVBoxLayout;
    cover->addWidget(imgCover);
    cover->addWidget(mmComm);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(controls, 1);
    bottom->addLayout(cover);
    auto* l = new QVBoxLayout(box);
    l->addLayout(files);
    l->addWidget(sgManu, 1);
    l->addLayout(bottom);

    connect(btnOpenMP3, &QPushButton::clicked, this, [this, &list] {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, btnOpenMP3->text(), QString(), QStringLiteral("MP3音频文件(*.mp3)"));
        addFiles(list, files);
    });
    return box;
}

QWidget* LiveAssistPage::buildEffectsPart() {
    auto* box = new QGroupBox(QStringLiteral("音效列表"), this);
    sgAudio = listView(box, "sgAudio", QStringLiteral("音效列表"));
    m_audioModel = new LiveListModel(&m_live->effectsList().grid(), this);
    sgAudio->setModel(m_audioModel);
    edAudioFile = Named(new QLineEdit(box), "edAudioFile", QStringLiteral("音效列表文件"));
    edAudioFile->setReadOnly(true);
    btnOpenAudioFile = button(box, "btnOpenAudioFile", QStringLiteral("打开音效列表"));
    btnSaveAudioFile = button(box, "btnSaveAudioFile", QStringLiteral("保存音效列表"));
    btnSaveAsAudioFile = button(box, "btnSaveAsAudioFile", QStringLiteral("音效列表另存为"));
    btnOpenMusic = button(box, "btnOpenMusic", QStringLiteral("加入音频文件到音效列表"));
    btnPlayAudio = button(box, "btnPlayAudio", QStringLiteral("播放"));
    btnPauseAudio = button(box, "btnPauseAudio", QStringLiteral("暂停/继续"));
    btnStopAudio = button(box, "btnStopAudio", QStringLiteral("停止"));
    btnChangeSoundCard2 = button(box, "btnChangeSoundCard2", QStringLiteral("更换播出声卡设备"));
    cbAudioDevID = Named(new QComboBox(box), "cbAudioDevID", QStringLiteral("播放设备"));
    VolAudio = bar(box, "VolAudio", QStringLiteral("音量"), LivePlayer::kMinVolume,
                   LivePlayer::kMaxVolume, -100);
    pbInverse2 = progress(box, "pbInverse2", QStringLiteral("倒计时"));

    ppAudio = new QMenu(sgAudio);
    ppAudio->setObjectName(QStringLiteral("ppAudio"));
    QAction* del = ppAudio->addAction(QStringLiteral("删除当前记录"));
    del->setObjectName(QStringLiteral("mnDelAudio"));
    QAction* all = ppAudio->addAction(QStringLiteral("清空有效列表"));
    all->setObjectName(QStringLiteral("mnEmptyAudio"));
    LiveList& list = m_live->effectsList();
    connect(del, &QAction::triggered, this, [this, &list] {
        list.removeRow(currentRowOf(sgAudio));
        refreshList(list);
    });
    connect(all, &QAction::triggered, this, [this, &list] {
        list.clear();
        refreshList(list);
    });
    connect(sgAudio, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ppAudio->popup(sgAudio->viewport()->mapToGlobal(p)); });
    connect(btnOpenMusic, &QPushButton::clicked, this, [this, &list] {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, btnOpenMusic->text(), QString(), QStringLiteral("MP3音频文件(*.mp3)"));
        addFiles(list, files);
    });

    auto* files = new QGridLayout;
    files->addWidget(edAudioFile, 0, 0, 1, 2);
    files->addWidget(btnOpenAudioFile, 1, 0);
    files->addWidget(btnSaveAudioFile, 1, 1);
    files->addWidget(btnSaveAsAudioFile, 2, 0);
    files->addWidget(btnOpenMusic, 2, 1);
    auto* controls = new QGridLayout;
    controls->addWidget(btnPlayAudio, 0, 0);
    controls->addWidget(btnPauseAudio, 0, 1);
    controls->addWidget(btnStopAudio, 0, 2);
    controls->addWidget(new QLabel(QStringLiteral("播放设备"), box), 1, 0);
    controls->addWidget(cbAudioDevID, 1, 1);
    controls->addWidget(btnChangeSoundCard2, 1, 2);
    controls->addWidget(VolAudio, 2, 0, 1, 3);
    controls->addWidget(pbInverse2, 3, 0, 1, 3);
    auto* l = new QVBoxLayout(box);
    l->addLayout(files);
    l->addWidget(sgAudio, 1);
    l->addLayout(controls);
    return box;
}

QWidget* LiveAssistPage::buildOverlayPart() {
    auto* box = new QGroupBox(QStringLiteral("叠加播出"), this);
    btnAppendMixerChl = button(box, "btnAppendMixerChl", QStringLiteral("叠加播出"));
    plFileName = Named(new QLabel(box), "plFileName", QStringLiteral("叠加文件"));
    btnSendOut = button(box, "btnSendOut", QStringLiteral("送出音频"));
    btnStopADD = button(box, "btnStopADD", QStringLiteral("停止叠加播放"));
    chkAppendLoop = Named(new QCheckBox(QStringLiteral("循环播出"), box), "chkAppendLoop",
                          QStringLiteral("循环播出"));
    TrackBarVolAdd = bar(box, "TrackBarVolAdd", QStringLiteral("设置播出音量大小"),
                         LiveOverlay::kMinVolume, LiveOverlay::kMaxVolume, -500);
    // Balance spans -10000..10000 and starts at 50 until restore loads the saved pan.
    TrackBarBanAdd = bar(box, "TrackBarBanAdd", QStringLiteral("设置音量平衡"), -10000, 10000, 50);
    rdAChl = Named(new QRadioButton(QStringLiteral("当前频道"), box), "rdAChl",
                   QStringLiteral("当前频道"));
    rdChkChl = Named(new QRadioButton(QStringLiteral("选中频道"), box), "rdChkChl",
                     QStringLiteral("选中频道"));
    // The current channel is the default target; the checkable channel list matters only when
    // rdChkChl is chosen.
    rdAChl->setChecked(true);
    chkChl = Named(new QListWidget(box), "chkChl", QStringLiteral("频道"));
    chkChl->setFlow(QListView::LeftToRight);
    chkChl->setMaximumHeight(32);
    // One checkable item per channel, numbered from 1; overlayTargets turns item i into channel i
    // + 1.
    for (int n = 1; n <= kChannelCount; ++n) {
        auto* item = new QListWidgetItem(ChannelText(n), chkChl);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* g = new QGridLayout(box);
    g->addWidget(btnAppendMixerChl, 0, 0);
    g->addWidget(plFileName, 0, 1, 1, 3);
    g->addWidget(btnSendOut, 0, 4);
    g->addWidget(btnStopADD, 0, 5);
    g->addWidget(rdAChl, 1, 0);
    g->addWidget(rdChkChl, 1, 1);
    g->addWidget(chkChl, 1, 2, 1, 3);
    g->addWidget(chkAppendLoop, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("音量"), box), 2, 0);
    g->addWidget(TrackBarVolAdd, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("平衡"), box), 2, 3);
    g->addWidget(TrackBarBanAdd, 2, 4, 1, 2);

    connect(btnAppendMixerChl, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, btnAppendMixerChl->text(), QString(),
                                         QStringLiteral("Audio files (*.wav *.mp3 *.wma)"));
        // Cancelling keeps the previous overlay file.
        if (file.isEmpty())
            return;
        plFileName->setText(file);
        m_live->SetOverlayFile(file);
    });
    connect(btnSendOut, &QPushButton::clicked, this, &LiveAssistPage::sendOut);
    connect(btnStopADD, &QPushButton::clicked, this, &LiveAssistPage::stopOverlay);
    // Loop goes to the current channel's overlay whatever the radio buttons say, and is also
    // stored as the page setting for later sends.
    connect(chkAppendLoop, &QCheckBox::toggled, this, [this](bool on) {
        m_live->overlay().SetLoop(m_currentChannel(), on);
        m_live->SetOverlayLoop(on);
    });
    connect(TrackBarVolAdd, &QSlider::valueChanged, this, &LiveAssistPage::overlayVolumeChanged);
    connect(TrackBarBanAdd, &QSlider::valueChanged, this, &LiveAssistPage::overlayPanChanged);
    // Overlay errors are reported through the page, like player errors.
    m_live->overlay().onError = [this](const QString& m) { report(m); };
    return box;
}

// Both lists share this wiring; the list's kind picks its buttons and its file filter, .ZBT or
// .YXT.
void LiveAssistPage::connectList(LiveList& list) {
    const bool live = list.kind() == LiveListKind::Live;
    QPushButton* open = live ? btnOpenManuTab : btnOpenAudioFile;
    QPushButton* save = live ? btnSaveManuFile : btnSaveAudioFile;
    QPushButton* saveAs = live ? btnSaveAsManuFile : btnSaveAsAudioFile;
    const QString filter =
        live ? QStringLiteral("直播节目表(*.ZBT)") : QStringLiteral("音效列表(*.YXT)");
    // open and filter are captured by value because these locals end with the function.
    connect(open, &QPushButton::clicked, this, [this, &list, open, filter] {
        const QString path = QFileDialog::getOpenFileName(this, open->text(), QString(), filter);
        if (!path.isEmpty())
            openList(list, path);
    });
    connect(save, &QPushButton::clicked, this, [this, &list] { saveList(list, false); });
    connect(saveAs, &QPushButton::clicked, this, [this, &list] { saveList(list, true); });
}

void LiveAssistPage::connectPlayer(LivePlayer& player, QTableView* view, QComboBox* devices,
                                   QSlider* volume, QPushButton* play, QPushButton* pause,
                                   QPushButton* stop, QPushButton* change) {
    // Play receives the grid row of the view's current index, or -1 when there is none.
    connect(play, &QPushButton::clicked, this,
            [&player, view] { player.Play(currentRowOf(view)); });
    connect(pause, &QPushButton::clicked, this, [&player] { player.PauseOrContinue(); });
    connect(stop, &QPushButton::clicked, this, [&player] { player.Stop(); });
    connect(change, &QPushButton::clicked, this, [&player] { player.ChangeSoundCard(); });
    // activated fires only on a user's choice, not on setCurrentIndex in restore, so restoring
    // does not choose the device again.
    connect(devices, &QComboBox::activated, this,
            [this, &player](int index) { m_live->ChooseDevice(player, index); });
    connect(volume, &QSlider::valueChanged, this, [&player](int v) { player.setVolume(v); });
    // The player reports grid rows; subtracting one gives the model row to make current, which for
    // the live list also updates the cover through currentRowChanged.
    connect(&player, &LivePlayer::rowStarted, this,
            [view](int row) { view->setCurrentIndex(view->model()->index(row - 1, 0)); });
    connect(&player, &LivePlayer::error, this, &LiveAssistPage::report);
}

// The device boxes are refilled first, so the device indices Restore loads select real entries.
void LiveAssistPage::restore() {
    for (QComboBox* c : {cbManuDevID, cbAudioDevID}) {
        c->clear();
        c->addItems(m_engine.deviceList());
    }
    m_live->Restore();
    cbManuDevID->setCurrentIndex(m_live->livePlayer().deviceIndex());
    cbAudioDevID->setCurrentIndex(m_live->effectsPlayer().deviceIndex());
    chkManu->setChecked(m_live->livePlayer().continuous());
    chkShowMP3Pic->setChecked(m_live->showCover());
    imgCover->setVisible(m_live->showCover());
    plFileName->setText(m_live->overlayFile());
    chkAppendLoop->setChecked(m_live->overlayLoop());
    // The flag stops the slider handlers from sending these stored values back to the overlay as
    // if the presenter had moved them.
    m_showingOverlayValues = true;
    TrackBarVolAdd->setValue(m_live->overlayVolume());
    TrackBarBanAdd->setValue(m_live->overlayPan());
    m_showingOverlayValues = false;
    refreshList(m_live->liveList());
    refreshList(m_live->effectsList());
}

// The edit box shows only the file name of the list's path, and stays empty for a list with no
// path.
void LiveAssistPage::refreshList(LiveList& list) {
    const bool live = list.kind() == LiveListKind::Live;
    (live ? m_manuModel : m_audioModel)->refresh();
    (live ? edManuFile : edAudioFile)->setText(QFileInfo(list.path()).fileName());
}

void LiveAssistPage::openList(LiveList& list, const QString& path) {
    // A failed open leaves the view as it was.
    if (!m_live->OpenList(list, path))
        return;
    refreshList(list);
}

void LiveAssistPage::saveList(LiveList& list, bool asNew) {
    try {
        // A list with no path yet is always saved as new, so Save on a fresh list asks for a file
        // name.
        if (asNew || list.path().isEmpty()) {
            const QString path = QFileDialog::getSaveFileName(
                this, QString(), QString(), QStringLiteral("*") + list.extension());
            // A cancelled dialog returns before the refresh.
            if (path.isEmpty())
                return;
            m_live->SaveListAs(list, path);
        } else {
            list.save();
        }
    } catch (const FileError& e) {
        // A failed save is reported, and the refresh below still runs so the file box shows
        // whatever path the list now holds.
        report(e.message());
    }
    refreshList(list);
}

void LiveAssistPage::addFiles(LiveList& list, const QStringList& files) {
    QString comment;
    // When nothing was added there is no refresh and the selection stays.
    if (list.addFiles(files, &comment) == 0)
        return;
    refreshList(list);
    QTableView* view = list.kind() == LiveListKind::Live ? sgManu : sgAudio;
    // The grid records the row it moved to; converting that to a model row makes it current.
    view->setCurrentIndex(view->model()->index(list.grid().currentRow() - 1, 0));
    // Only the live list has a comment box.
    if (list.kind() == LiveListKind::Live)
        mmComm->setPlainText(comment);
}

void LiveAssistPage::showRow(int row) {
    LiveList& list = m_live->liveList();
    // With covers hidden, the label and comment keep what they last showed.
    if (!chkShowMP3Pic->isChecked())
        return;
    const QString path = list.filePath(row);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        imgCover->clear();
        mmComm->clear();
        return;
    }
    const SongCover cover = ReadSongCover(path);
    // Data that is not a valid JPEG gives a null image and a cleared label, but the comment is
    // still shown.
    const QImage image = QImage::fromData(cover.jpeg, "JPEG");
    if (image.isNull())
        imgCover->clear();
    else
        imgCover->setPixmap(QPixmap::fromImage(image));
    mmComm->setPlainText(cover.comment);
}

QList<int> LiveAssistPage::overlayTargets() const {
    // Current-channel mode targets only the channel the callback names, even when items are
    // checked.
    if (rdAChl->isChecked())
        return {m_currentChannel()};
    QList<int> checked;
    for (int i = 0; i < chkChl->count(); ++i)
        if (chkChl->item(i)->checkState() == Qt::Checked)
            checked << i + 1;
    return checked;
}

void LiveAssistPage::sendOut() {
    LiveOverlay& o = m_live->overlay();
    const QString file = plFileName->text();
    // For the current channel, that channel's own overlay volume and pan are shown after the send,
    // with the flag keeping the handlers from writing them back; for checked channels the slider
    // values are sent together with the file.
    if (rdAChl->isChecked()) {
        const int channel = m_currentChannel();
        // A failed send leaves the sliders as they were.
        if (!o.SendToChannel(channel, file, chkAppendLoop->isChecked()))
            return;
        m_showingOverlayValues = true;
        TrackBarVolAdd->setValue(o.volume(channel));
        TrackBarBanAdd->setValue(o.pan(channel));
        m_showingOverlayValues = false;
    } else {
        o.SendToChannels(overlayTargets(), file, chkAppendLoop->isChecked(),
                         TrackBarVolAdd->value(), TrackBarBanAdd->value());
    }
}

void LiveAssistPage::stopOverlay() {
    // Stop uses the same targets as a send, so switching the radio button between sending and
    // stopping stops a different set.
    m_live->overlay().Stop(overlayTargets());
}

void LiveAssistPage::overlayVolumeChanged(int value) {
    if (m_showingOverlayValues)
        return;
    // Ignored while restore or sendOut sets the sliders; otherwise applied to the current targets,
    // with the last argument true in checked-channel mode.
    m_live->SetOverlayVolume(overlayTargets(), value, !rdAChl->isChecked());
}

void LiveAssistPage::overlayPanChanged(int value) {
    if (m_showingOverlayValues)
        return;
    m_live->SetOverlayPan(overlayTargets(), value, !rdAChl->isChecked());
}

void LiveAssistPage::refreshCountdowns() {
    const LiveCountdown live = m_live->livePlayer().countdown();
    // Bars change only while their player plays, so a stopped player's bars keep their last state.
    if (live.playing) {
        // A range of 0..0 would turn the bar into a busy indicator; qMax keeps it at least 0..1.
        pbManu->setRange(0, qMax(live.lengthMs, 1));
        pbManu->setValue(live.positionMs);
        pbManu->setToolTip(m_live->livePlayer().hint());
        pbInverse->setRange(0, live.barMax);
        pbInverse->setValue(live.barPosition);
        pbInverse->setFormat(live.text);
        // The chunk colour follows the countdown's colour value on each tick.
        pbInverse->setStyleSheet(colourSheet(live.colour));
    }
    const LiveCountdown fx = m_live->effectsPlayer().countdown();
    if (fx.playing) {
        pbInverse2->setRange(0, qMax(fx.barMax, 1));
        pbInverse2->setValue(fx.barPosition);
        pbInverse2->setFormat(fx.text);
        pbInverse2->setToolTip(m_live->effectsPlayer().hint());
    }
}

void LiveAssistPage::report(const QString& message) {
    m_engine.LogOperation(message);
    // The message is logged first, then a modal warning blocks until dismissed.
    QMessageBox::warning(this, QStringLiteral("DJ直播区"), message);
}

bool LiveAssistPage::eventFilter(QObject* watched, QEvent* event) {
    // A click on either bar hands its x and the bar's width to that bar's player, for example x 50
    // on a 200-pixel bar, then repaints the bars at once instead of waiting for the tick; the
    // event is consumed.
    if (event->type() == QEvent::MouseButtonPress && (watched == pbManu || watched == pbInverse2)) {
        auto* w = static_cast<QWidget*>(watched);
        const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        LivePlayer& p = watched == pbManu ? m_live->livePlayer() : m_live->effectsPlayer();
        p.SeekClick(x, w->width());
        refreshCountdowns();
        return true;
    }
    // Delete removes the current live row, except in the title column, where the key goes on to
    // the view.
    if (watched == sgManu && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        sgManu->currentIndex().column() != LiveList::kColTitle) {
        m_live->liveList().removeRow(currentRowOf(sgManu));
        refreshList(m_live->liveList());
        return true;
    }
    // All other events get the default handling.
    return QWidget::eventFilter(watched, event);
}

}  // namespace kavro
