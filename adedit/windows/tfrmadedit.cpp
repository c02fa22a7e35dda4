/*
 * Runs the ad editor window for one channel at a time: an ad list, the channel's slot table and a
 * read-only line-up of the selected slot, with weekday boxes, a level combo, copy, upload and a
 * preview player. All the data lives in m_editor; the three AdGridModels show its tables and
 * m_lineUp by raw pointer, so every handler that changes data resets the affected models and then
 * calls Refresh, ShowSelection or ShowLineUp to bring the selection back. The weekday and level
 * controls write to the editor only when its filling flag is off, which ShowSelection sets while
 * it fills them. Dialogs go through the prompt services when given, otherwise through Qt dialogs.
 */
#include "adedit/windows/tfrmadedit.h"

#include "adedit/windows/adgridmodel.h"
#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/timetext.h"
#include "common/windows/namedcontrol.h"
#include "common/windows/windowplace.h"
#include "downloader/windows/tfrmupload.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

namespace {

const QString kSuiteName = QStringLiteral("Kavro");
const QString kFileFilter = QStringLiteral("音频文件 (*.MP3 *.mp3 *.WMA *.wma *.WAV *.wav)");
// Index i names checkbox cbWeekday[i] and the i-th entry of the editor's weekday list.
const char* const kWeekdayNames[7] = {"一", "二", "三", "四", "五", "六", "日"};

// In-place editing with the stored form's mask ("0000-00-00", "00:00:00").
class MaskDelegate : public QStyledItemDelegate {
public:
    MaskDelegate(QHash<int, QString> masks, QObject* parent)
        : QStyledItemDelegate(parent), m_masks(std::move(masks)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only line edits get a mask; columns without one keep the default editor.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_masks.contains(index.column()))
            line->setInputMask(m_masks.value(index.column()));
        return editor;
    }

private:
    QHash<int, QString> m_masks;
};

QTableView* MakeGrid(QWidget* parent, const QString& name, const QString& accessible,
                     const QString& hint) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setAccessibleName(accessible);
    view->setToolTip(hint);
    // In-place editing starts only on double click or the edit key; the line-up grid turns even
    // that off below.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    // Row height follows the font, plus 6 pixels of room.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text,
                        const QString& hint = QString()) {
    return Named(new QPushButton(text, parent), name, text, hint);
}

QComboBox* ChannelCombo(QWidget* parent, const QString& name, const QString& accessible) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessible);
    // Item n carries n as data; elsewhere channel = index + 1.
    for (int n = 1; n <= 8; ++n)
        combo->addItem(QString::number(n), n);
    return combo;
}

}  // namespace

