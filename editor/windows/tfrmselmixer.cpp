/*
 * Builds the relay source dialog and runs its web radio list. The list is a GridTable loaded from
 * the station's list file and shown through an EditorGridModel; each list button is routed by its
 * object name to listOperation, which edits m_list and then renumbers and refreshes the model. A
 * confirm on either panel stores m_choice and accepts, while load, save and visit problems go to
 * m_message.
 */
#include "editor/windows/tfrmselmixer.h"

#include "common/fileerror.h"
#include "common/gridedit.h"
#include "common/gridfiles.h"
#include "editor/windows/editorgridmodel.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace kavro {

namespace {
const QString kSection = QStringLiteral("名称表");
const QString kWebPrefix = QStringLiteral("网络电台,");
}  // namespace

// Parses in strict mode and accepts only a valid URL with a host and an http or https scheme,
// compared case-insensitively; it returns the trimmed text itself, not a re-encoded URL.
QString WebRadioVisitAddress(const QString& cell) {
    const QString address = cell.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return address;
}

TFrmSelMixer::TFrmSelMixer(const QString& stationDir, bool channelOne, const QString& cell,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_listPath(QDir(stationDir).filePath(kWebRadioListFile)),
      m_list(3, 2) {
    setObjectName(QStringLiteral("TFrmSelMixer"));
    setWindowTitle(QStringLiteral("音频信号来源选择"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("转播音频信号来源选择"), this));

    auto* external = new QGroupBox(QStringLiteral(" 外来音频信号转播 "), this);
    auto* e = new QHBoxLayout(external);
    auto* byParams = new QCheckBox(QStringLiteral("使用转播参数转播"), external);
    byParams->setChecked(true);
    byParams->setEnabled(false);
    e->addWidget(byParams);
    auto* ok = new QPushButton(QStringLiteral("确认&S"), external);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setToolTip(QStringLiteral("确认按转播参数转播"));
    auto* cancel = new QPushButton(QStringLiteral("取消&C"), external);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    e->addWidget(ok);
    e->addWidget(cancel);
    layout->addWidget(external);
    // This panel's answer is fixed: 按转播参数转播 as the cell value and 转播节目 as the remark, whatever the
    // list holds.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_choice = std::pair{QStringLiteral("按转播参数转播"), QStringLiteral("转播节目")};
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The title shows a selection only for a cell starting with kWebPrefix, with the prefix cut
    // off: a cell 网络电台,abc gives 目前选择：abc.
    const bool web = cell.trimmed().startsWith(kWebPrefix);
    gbRadio = new QGroupBox(web ? QStringLiteral(" 网络电台转播 目前选择：") +
                                      cell.trimmed().mid(kWebPrefix.size()) + QLatin1Char(' ')
                                : QStringLiteral(" 网络电台转播 该频道不能使用 "),
                            this);
    gbRadio->setObjectName(QStringLiteral("gbRadio"));
    auto* r = new QVBoxLayout(gbRadio);
    r->addWidget(new QLabel(QStringLiteral("只有第一频道可使用网络电台节目，请“使用转播参数转播”"),
                            gbRadio));
    plRadio = new QWidget(gbRadio);
    plRadio->setObjectName(QStringLiteral("plRadio"));
    auto* p = new QVBoxLayout(plRadio);
    p->setContentsMargins(0, 0, 0, 0);
    sgRadio = new QTableView(plRadio);
    sgRadio->setObjectName(QStringLiteral("sgRadio"));
    sgRadio->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgRadio->verticalHeader()->hide();
    p->addWidget(sgRadio);
    auto* buttons = new QHBoxLayout;
    for (auto [n, caption] :
         {std::pair{"btnAdd", "增加"}, std::pair{"btnInsert", "插入"}, std::pair{"btnCopy", "复制"},
          std::pair{"btnDelete", "删除"}, std::pair{"btnSave", "保存"},
          std::pair{"btnSortAddress", "电台网页排序"}, std::pair{"btnSortName", "电台名称排序"},
          std::pair{"btnVisit", "访问电台"}, std::pair{"btnRadioOk", "确认"},
          std::pair{"btnRadioCancel", "取消"}}) {
        auto* b = new QPushButton(QString::fromUtf8(caption), plRadio);
        const QString name = QString::fromUtf8(n);
        b->setObjectName(name);
        b->setAccessibleName(name);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, name] { listOperation(name); });
    }
    p->addLayout(buttons);
    r->addWidget(plRadio);
    // Off channel one the list panel is hidden, leaving only the title and the label that points
    // to the relay parameters.
    plRadio->setVisible(channelOne);
    layout->addWidget(gbRadio, 1);

    SetHeaderRow(m_list, {QStringLiteral(" 序号"), QStringLiteral("电台网址或网页"),
                          QStringLiteral("电台名称/备注")});
    // A list that cannot be loaded is not fatal: its error text is kept in m_message, and the
    // dialog opens with the grid as it stands.
    try {
        LoadGridFromIni(m_listPath, kSection, m_list);
    } catch (const FileError& e) {
        m_message = e.message();
    }
    // Whatever the file held, the grid keeps at least three columns and two rows, the delete
    // branch of listOperation relies on this.
    if (m_list.colCount() < 3)
        m_list.setColCount(3);
    if (m_list.rowCount() < 2)
        m_list.setRowCount(2);
    renumber();
    m_model = new EditorGridModel(&m_list, this);
    // The number column and row 0 are read-only, so only renumber writes column 0.
    m_model->editable = [](int col, int row) { return col > 0 && row > 0; };
    sgRadio->setModel(m_model);
    for (QWidget* w : std::initializer_list<QWidget*>{ok, cancel, gbRadio, plRadio, sgRadio})
        w->setAccessibleName(w->objectName());
}

