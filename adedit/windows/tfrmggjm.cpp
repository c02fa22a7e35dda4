/*
 * A read-only viewer for one channel's ad tables: the ad list, the slot table and the line-up of
 * one slot, each shown in its own grid. The three AdGridModels point at tables held inside the
 * window, m_tables.adList, m_tables.slotTable and m_lineUp. LoadChannel and ShowSlot replace those
 * tables in place and then call reset() on the matching model so the grid rereads them. The
 * constructor builds the grids and restores the window place before it loads the first channel.
 * The destructor detaches the models before the tables go away.
 */
#include "adedit/windows/tfrmggjm.h"

#include "adedit/windows/adgridmodel.h"
#include "common/fileerror.h"
#include "common/inifile.h"
#include "common/windows/windowplace.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace kavro {

namespace {

const QString kSuiteName = QStringLiteral("Kavro");

// Every grid is read-only and selects one whole row at a time. Rows are the font height plus 6
// pixels, and the row-number header is hidden.
QTableView* MakeGrid(QWidget* parent, const QString& name, const QString& hint) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setToolTip(hint);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

}  // namespace

// Qt::Window makes the viewer its own top-level window even when it has a parent.
TFrmGGJM::TFrmGGJM(const QString& stationDir, int channel, const QString& settingsPath,
                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_stationDir(stationDir),
      m_settingsPath(settingsPath),
      m_lineUp(AdLineUpCaptions().size(), 2) {
    setObjectName(QStringLiteral("FrmGGJM"));
    setWindowTitle(kSuiteName + QStringLiteral(" - 广告编排查看"));

    lbChannel = new QLabel(this);
    lbChannel->setObjectName(QStringLiteral("lbChannel"));
    QFont big = lbChannel->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lbChannel->setFont(big);
    lbProblems = new QLabel(this);
    lbProblems->setObjectName(QStringLiteral("lbProblems"));
    lbProblems->setStyleSheet(QStringLiteral("color: #c00000"));

    sgAdList = MakeGrid(this, QStringLiteral("sgAdList"), QStringLiteral("某频道登记的广告表"));
    sgSlots = MakeGrid(this, QStringLiteral("sgSlots"), QStringLiteral("某频道安排的广告时段表"));
    sgLineUp = MakeGrid(this, QStringLiteral("sgLineUp"), QStringLiteral("某时段安排的广告"));
    lbTotal = new QLabel(this);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    lbTotal->setToolTip(QStringLiteral("广告时长"));

    m_adListModel = new AdGridModel(&m_tables.adList, this);
    // kAdColFile is passed as the ad list's file column, so that column is treated differently
    // from the others.
    m_adListModel->setFileColumns({kAdColFile});
    m_slotModel = new AdGridModel(&m_tables.slotTable, this);
    m_lineUpModel = new AdGridModel(&m_lineUp, this);
    // Column 0 is where ShowSlot puts each entry's file, so the line-up marks the same kind of
    // column as the ad list does.
    m_lineUpModel->setFileColumns({0});
    sgAdList->setModel(m_adListModel);
    sgSlots->setModel(m_slotModel);
    sgLineUp->setModel(m_lineUpModel);
    connect(sgSlots, &QTableView::clicked, this, &TFrmGGJM::sgSlotsClick);
    // activated also fires for keyboard activation, so a slot can be opened without the mouse.
    connect(sgSlots, &QTableView::activated, this, &TFrmGGJM::sgSlotsClick);
    connect(sgAdList, &QTableView::clicked, this, &TFrmGGJM::sgAdListClick);

    auto* lineUpPane = new QWidget(this);
    auto* lineUpLayout = new QVBoxLayout(lineUpPane);
    lineUpLayout->setContentsMargins(0, 0, 0, 0);
    lineUpLayout->addWidget(sgLineUp);
    lineUpLayout->addWidget(lbTotal);

    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(sgAdList);
    left->addWidget(lineUpPane);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(sgSlots);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbChannel);
    layout->addWidget(lbProblems);
    layout->addWidget(split, 1);

    resize(960, 640);
    // The place is restored after the 960×640 default size is set, so that size applies only when
    // nothing is stored.
    RestoreWindowPlace();
    // The channel is loaded last because it fills the models and selects rows in views that must
    // already exist.
    LoadChannel(channel);
}

TFrmGGJM::~TFrmGGJM() {
    // The views outlive this body (QWidget's destructor hides them, and they repaint their
    // headers); the tables they show do not.
    m_adListModel->setTable(nullptr);
    m_slotModel->setTable(nullptr);
    m_lineUpModel->setTable(nullptr);
}

