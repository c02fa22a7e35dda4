/*
 * Builds the user registration dialog over a UserManager, which holds the user table, the selected
 * row, the edit fields and the edit state. Each button and field signal calls one manager method,
 * and then refresh() copies the manager's whole state back into the grid, the fields, the channel
 * checks and the enabled flags. m_refreshing stops the signals that refresh() itself raises from
 * being fed back into the manager. The grid is drawn by its own header and delegate. The password
 * field admits only digits, through both a key filter and a validator.
 */
#include "common/windows/tfrmworker.h"

#include "common/usergriddrawing.h"

#include <qdrawutil.h>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavro {

namespace {

// One fixed font serves the header, the cells and the grid widget, so title and data text line up.
QFont gridFont() {
    return QFont(QStringLiteral("宋体"), 9);
}

// The title row: window colour, a raised 3-D frame, the caption inset 3 pixels.
class UserGridHeader : public QHeaderView {
public:
    explicit UserGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Painted by hand so the title row has the window colour and a raised panel frame instead of
    // the style's own header look.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Window));
        qDrawWinPanel(painter, rect, palette(), false);
        painter->setFont(gridFont());
        painter->setPen(palette().color(QPalette::WindowText));
        // The text offsets are the shared drawing constants; the top offset is the same one the
        // data rows use.
        painter->drawText(rect.adjusted(kUserGridTitleTextLeft, kUserGridTextTop, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop,
                          model()->headerData(logicalIndex, Qt::Horizontal).toString());
        painter->restore();
    }
};

// Data rows: alternating shades of the grid colour, the current user's row green, passwords and
// roles masked.
class UserGridDelegate : public QStyledItemDelegate {
public:
    UserGridDelegate(const UserManager& manager, QObject* parent)
        : QStyledItemDelegate(parent), m_manager(manager) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The manager counts grid rows with the caption as row 0, so view row r is grid row r + 1.
        const int gridRow = index.row() + 1;
        // The highlight follows the manager's current row, not the view's selection state, so the
        // green row is the one the manager acts on.
        const bool selected = gridRow == m_manager.currentRow();
        painter->save();
        painter->fillRect(option.rect, UserGridRowColour(gridRow, selected,
                                                         option.palette.color(QPalette::Base)));
        painter->setFont(gridFont());
        painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(kUserGridTextLeft, kUserGridTextTop, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop,
                          UserGridCellText(index.column(), index.data().toString()));
        painter->restore();
    }

private:
    const UserManager& m_manager;
};

}  // namespace