TFrmAdEdit::TFrmAdEdit(AdEditorServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_services(std::move(services)),
      m_editor(m_services.stationDir, m_services.durations),
      m_lineUp(AdLineUpCaptions().size(), 2) {
    setObjectName(QStringLiteral("FrmAdEdit"));
    setWindowTitle(kSuiteName + QStringLiteral(" - 广告编排程序"));

    cbChannel = ChannelCombo(this, QStringLiteral("cbChannel"), QStringLiteral("频道："));
    cbTarget = ChannelCombo(this, QStringLiteral("cbTarget"), QStringLiteral("复制目标频道"));
    // Index 1 is channel 2, so the copy target differs from channel 1, which opens first.
    cbTarget->setCurrentIndex(1);
    sgAdList = MakeGrid(this, QStringLiteral("sgAdList"), QStringLiteral("广告表"),
                        QStringLiteral("双击文件名选择广告文件（可多选），双击时长重新测量"));
    sgSlots = MakeGrid(this, QStringLiteral("sgSlots"), QStringLiteral("广告时段选择/编辑"),
                       QStringLiteral("点击“播出”选择所选广告的时段，点击“定时”切换定时时段"));
    sgLineUp = MakeGrid(this, QStringLiteral("sgLineUp"), QStringLiteral("某时段安排的广告"),
                        QStringLiteral("某时段安排的广告"));
    sgLineUp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ads are dragged by their row header to a new play priority.
    sgAdList->verticalHeader()->show();
    sgAdList->verticalHeader()->setSectionsMovable(true);
    connect(sgAdList->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) {
                // The header only shows the drag; the table itself takes the new order.
                QSignalBlocker block(sgAdList->verticalHeader());
                // Moving the section back under the blocker keeps the header's visual order equal
                // to the model's without re-entering this handler; from + 1 and to + 1 turn header
                // sections into grid rows.
                sgAdList->verticalHeader()->moveSection(to, from);
                m_editor.moveAd(from + 1, to + 1);
                Refresh();
            });
    lbTotal = new QLabel(this);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    lbTotal->setAccessibleName(QStringLiteral("广告时长"));
    lbTotal->setToolTip(QStringLiteral("广告时长"));

    auto* weekBox = new QWidget(this);
    auto* weekLayout = new QHBoxLayout(weekBox);
    weekLayout->setContentsMargins(0, 0, 0, 0);
    weekLayout->addWidget(new QLabel(QStringLiteral("播出星期"), weekBox));
    for (int i = 0; i < 7; ++i) {
        cbWeekday[i] = new QCheckBox(QString::fromUtf8(kWeekdayNames[i]), weekBox);
        cbWeekday[i]->setObjectName(QStringLiteral("cbWeekday%1").arg(i + 1));
        cbWeekday[i]->setAccessibleName(QStringLiteral("播出星期") +
                                        QString::fromUtf8(kWeekdayNames[i]));
        weekLayout->addWidget(cbWeekday[i]);
        // Each toggle runs cbWeekdayClick, which reads all seven boxes again.
        connect(cbWeekday[i], &QCheckBox::toggled, this, &TFrmAdEdit::cbWeekdayClick);
    }
    cbLevel = new QComboBox(this);
    cbLevel->setObjectName(QStringLiteral("cbLevel"));
    cbLevel->setAccessibleName(QStringLiteral("广告优先级别"));
    for (char c = 'A'; c <= 'G'; ++c)
        cbLevel->addItem(QString(QLatin1Char(c)));

    btnAdd = MakeButton(this, QStringLiteral("btnAdd"), QStringLiteral("增加"));
    btnDelete = MakeButton(this, QStringLiteral("btnDelete"), QStringLiteral("删除"));
    btnSave = MakeButton(this, QStringLiteral("btnSave"), QStringLiteral("保存"));
    btnRestore = MakeButton(this, QStringLiteral("btnRestore"), QStringLiteral("恢复"));
    btnCopyAll = MakeButton(this, QStringLiteral("btnCopyAll"), QStringLiteral("复制到所有频道"));
    btnCopyTo = MakeButton(this, QStringLiteral("btnCopyTo"), QStringLiteral("复制到频道"));
    btnRecalc = MakeButton(this, QStringLiteral("btnRecalc"), QStringLiteral("重算"),
                           QStringLiteral("重新计算广告时长"));
    btnSaveSlots = MakeButton(this, QStringLiteral("btnSaveSlots"), QStringLiteral("保存时段表"));
    // It stays off until a slot time or the timed column is changed.
    btnSaveSlots->setEnabled(false);
    btnUpload = MakeButton(this, QStringLiteral("btnUpload"), QStringLiteral("上传当前频道广告"),
                           QStringLiteral("请在广告有变化后后再上传到FTP网站"));
    btnPlay = MakeButton(this, QStringLiteral("btnPlay"), QStringLiteral("播放"));
    btnStop = MakeButton(this, QStringLiteral("btnStop"), QStringLiteral("停止"));
    pbPosition = new QProgressBar(this);
    pbPosition->setObjectName(QStringLiteral("pbPosition"));
    pbPosition->setAccessibleName(QStringLiteral("播放位置"));
    pbPosition->setTextVisible(false);
    // A 0..1 range with value 0 shows an empty bar before anything plays.
    pbPosition->setRange(0, 1);
    pbPosition->setValue(0);
    // Presses on the bar go to eventFilter, which seeks the preview.
    pbPosition->installEventFilter(this);
    lbPosition = new QLabel(QStringLiteral("00:00:00 / 00:00:00"), this);
    lbPosition->setObjectName(QStringLiteral("lbPosition"));
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setWordWrap(true);

    auto* tools = new QToolButton(this);
    tools->setObjectName(QStringLiteral("btnTools"));
    tools->setText(QStringLiteral("清理"));
    tools->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(tools);
    acPurgeMissing = menu->addAction(QStringLiteral("清除文件不存在广告"));
    acPurgeMissing->setObjectName(QStringLiteral("acPurgeMissing"));
    acPurgeExpired = menu->addAction(QStringLiteral("删除今天已过期广告"));
    acPurgeExpired->setObjectName(QStringLiteral("acPurgeExpired"));
    tools->setMenu(menu);

    AdTables& t = m_editor.tables();
    // The models keep pointers into the editor's tables, which is why the destructor detaches them
    // before the editor goes.
    m_adListModel = new AdGridModel(&t.adList, this);
    m_adListModel->setFileColumns({kAdColFile});
    m_adListModel->setEditable(&t.adList, {kAdColEndDate, kAdColAdvertiser},
                               [this](int, int) { m_editor.tables().rebuildWorkingList(); });
    m_slotModel = new AdGridModel(&t.slotTable, this);
    m_slotModel->setEditable(&t.slotTable, {kSlotColTime},
                             [this](int, int) { btnSaveSlots->setEnabled(true); });
    m_lineUpModel = new AdGridModel(&m_lineUp, this);
    // Line-up column 0 holds the file path, shown as its name only.
    m_lineUpModel->setFileColumns({0});
    sgAdList->setModel(m_adListModel);
    sgSlots->setModel(m_slotModel);
    sgLineUp->setModel(m_lineUpModel);
    sgAdList->setItemDelegate(
        new MaskDelegate({{kAdColEndDate, QStringLiteral("0000-00-00")}}, sgAdList));
    sgSlots->setItemDelegate(
        new MaskDelegate({{kSlotColTime, QStringLiteral("00:00:00")}}, sgSlots));

    // Layout: tables on the left, slots on the right, the controls above.
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("频道："), this));
    top->addWidget(cbChannel);
    for (QPushButton* b : {btnAdd, btnDelete, btnSave, btnRestore, btnRecalc})
        top->addWidget(b);
    top->addWidget(tools);
    top->addStretch(1);
    top->addWidget(btnCopyAll);
    top->addWidget(btnCopyTo);
    top->addWidget(cbTarget);
    top->addWidget(btnUpload);
    auto* controls = new QHBoxLayout;
    controls->addWidget(weekBox);
    controls->addWidget(new QLabel(QStringLiteral("广告优先级别"), this));
    controls->addWidget(cbLevel);
    controls->addStretch(1);
    controls->addWidget(btnPlay);
    controls->addWidget(btnStop);
    controls->addWidget(pbPosition, 1);
    controls->addWidget(lbPosition);

    auto* lineUpPane = new QWidget(this);
    auto* lineUpLayout = new QVBoxLayout(lineUpPane);
    lineUpLayout->setContentsMargins(0, 0, 0, 0);
    lineUpLayout->addWidget(sgLineUp, 1);
    lineUpLayout->addWidget(lbTotal);
    lineUpLayout->addWidget(lbStatus);
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(sgAdList);
    left->addWidget(lineUpPane);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("广告时段选择/编辑"), right));
    rightLayout->addWidget(sgSlots, 1);
    rightLayout->addWidget(btnSaveSlots);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(controls);
    layout->addWidget(split, 1);

    m_playTimer = new QTimer(this);
    m_playTimer->setInterval(50);
    connect(m_playTimer, &QTimer::timeout, this, &TFrmAdEdit::PlayTimer);

    // activated fires only on a user choice, so LoadChannel setting the index below does not load
    // the channel a second time.
    connect(cbChannel, &QComboBox::activated, this, [this](int index) { LoadChannel(index + 1); });
    // This also fires when ShowSelection sets the text; cbLevelChange ignores it while the editor
    // is filling.
    connect(cbLevel, &QComboBox::currentTextChanged, this, &TFrmAdEdit::cbLevelChange);
    connect(sgAdList, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            SelectAd(i.row() + 1);
    });
    connect(sgAdList, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!i.isValid())
            return;
        // A double click on the file column picks new audio for that row; on the duration column
        // it measures that row's file again.
        if (i.column() == kAdColFile) {
            ChooseFilesInto(i.row() + 1);
        } else if (i.column() == kAdColDuration) {
            m_editor.measureRow(i.row() + 1);
            Refresh();
        }
    });
    connect(sgSlots, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            ClickSlot(i.row() + 1, i.column());
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        m_editor.addAd(Today());
        Refresh();
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        m_editor.deleteSelected();
        Refresh();
    });
    connect(btnSave, &QPushButton::clicked, this, &TFrmAdEdit::btnSaveClick);
    // Restore reads the current channel from disk again, dropping unsaved edits.
    connect(btnRestore, &QPushButton::clicked, this, [this] { LoadChannel(m_editor.channel()); });
    connect(btnCopyAll, &QPushButton::clicked, this, &TFrmAdEdit::btnCopyAllClick);
    connect(btnCopyTo, &QPushButton::clicked, this, &TFrmAdEdit::btnCopyToClick);
    connect(btnRecalc, &QPushButton::clicked, this, &TFrmAdEdit::btnRecalcClick);
    connect(btnSaveSlots, &QPushButton::clicked, this, &TFrmAdEdit::btnSaveSlotsClick);
    connect(btnUpload, &QPushButton::clicked, this, &TFrmAdEdit::btnUploadClick);
    connect(btnPlay, &QPushButton::clicked, this, &TFrmAdEdit::btnPlayClick);
    connect(btnStop, &QPushButton::clicked, this, &TFrmAdEdit::btnStopClick);
    connect(acPurgeMissing, &QAction::triggered, this, [this] {
        const int n = m_editor.purgeMissingFiles();
        Refresh();
        lbStatus->setText(QStringLiteral("清除了%1条文件不存在的广告").arg(n));
    });
    connect(acPurgeExpired, &QAction::triggered, this, [this] {
        const int n = m_editor.purgeExpired(Today());
        Refresh();
        lbStatus->setText(QStringLiteral("删除了%1条已过期的广告").arg(n));
    });

    resize(1100, 700);
    RestoreWindowPlace();
    // The window always opens on channel 1.
    LoadChannel(1);
}