void TFrmGGJM::LoadChannel(int channel) {
    m_channel = channel;
    // Cleared first so that corrections() reports only this load.
    m_corrections.clear();
    lbChannel->setText(QStringLiteral("频道【%1】广告安排").arg(channel));
    try {
        m_tables = LoadAdTables(m_stationDir, channel, AdReader::Playout, &m_corrections);
        // The problem label is hidden when the load found nothing, and its tooltip lists one
        // message per line.
        lbProblems->setVisible(!m_corrections.isEmpty());
        QStringList lines;
        for (const AdCorrection& c : m_corrections)
            lines << c.message;
        lbProblems->setText(QStringLiteral("广告表中有%1处问题（指向此处查看）").arg(lines.size()));
        lbProblems->setToolTip(lines.join(u'\n'));
    } catch (const FileError& e) {
        // An unreadable table is shown as empty with the reason; the window stays usable.
        m_tables = AdTables();
        lbProblems->setText(QStringLiteral("不能读取广告表：") + e.message());
        lbProblems->setToolTip(QString());
        lbProblems->setVisible(true);
    }
    // Marks the first ad's slots, to match the first ad-list row selected below.
    m_tables.markSlotsOfAd(1);
    m_adListModel->reset();
    m_slotModel->reset();
    sgAdList->selectRow(0);
    ShowSlot(1);
    // The columns are fitted only after both tables and the first line-up are in the models.
    FitColumns();
}

void TFrmGGJM::ShowSlot(int slot) {
    // An out-of-range slot is ignored, and the slot shown so far stays shown.
    if (slot < 1 || slot > kAdSlotCount)
        return;
    m_slot = slot;
    const AdLineUp lineUp = m_tables.lineUp(slot);
    // Row 0 holds the captions and each entry takes one row after it. With 3 entries the grid has
    // 4 rows; with none it still has 2, the captions and one blank row.
    m_lineUp = GridTable(AdLineUpCaptions().size(), qMax(2, int(lineUp.entries.size()) + 1));
    const QStringList captions = AdLineUpCaptions();
    for (int c = 0; c < captions.size(); ++c)
        m_lineUp.setCell(c, 0, captions[c]);
    for (int i = 0; i < lineUp.entries.size(); ++i) {
        const AdEntry& e = lineUp.entries[i];
        m_lineUp.setRow(i + 1, {e.file, e.duration, e.slot, e.level, e.weekdays});
    }
    m_lineUpModel->reset();
    // Slot n is view row n-1.
    sgSlots->selectRow(slot - 1);
    // After .arg(slot) fills %1, the two-argument arg() fills the lowest remaining markers, %2
    // with the slot time and %3 with the total.
    lbTotal->setText(QStringLiteral("时段%1（%2）广告时长：%3")
                         .arg(slot)
                         .arg(m_tables.slotTime(slot), lineUp.totalText()));
}

void TFrmGGJM::sgSlotsClick(const QModelIndex& index) {
    // View row 0 is slot 1.
    if (index.isValid())
        ShowSlot(index.row() + 1);
}

void TFrmGGJM::sgAdListClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // The plays column marks the slots of the ad looked at, as in the editor.
    m_tables.markSlotsOfAd(index.row() + 1);
    m_slotModel->reset();
    // Resetting the slot model drops its selection, so the row of the slot still shown is selected
    // again.
    sgSlots->selectRow(m_slot - 1);
}

void TFrmGGJM::FitColumns() {
    sgAdList->resizeColumnsToContents();
    sgSlots->resizeColumnsToContents();
    sgLineUp->resizeColumnsToContents();
    sgAdList->horizontalHeader()->setStretchLastSection(true);
    sgSlots->horizontalHeader()->setStretchLastSection(true);
    // Columns are first sized to their contents, and the last one then stretches so that each grid
    // fills its width.
    sgLineUp->horizontalHeader()->setStretchLastSection(true);
}

void TFrmGGJM::RestoreWindowPlace() {
    kavro::RestoreWindowPlace(*this, m_settingsPath, QStringLiteral("3"));
}

bool TFrmGGJM::SaveWindowPlace() {
    try {
        kavro::SaveWindowPlace(*this, m_settingsPath, QStringLiteral("3"));
        return true;
    } catch (const FileError& e) {
        qWarning("ad viewer: window place not saved: %s", qPrintable(e.message()));
        return false;
    }
}

void TFrmGGJM::closeEvent(QCloseEvent* event) {
    // Saved before the base class handles the close; a failed save does not keep the window open.
    SaveWindowPlace();
    QWidget::closeEvent(event);
}

}  // namespace kavro