TFrmWorker::TFrmWorker(const LoginSession& session, const QString& userTablePath, QWidget* parent)
    : QDialog(parent), m_manager(session, userTablePath) {
    setObjectName(QStringLiteral("TFrmWorker"));
    setWindowTitle(QStringLiteral("系统使用人员登记"));
    setModal(true);
    resize(720, 440);

    // Cancel is the default button, so pressing Enter on the warning does not confirm the
    // deletion.
    askConfirm = [this](const QString& title, const QString& text) {
        return QMessageBox::warning(this, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Cancel) == QMessageBox::Ok;
    };

    groupBox = new QGroupBox(QStringLiteral(" 操作人员登记修改 "), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));

    // The grid starts with no rows; refresh() sizes it from the manager.
    sgWorker = new QTableWidget(0, kUserColumnCount, groupBox);
    sgWorker->setObjectName(QStringLiteral("sgWorker"));
    sgWorker->setHorizontalHeader(new UserGridHeader(sgWorker));
    sgWorker->setHorizontalHeaderLabels(UserTableCaptions());
    sgWorker->horizontalHeader()->setStretchLastSection(true);
    sgWorker->verticalHeader()->hide();
    sgWorker->verticalHeader()->setDefaultSectionSize(22);
    // Narrow fixed columns so the rights column, stretched, fills the rest of the width.
    sgWorker->setColumnWidth(kUserColName, 90);
    sgWorker->setColumnWidth(kUserColPassword, 70);
    sgWorker->setColumnWidth(kUserColRole, 70);
    sgWorker->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgWorker->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only; every change goes through the fields on the right and the manager.
    sgWorker->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgWorker->setItemDelegate(new UserGridDelegate(m_manager, sgWorker));
    sgWorker->setFont(gridFont());
    sgWorker->setMinimumWidth(380);

    auto* note = new QLabel(kPasswordRuleText, groupBox);
    note->setObjectName(QStringLiteral("lbNote"));
    note->setWordWrap(true);

    edName = new QLineEdit(groupBox);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(kUserNameMaxLength);
    edPass = new QLineEdit(groupBox);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setMaxLength(kPasswordMaxLength);
    edPass->setEchoMode(QLineEdit::Password);
    // Pasted text passes no key filter; the validator keeps it to digits as well.
    edPass->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kPasswordMaxLength)), edPass));
    // Key presses are filtered in eventFilter() before the validator sees them.
    edPass->installEventFilter(this);
    cbManager = new QComboBox(groupBox);
    cbManager->setObjectName(QStringLiteral("cbManager"));
    cbManager->addItems(UserRoles());
    chkPass = new QListWidget(groupBox);
    chkPass->setObjectName(QStringLiteral("chkPass"));
    chkPass->setToolTip(QStringLiteral("选择允许编辑节目的频道"));
    for (int ch = 1; ch <= kRightsChannels; ++ch) {
        // Captions use two-digit channel numbers, e.g. channel 1 becomes "01频道".
        auto* item = new QListWidgetItem(QStringLiteral("%1频道").arg(ch, 2, 10, QLatin1Char('0')));
        // Without ItemIsSelectable only the check box reacts, and each change raises itemChanged
        // for chkPassClickCheck.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        chkPass->addItem(item);
    }
    lbPass = new QLabel(groupBox);
    lbPass->setObjectName(QStringLiteral("lbPass"));
    lbPass->setWordWrap(true);

    auto makeButton = [this](const char* name, const QString& text, QWidget* owner) {
        auto* b = new QPushButton(text, owner);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnMend = makeButton("btnMend", QStringLiteral("修改"), groupBox);
    btnAdd = makeButton("btnAdd", QStringLiteral("增加"), groupBox);
    btnDel = makeButton("btnDel", QStringLiteral("删除"), groupBox);
    btnYes = makeButton("btnYes", QStringLiteral("保存"), groupBox);
    btnNo = makeButton("btnNo", QStringLiteral("取消"), groupBox);
    // Exit sits outside the group box, so it stays usable when refresh() disables the whole group.
    btnExit = makeButton("btnExit", QStringLiteral("退出"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), edName);
    form->addRow(QStringLiteral("密码"), edPass);
    form->addRow(QStringLiteral("权限"), cbManager);
    form->addRow(QStringLiteral("允许编辑节目频道"), chkPass);
    form->addRow(QStringLiteral("口令显示:"), lbPass);
    auto* editButtons = new QGridLayout;
    editButtons->addWidget(btnMend, 0, 0);
    editButtons->addWidget(btnAdd, 0, 1);
    editButtons->addWidget(btnDel, 0, 2);
    editButtons->addWidget(btnYes, 1, 0);
    editButtons->addWidget(btnNo, 1, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(editButtons);
    auto* left = new QVBoxLayout;
    left->addWidget(sgWorker, 1);
    left->addWidget(note);
    auto* groupLayout = new QHBoxLayout(groupBox);
    groupLayout->addLayout(left, 1);
    groupLayout->addLayout(right);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox, 1);
    layout->addLayout(bottom);

    connect(sgWorker, &QTableWidget::currentCellChanged, this, &TFrmWorker::sgWorkerClick);
    connect(btnMend, &QPushButton::clicked, this, &TFrmWorker::btnMendClick);
    connect(btnAdd, &QPushButton::clicked, this, &TFrmWorker::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TFrmWorker::btnDelClick);
    connect(btnYes, &QPushButton::clicked, this, &TFrmWorker::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &TFrmWorker::btnNoClick);
    connect(btnExit, &QPushButton::clicked, this, &TFrmWorker::btnExitClick);
    connect(cbManager, &QComboBox::currentIndexChanged, this, &TFrmWorker::cbManagerChange);
    connect(edName, &QLineEdit::textChanged, this, &TFrmWorker::edNameChange);
    connect(edPass, &QLineEdit::textChanged, this, &TFrmWorker::edPassChange);
    connect(chkPass, &QListWidget::itemChanged, this, &TFrmWorker::chkPassClickCheck);

    // The first refresh fills the grid and the fields from the manager's state.
    refresh();
}