TFrmAdEdit::~TFrmAdEdit() {
    // Playback stops before the window goes.
    if (m_services.preview)
        m_services.preview->stop();
    // The views outlive this body; the tables they show do not.
    m_adListModel->setEditable(nullptr, {}, {});
    // Editing is switched off first so nothing can write into the tables, then every model is
    // emptied.
    m_slotModel->setEditable(nullptr, {}, {});
    m_adListModel->setTable(nullptr);
    m_slotModel->setTable(nullptr);
    m_lineUpModel->setTable(nullptr);
}

QDate TFrmAdEdit::Today() const {
    // A given today service replaces the system date for adding, choosing files and purging.
    return m_services.today ? m_services.today() : QDate::currentDate();
}

void TFrmAdEdit::Message(const QString& text) {
    // The status line keeps the text even after the dialog closes.
    lbStatus->setText(text);
    if (m_services.prompts.showMessage)
        m_services.prompts.showMessage(text);
    else
        QMessageBox::information(this, QStringLiteral("广告编辑程序"), text);
}

void TFrmAdEdit::LoadChannel(int channel) {
    try {
        // On a read error the message is shown and the steps below still run, so the combo and
        // views follow whatever channel and tables the editor holds.
        m_editor.loadChannel(channel);
        lbStatus->clear();
    } catch (const FileError& e) {
        Message(QStringLiteral("不能读取广告表：") + e.message());
    }
    cbChannel->setCurrentIndex(m_editor.channel() - 1);
    // A freshly loaded slot table has nothing to save.
    btnSaveSlots->setEnabled(false);
    m_slotModel->reset();
    Refresh();
    sgAdList->resizeColumnsToContents();
    sgSlots->resizeColumnsToContents();
    // Stretching is set after the content sizing so the last column fills the remaining width.
    sgAdList->horizontalHeader()->setStretchLastSection(true);
    sgSlots->horizontalHeader()->setStretchLastSection(true);
    sgLineUp->horizontalHeader()->setStretchLastSection(true);
}