// Adds one to the view's current row to get the grid row, and falls back to row 1 when nothing is
// current, so every row operation has a target.
int TFrmSelMixer::currentListRow() const {
    const QModelIndex i = sgRadio->currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

void TFrmSelMixer::renumber() {
    NumberRows(m_list, kRadioColNumber, 1, QLatin1Char(' '), 5);
}

void TFrmSelMixer::listOperation(const QString& button) {
    const int row = currentListRow();
    // last is read before any change, and only the sorts use it, so they sort rows 1 through last
    // and row 0 stays put.
    const int last = m_list.rowCount() - 1;
    if (button == QLatin1String("btnAdd")) {
        m_list.insertRow(m_list.rowCount());
    } else if (button == QLatin1String("btnInsert")) {
        m_list.insertRow(row);
    } else if (button == QLatin1String("btnCopy")) {
        m_list.insertRow(row + 1);
        m_list.copyRowFrom(m_list, row, row + 1);
    } else if (button == QLatin1String("btnDelete")) {
        // Delete never goes below two rows: with only one row after row 0, row 1 is cleared
        // instead of removed.
        if (m_list.rowCount() > 2)
            m_list.removeRow(row);
        else
            m_list.clearRow(1);
    } else if (button == QLatin1String("btnSave")) {
        try {
            SaveGridToIni(m_listPath, kSection, m_list);
            m_message = QStringLiteral("已保存 ") + m_listPath;
        } catch (const FileError& e) {
            m_message = e.message();
        }
        return;
    } else if (button == QLatin1String("btnSortAddress")) {
        SortRowsAscending(m_list, kRadioColAddress, 1, last);
    } else if (button == QLatin1String("btnSortName")) {
        SortRowsAscending(m_list, kRadioColName, 1, last);
    } else if (button == QLatin1String("btnVisit")) {
        // A rejected cell is echoed, trimmed, in m_message; with no playStation set, the message
        // says visiting is not available.
        const QString url = WebRadioVisitAddress(m_list.cell(kRadioColAddress, row));
        if (url.isEmpty())
            m_message = QStringLiteral("只能访问http或https网址：") +
                        m_list.cell(kRadioColAddress, row).trimmed();
        else if (playStation)
            playStation(url);
        else
            m_message = QStringLiteral("访问电台: not available yet");
        return;
    } else if (button == QLatin1String("btnRadioOk")) {
        const QString address = m_list.cell(kRadioColAddress, row).trimmed();
        // A row without an address cannot be chosen, and the dialog stays open with no message.
        if (address.isEmpty())
            return;
        // The prefix is put back in front of the address, the form the constructor recognises, and
        // the remark is 转播 plus the station name.
        m_choice = std::pair{kWebPrefix + address,
                             QStringLiteral("转播") + m_list.cell(kRadioColName, row).trimmed()};
        accept();
        return;
    } else if (button == QLatin1String("btnRadioCancel")) {
        reject();
        return;
    }
    // Only add, insert, copy, delete and the sorts reach here; save, visit, confirm and cancel
    // return earlier because the grid is unchanged.
    renumber();
    m_model->refresh();
}

}  // namespace kavro