void TFrmWorker::refresh() {
    // The flag is held for the whole refresh because the setText, setCurrentIndex, setCheckState
    // and setCurrentCell calls below emit the signals connected in the constructor; their handlers
    // must not write these values back into the manager.
    m_refreshing = true;
    const GridTable& table = m_manager.table();
    const UserManager::Fields& fields = m_manager.fields();
    const bool editing = m_manager.editing();

    // The row count is set first so the loop fills existing rows; grid row r is view row r - 1,
    // and the caption row 0 has no view row.
    sgWorker->setRowCount(m_manager.dataRowCount());
    for (int r = 1; r < table.rowCount(); ++r) {
        for (int c = 0; c < kUserColumnCount; ++c) {
            QTableWidgetItem* item = sgWorker->item(r - 1, c);
            // Items are created only where missing, so a repeated refresh reuses them.
            if (!item) {
                item = new QTableWidgetItem;
                sgWorker->setItem(r - 1, c, item);
            }
            item->setText(table.cell(c, r));
        }
    }
    // A manager row of 0 (the caption) becomes view row -1, which leaves no current cell.
    sgWorker->setCurrentCell(m_manager.currentRow() - 1, 0);

    edName->setText(fields.name);
    edPass->setText(fields.password);
    cbManager->setCurrentIndex(fields.roleIndex);
    for (int i = 0; i < chkPass->count(); ++i) {
        // A channel beyond the manager's list shows unchecked.
        const bool on = i < fields.channels.size() && fields.channels[i];
        chkPass->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    chkPass->scrollToTop();
    lbPass->setText(m_manager.passwordDisplay());

    // The manager decides whether the group may be used at all. Within it, editing switches
    // between the grid with its three buttons and the fields with save and cancel.
    groupBox->setEnabled(m_manager.enabled());
    sgWorker->setEnabled(!editing);
    btnMend->setEnabled(!editing);
    btnAdd->setEnabled(!editing);
    btnDel->setEnabled(!editing);
    edName->setEnabled(editing);
    edPass->setEnabled(editing);
    cbManager->setEnabled(editing);
    btnYes->setEnabled(editing);
    btnNo->setEnabled(editing);
    // The channel checks follow channelsEnabled() rather than editing, because they also depend on
    // the role chosen.
    chkPass->setEnabled(m_manager.channelsEnabled());

    // The highlight follows the manager's row and not the view's selection, so a repaint is forced
    // here.
    sgWorker->viewport()->update();
    m_refreshing = false;
}

void TFrmWorker::sgWorkerClick() {
    if (m_refreshing)
        return;
    // View row r is manager row r + 1.
    m_manager.selectRow(sgWorker->currentRow() + 1);
    // refresh() sets m_refreshing, so its own setCurrentCell does not call back into this slot.
    refresh();
}

void TFrmWorker::btnMendClick() {
    m_manager.mend();
    refresh();
    edName->setFocus();
}

void TFrmWorker::btnAddClick() {
    m_manager.add();
    refresh();
    edName->setFocus();
}

void TFrmWorker::btnDelClick() {
    if (!askConfirm(QStringLiteral("确认删除"), QStringLiteral("警告：删除后不能恢复！")))
        return;
    m_manager.deleteSelected();
    refresh();
}

void TFrmWorker::btnYesClick() {
    // refresh() then shows whatever edit state the manager ends in, re-enabling the grid or
    // keeping the fields open.
    m_manager.save();
    refresh();
}

void TFrmWorker::btnNoClick() {
    m_manager.cancel();
    refresh();
}

void TFrmWorker::btnExitClick() {
    m_manager.exit();
    accept();
}

void TFrmWorker::cbManagerChange(int index) {
    if (m_refreshing)
        return;
    m_manager.setRoleIndex(index);
    // Only the channel list's enabled state is updated here; a role change needs no full refresh.
    chkPass->setEnabled(m_manager.channelsEnabled());
}

void TFrmWorker::edNameChange(const QString& text) {
    if (!m_refreshing)
        m_manager.setName(text);
}

void TFrmWorker::edPassChange(const QString& text) {
    if (m_refreshing)
        return;
    m_manager.setPassword(text);
    // The password display follows every change the field accepts.
    lbPass->setText(m_manager.passwordDisplay());
}

void TFrmWorker::chkPassClickCheck(QListWidgetItem* item) {
    if (!m_refreshing)
        m_manager.setChannel(chkPass->row(item), item->checkState() == Qt::Checked);
}

bool TFrmWorker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPass && event->type() == QEvent::KeyPress) {
        // Only the digits may be typed; every other character, backspace included, is dropped.
        // Keys that type nothing (arrows, Delete, shortcuts) pass.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Backspace is swallowed even though it types no visible character; the Delete key, or
        // selecting and retyping, still removes digits.
        if (key->key() == Qt::Key_Backspace)
            return true;
        // Example: "a" is printable and not a digit, so it is dropped; "7" passes; Tab's text is
        // not printable, so Tab still moves focus.
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kavro