void TFrmAdEdit::Refresh() {
    m_adListModel->reset();
    // The editor's own row is selected again so that the selection is applied once more to the
    // list as it now stands.
    m_editor.selectAd(m_editor.selectedRow());
    ShowSelection();
}

void TFrmAdEdit::ShowSelection() {
    const int row = m_editor.selectedRow();
    // Grid row n is view row n - 1.
    sgAdList->selectRow(row - 1);
    // While filling is on, the level and weekday handlers return at once, so showing a selection
    // never writes it back.
    m_editor.setFilling(true);
    cbLevel->setCurrentText(m_editor.selectedLevel());
    const QList<bool> days = m_editor.selectedWeekdays();
    for (int i = 0; i < 7; ++i)
        cbWeekday[i]->setChecked(days.value(i));
    m_editor.setFilling(false);
    m_slotModel->reset();
    ShowLineUp();
}

void TFrmAdEdit::ShowLineUp() {
    const int slot = m_editor.selectedSlot();
    const AdLineUp lineUp = m_editor.selectedLineUp();
    // Rows are entries plus the caption row, at least two: no entries gives 2 rows (captions and a
    // blank), 3 entries give 4.
    m_lineUp = GridTable(AdLineUpCaptions().size(), qMax(2, int(lineUp.entries.size()) + 1));
    const QStringList captions = AdLineUpCaptions();
    for (int c = 0; c < captions.size(); ++c)
        m_lineUp.setCell(c, 0, captions[c]);
    for (int i = 0; i < lineUp.entries.size(); ++i) {
        const AdEntry& e = lineUp.entries[i];
        m_lineUp.setRow(i + 1, {e.file, e.duration, e.slot, e.level, e.weekdays});
    }
    m_lineUpModel->reset();
    sgLineUp->resizeColumnToContents(0);
    // The slot table highlights the slot whose line-up is shown.
    sgSlots->selectRow(slot - 1);
    lbTotal->setText(QStringLiteral("时段%1（%2）广告时长：%3")
                         .arg(slot)
                         .arg(m_editor.tables().slotTime(slot), lineUp.totalText()));
}

void TFrmAdEdit::SelectAd(int row) {
    m_editor.selectAd(row);
    // Columns set only by the controls are never edited in place.
    ShowSelection();
}

void TFrmAdEdit::ClickSlot(int slot, int column) {
    // The plays column changes the selected ad's slots, so the ad list is reset and its selection
    // restored; the timed column changes the slot table, which then needs saving.
    if (column == kSlotColPlays) {
        m_editor.toggleSlot(slot);
        m_adListModel->reset();
        sgAdList->selectRow(m_editor.selectedRow() - 1);
    } else if (column == kSlotColTimed) {
        m_editor.toggleTimed(slot);
        btnSaveSlots->setEnabled(true);
    }
    // Whichever column was clicked, that slot becomes the selected one and its line-up is shown.
    m_editor.selectSlot(slot);
    m_slotModel->reset();
    ShowLineUp();
}

void TFrmAdEdit::cbLevelChange() {
    if (m_editor.filling())
        return;
    m_editor.setLevel(cbLevel->currentText());
    m_adListModel->reset();
    m_slotModel->reset();
    // The reset cleared the view's selection, so it is put back.
    sgAdList->selectRow(m_editor.selectedRow() - 1);
    ShowLineUp();
}

void TFrmAdEdit::cbWeekdayClick() {
    if (m_editor.filling())
        return;
    QList<bool> days;
    // All seven boxes are read, not only the one toggled.
    for (QCheckBox* box : cbWeekday)
        days.append(box->isChecked());
    m_editor.setWeekdays(days);
    m_adListModel->reset();
    sgAdList->selectRow(m_editor.selectedRow() - 1);
    ShowLineUp();
}

void TFrmAdEdit::ChooseFilesInto(int row) {
    m_editor.selectAd(row);
    const QStringList files =
        m_services.prompts.chooseFiles
            ? m_services.prompts.chooseFiles(m_services.stationDir, kFileFilter)
            : QFileDialog::getOpenFileNames(this, QStringLiteral("选择广告文件"),
                                            m_services.stationDir, kFileFilter);
    // An empty list, such as a cancelled dialog, changes nothing.
    if (files.isEmpty())
        return;
    const AdChooseReport report = m_editor.chooseFiles(files, Today());
    Refresh();
    // Each refused file gets its own message.
    for (const QString& refused : report.refused)
        Message(refused);
}

void TFrmAdEdit::btnSaveClick() {
    try {
        m_editor.saveAdList();
        lbStatus->setText(QStringLiteral("频道%1广告表已保存").arg(m_editor.channel()));
    } catch (const FileError& e) {
        // The edits stay on screen so that the operator can save again.
        Message(QStringLiteral("保存失败：") + e.message());
    }
}

void TFrmAdEdit::btnSaveSlotsClick() {
    try {
        m_editor.saveSlotTable();
        // The button goes off only after a successful save.
        btnSaveSlots->setEnabled(false);
        lbStatus->setText(QStringLiteral("频道%1广告时段表已保存").arg(m_editor.channel()));
    } catch (const FileError& e) {
        Message(QStringLiteral("保存失败：") + e.message());
    }
}

void TFrmAdEdit::ReportCopy(const AdCopyReport& report) {
    QStringList written;
    for (int c : report.written)
        written << QString::number(c);
    // Written channels are joined with commas, or a single word when none were written.
    QString text = QStringLiteral("已写入频道：") +
                   (written.isEmpty() ? QStringLiteral("无") : written.join(u','));
    if (!report.ok()) {
        text += QStringLiteral("\n写入失败：\n") + report.errors.join(u'\n');
        // Failures open a message; a clean copy only updates the status line.
        Message(text);
    } else {
        lbStatus->setText(text);
    }
}

void TFrmAdEdit::btnCopyAllClick() {
    const QString title = QStringLiteral("确认覆盖？");
    const QString text = QStringLiteral("覆盖后原来频道的广告安排和时段表都不能恢复！");
    const bool ok =
        m_services.prompts.confirm
            ? m_services.prompts.confirm(title, text)
            : QMessageBox::question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel) ==
                  QMessageBox::Ok;
    if (!ok)
        return;
    ReportCopy(m_editor.copyToAllChannels());
}

void TFrmAdEdit::btnCopyToClick() {
    const int target = cbTarget->currentIndex() + 1;
    // Copying onto the channel being edited does nothing.
    if (target == m_editor.channel())
        return;
    ReportCopy(m_editor.copyToChannel(target));
}

void TFrmAdEdit::btnRecalcClick() {
    const AdDurationReport report = m_editor.recalculate();
    Refresh();
    lbStatus->setText(QStringLiteral("重算：%1个文件已测量，%2个文件丢失，%3个文件无法解码")
                          .arg(report.measured.size())
                          .arg(report.lost.size())
                          .arg(report.undecodable.size()));
}

void TFrmAdEdit::btnUploadClick() {
    // Preview stops before the upload window opens.
    btnStopClick();
    const int n = m_editor.channel();
    UploadWindowInputs in;
    in.kind = UploadJob::Kind::Ads;
    in.channel = n;
    in.stationDir = m_services.stationDir;
    // The tables go as saved, and with them exactly the audio the saved ad list names.
    in.grids = {
        {QStringLiteral("上传广告表：") + AdListFileName(n), m_editor.tables().adList},
        {QStringLiteral("上传广告时段表：") + AdSlotFileName(n), m_editor.tables().slotTable}};
    // The same settings path is given for both settings entries and the window placement.
    in.settings = {m_services.settingsPath, m_services.settingsPath};
    in.placeFile = m_services.settingsPath;
    auto* window = new TFrmUpload(std::move(in), {}, this);
    // The upload window deletes itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

void TFrmAdEdit::btnPlayClick() {
    const QString path = m_editor.selectedFilePath();
    if (path.isEmpty() || !m_services.preview)
        return;
    QString error;
    // A negative length means the preview failed, with the reason in error.
    const qint64 length = m_services.preview->play(path, &error);
    if (length < 0) {
        Message(error);
        return;
    }
    m_lengthMs = length;
    // Lengths are in milliseconds; the floor of 1 keeps a valid range for a zero-length file.
    pbPosition->setRange(0, int(qMax<qint64>(1, length)));
    pbPosition->setValue(0);
    // For 95000 ms the length shows as SecondsToTime(95).
    lbPosition->setText(QStringLiteral("00:00:00 / ") + SecondsToTime(length / 1000));
    m_playTimer->start();
}

void TFrmAdEdit::btnStopClick() {
    m_playTimer->stop();
    if (m_services.preview)
        m_services.preview->stop();
}

void TFrmAdEdit::PlayTimer() {
    // The timer keeps firing after playback ends but stops updating the bar.
    if (!m_services.preview || !m_services.preview->isPlaying())
        return;
    const qint64 pos = m_services.preview->positionMs();
    pbPosition->setValue(int(pos));
    lbPosition->setText(SecondsToTime(pos / 1000) + QStringLiteral(" / ") +
                        SecondsToTime(m_lengthMs / 1000));
}

void TFrmAdEdit::PositionBarClick(int x) {
    if (!m_services.preview || !m_services.preview->isPlaying())
        return;
    const double fraction = BarClickFraction(x, pbPosition->width());
    // A negative fraction means the click is not used.
    if (fraction < 0)
        return;
    m_services.preview->seekFraction(fraction);
    // The bar and label update at once instead of waiting for the next tick.
    PlayTimer();
}

bool TFrmAdEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pbPosition && event->type() == QEvent::MouseButtonPress)
        PositionBarClick(static_cast<QMouseEvent*>(event)->position().toPoint().x());
    // The press is passed on, so the bar still receives it.
    return QWidget::eventFilter(watched, event);
}

void TFrmAdEdit::RestoreWindowPlace() {
    // An empty section name is passed with the settings path.
    kavro::RestoreWindowPlace(*this, m_services.settingsPath, QString());
}

bool TFrmAdEdit::SaveWindowPlace() {
    // Without a settings path the placement is not saved.
    if (m_services.settingsPath.isEmpty())
        return false;
    try {
        kavro::SaveWindowPlace(*this, m_services.settingsPath, QString());
        return true;
    } catch (const FileError& e) {
        // A failed write is only logged; closing goes on.
        qWarning("ad editor: window place not saved: %s", qPrintable(e.message()));
        return false;
    }
}

void TFrmAdEdit::closeEvent(QCloseEvent* event) {
    // Playback stops before the window placement is saved and the window closes.
    btnStopClick();
    SaveWindowPlace();
    QWidget::closeEvent(event);
}

}  // namespace kavro
