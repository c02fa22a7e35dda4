/*
 * Builds the borderless statistics window and connects its controls. The day list and the filter
 * boxes become a StatsQuery, RunHistoryQuery runs it, and the HistoryResultModel behind the result
 * grid receives the rows. The status bar shows progress and the text of the clicked cell. m_days
 * is the shared state: the day rows, both date boxes and the delete selection all index into it.
 * Refreshing it also resets the date, comparison and action boxes and empties the result, and a
 * successful delete ends with such a refresh. The confirm, showMessage and openPrintPreview hooks
 * are set before any control can call them, and applySession enables deleting only after a login.
 */
#include "stats/windows/tfrmtallyra.h"

#include "common/gridtable.h"
#include "common/loginchecker.h"
#include "common/stationpaths.h"
#include "common/windows/tfrmreg.h"
#include "stats/historydelete.h"
#include "stats/windows/historyresultmodel.h"
#include "stats/windows/tfrmprinttab.h"
#include "stats/windows/widgetnames.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kavro {

namespace {
// The day list and both date boxes use this one format, so queryFromControls and sgDaysDblClick
// can turn a box's text back into the same QDate.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// A window edge released within this many pixels of a work-area edge jumps onto that edge.
constexpr int kSnapPixels = 20;
}  // namespace

TFrmTallyra::TFrmTallyra(const QString& stationDir, LoginSession& session,
                         const QString& settingsPath, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      m_stationDir(stationDir),
      m_session(session),
      m_settingsPath(settingsPath) {
    named(this, "TFrmTallyra");
    setWindowTitle(QStringLiteral("Kavro--查询统计打印"));
    resize(1000, 680);

    // The default asks with Ok and Cancel and counts only Ok as consent.
    confirm = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    showMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };
    // Opens a modal preview on the table, with report files proposed under the station's Report
    // folder and without the spreadsheet export. btnShowProcessClick runs after the table and
    // title are set and before exec, as the preview expects.
    openPrintPreview = [this](const GridTable& table) {
        TFrmPrintTab print(m_settingsPath, QDir(m_stationDir).filePath(QStringLiteral("Report")),
                           false, this);
        print.setTable(table);
        print.setTitle(QStringLiteral("播出统计"));
        print.btnShowProcessClick();
        print.exec();
    };

    auto* root = new QVBoxLayout(this);
    plTop = named(new QWidget(this), "plTop");
    // The filter lets eventFilter drag and snap the frameless window by this panel.
    plTop->installEventFilter(this);
    auto* top = new QHBoxLayout(plTop);
    top->addWidget(new QLabel(windowTitle(), plTop));
    root->addWidget(plTop);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    sgDays = named(new QTableWidget(0, 1, this), "sgDays");
    sgDays->setHorizontalHeaderLabels({QStringLiteral("播 出 日 期")});
    sgDays->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgDays->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgDays->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sgDays->horizontalHeader()->setStretchLastSection(true);
    sgDays->setMaximumWidth(180);
    body->addWidget(sgDays);

    auto* main = new QVBoxLayout;
    body->addLayout(main, 1);
    auto* filters = new QGridLayout;
    main->addLayout(filters);
    cbDateFrom = named(new QComboBox(this), "cbDateFrom");
    cbDateTo = named(new QComboBox(this), "cbDateTo");
    cbChannelOp = named(new QComboBox(this), "cbChannelOp");
    cbChannelOp->addItems(CompareOpTexts());
    edChannel = named(new QLineEdit(this), "edChannel");
    edChannel->setPlaceholderText(QStringLiteral("填写频道号：1--8"));
    edChannel->setToolTip(edChannel->placeholderText());
    cbFileOp = named(new QComboBox(this), "cbFileOp");
    cbFileOp->addItems(CompareOpTexts());
    edFile = named(new QLineEdit(this), "edFile");
    edFile->setPlaceholderText(QStringLiteral("填写音频文件名"));
    edFile->setToolTip(edFile->placeholderText());
    dtTimeFrom = named(new QTimeEdit(QTime(0, 0, 0), this), "dtTimeFrom");
    dtTimeTo = named(new QTimeEdit(QTime(23, 59, 59), this), "dtTimeTo");
    dtTimeFrom->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dtTimeTo->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cbAction = named(new QComboBox(this), "cbAction");
    cbAction->addItems(StatsActionTexts());
    filters->addWidget(new QLabel(QStringLiteral("日期，从"), this), 0, 0);
    filters->addWidget(cbDateFrom, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("到"), this), 0, 2);
    filters->addWidget(cbDateTo, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("播出频道："), this), 1, 0);
    filters->addWidget(cbChannelOp, 1, 1);
    filters->addWidget(edChannel, 1, 2, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("音频文件名"), this), 2, 0);
    filters->addWidget(cbFileOp, 2, 1);
    filters->addWidget(edFile, 2, 2, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("播出时间"), this), 3, 0);
    filters->addWidget(dtTimeFrom, 3, 1);
    filters->addWidget(dtTimeTo, 3, 3);
    filters->addWidget(new QLabel(QStringLiteral("操作方式"), this), 4, 0);
    filters->addWidget(cbAction, 4, 1);

    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    // Creates a named push button, connects it to a member slot and appends it to the button row.
    // The lambda holds the row layout by reference, so it is only usable inside this constructor.
    auto button = [&](const char* name, const QString& text, void (TFrmTallyra::*slot)()) {
        auto* b = named(new QPushButton(text, this), name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button("btnRefresh", QStringLiteral("刷新历史文件"), &TFrmTallyra::btnRefreshClick);
    button("btnQuery", QStringLiteral("确认查询"), &TFrmTallyra::btnQueryClick);
    button("btnPrint", QStringLiteral("打印统计"), &TFrmTallyra::btnPrintClick);
    btnDelete =
        button("btnDelete", QStringLiteral("删除选定日期的文件"), &TFrmTallyra::btnDeleteClick);
    // The button stays off until applySession sees an administrator.
    btnDelete->setEnabled(false);
    auto* exit = named(new QPushButton(QStringLiteral("退出查询"), this), "btnExit");
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(exit);

    sgResult = named(new QTableView(this), "sgResult");
    m_model = new HistoryResultModel(this);
    sgResult->setModel(m_model);
    sgResult->verticalHeader()->hide();
    sgResult->setColumnWidth(kStatsColFile, 320);
    main->addWidget(sgResult, 1);

    auto* status = named(new QStatusBar(this), "StatusBar1");
    status->addWidget(new QLabel(QStringLiteral("播出统计"), status));
    lbStatus = named(new QLabel(status), "lbStatus");
    status->addWidget(lbStatus, 1);
    root->addWidget(status);

    connect(sgDays, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { sgDaysDblClick(row); });
    // Clicking a result cell copies its display text into the status label.
    connect(sgResult, &QTableView::clicked, this,
            [this](const QModelIndex& index) { setStatus(m_model->data(index).toString()); });

    // Fills the day list and resets the filters, so the window opens on the last listed day.
    btnRefreshClick();
}

bool TFrmTallyra::login() {
    LoginFiles files{UserTablePath(m_stationDir),
                     QDir(m_stationDir).filePath(QStringLiteral("Kavro.INI"))};
    // The login dialog also offers shutting down. The login counts as successful only when the
    // dialog is accepted and no end was requested.
    TFrmReg reg(m_session, files, LoginVariant::Tallyra, this);
    reg.setShutDownEnabled(true);
    const bool ok = reg.exec() == QDialog::Accepted && !reg.endRequested();
    // This runs whatever the outcome, so the delete button always matches the session the dialog
    // left behind.
    applySession();
    return ok;
}

void TFrmTallyra::applySession() {
    // Only a logged-in session with the administrator role enables deletion. DeleteHistoryDays
    // still receives the session and can refuse.
    btnDelete->setEnabled(m_session.isLoggedIn() && m_session.CurrentRole == kRoleAdmin);
}

const HistoryResult& TFrmTallyra::result() const {
    return m_model->result();
}

QString TFrmTallyra::statusText() const {
    return lbStatus->text();
}

void TFrmTallyra::setStatus(const QString& text) {
    lbStatus->setText(text);
}

void TFrmTallyra::btnRefreshClick() {
    // Re-reads the days from the station folder. Table rows, combo items and m_days share one
    // index, so a row maps straight to a date elsewhere in this class.
    m_days = ListHistoryDays(m_stationDir);
    sgDays->setRowCount(static_cast<int>(m_days.size()));
    QStringList texts;
    for (int i = 0; i < m_days.size(); ++i) {
        texts.append(m_days[i].toString(kDateFormat));
        sgDays->setItem(i, 0, new QTableWidgetItem(texts.last()));
    }
    cbDateFrom->clear();
    cbDateTo->clear();
    cbDateFrom->addItems(texts);
    cbDateTo->addItems(texts);
    // Both boxes start on the last listed day. With no days the index is -1 and both boxes stay
    // empty.
    cbDateFrom->setCurrentIndex(static_cast<int>(texts.size()) - 1);
    cbDateTo->setCurrentIndex(static_cast<int>(texts.size()) - 1);
    // Both comparison boxes default to the "包含" entry, which is looked up by its text rather than
    // by its position in CompareOpTexts.
    const int contains = static_cast<int>(CompareOpTexts().indexOf(QStringLiteral("包含")));
    cbChannelOp->setCurrentIndex(contains);
    cbFileOp->setCurrentIndex(contains);
    cbAction->setCurrentIndex(0);
    // Empties the grid, so no rows from an earlier query stay beside the reset filters.
    m_model->setResult(HistoryResult());
}

StatsQuery TFrmTallyra::queryFromControls() const {
    StatsQuery q;
    // An empty or unparsable box gives an invalid QDate.
    q.from = QDate::fromString(cbDateFrom->currentText(), kDateFormat);
    q.to = QDate::fromString(cbDateTo->currentText(), kDateFormat);
    // The parsed operator is written through the pointer; the return value is not used here.
    ParseCompareOp(cbChannelOp->currentText(), &q.channelOp);
    q.channel = edChannel->text().trimmed();
    ParseCompareOp(cbFileOp->currentText(), &q.fileOp);
    q.file = edFile->text().trimmed();
    q.action = cbAction->currentText();
    // Times are sent as text in the same HH:mm:ss form the time boxes display.
    q.timeFrom = dtTimeFrom->time().toString(QStringLiteral("HH:mm:ss"));
    q.timeTo = dtTimeTo->time().toString(QStringLiteral("HH:mm:ss"));
    return q;
}

void TFrmTallyra::runQuery(const StatsQuery& query) {
    setStatus(kQueryBusyText);
    // The grid is emptied first, so old rows do not stay visible next to the busy text.
    m_model->setResult(HistoryResult());
    // Lets the busy text show before the work starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    HistoryResult result = RunHistoryQuery(m_stationDir, query);
    // The problems and the row count are read before the result is moved into the model, because
    // the moved-from object can no longer supply them.
    const QStringList problems = result.problems;
    const int count = result.rowCount();
    m_model->setResult(std::move(result));
    // The count text replaces the busy text even when nothing matched.
    setStatus(QueryDoneText(count));
    // Problems are shown only after the grid and status are updated, one per line.
    if (!problems.isEmpty())
        showMessage(problems.join(QLatin1Char('\n')));
}

void TFrmTallyra::btnQueryClick() {
    runQuery(queryFromControls());
}

void TFrmTallyra::sgDaysDblClick(int row) {
    // Rows outside m_days are ignored.
    if (row < 0 || row >= m_days.size())
        return;
    const QString text = m_days[row].toString(kDateFormat);
    // The date boxes are set only to show which day was queried; the query itself is built below.
    cbDateFrom->setCurrentText(text);
    cbDateTo->setCurrentText(text);
    // Only the dates and times are set, so channel, file and action keep StatsQuery's defaults
    // rather than the values in the filter controls.
    StatsQuery whole;
    whole.from = whole.to = m_days[row];
    whole.timeFrom.clear();  // the whole day, whatever its time cells hold
    whole.timeTo.clear();
    runQuery(whole);
}

GridTable TFrmTallyra::printTable() const {
    GridTable table;
    // The table is filled from the model's current result; nothing is queried again.
    m_model->result().toGrid(table);
    // Copying the view's widths makes the printed columns as wide as the operator left them on
    // screen.
    for (int c = 0; c < kStatsColumns; ++c)
        table.setColWidth(c, sgResult->columnWidth(c));
    return table;
}

void TFrmTallyra::btnPrintClick() {
    openPrintPreview(printTable());
}

void TFrmTallyra::btnDeleteClick() {
    QList<QDate> chosen;
    // Selected rows are mapped to dates through m_days; rows past its end are skipped.
    for (const QModelIndex& index : sgDays->selectionModel()->selectedRows())
        if (index.row() < m_days.size())
            chosen.append(m_days[index.row()]);
    // With nothing selected, no question is asked and nothing changes.
    if (chosen.isEmpty())
        return;
    if (!confirm(kDeleteDaysTitle, kDeleteDaysQuestion))
        return;
    const DeleteDaysOutcome out = DeleteHistoryDays(m_stationDir, chosen, m_session);
    // A refusal leaves the day list untouched, so no refresh follows.
    if (out.refused) {
        showMessage(kDeleteRefusedText);
        return;
    }
    // Failed files are listed one per line. The list is still refreshed so that deleted days
    // disappear.
    if (!out.failures.isEmpty())
        showMessage(QStringLiteral("以下文件未能删除：\n") + out.failures.join(QLatin1Char('\n')));
    btnRefreshClick();
}

void TFrmTallyra::setFilters(const QString& from, const QString& to, const QString& channelOp,
                             const QString& channel, const QString& fileOp, const QString& file,
                             const QString& action, const QString& timeFrom,
                             const QString& timeTo) {
    // On a combo box that is not editable, setCurrentText selects the item with that text. A text
    // not in the list leaves the box unchanged.
    cbDateFrom->setCurrentText(from);
    cbDateTo->setCurrentText(to);
    cbChannelOp->setCurrentText(channelOp);
    edChannel->setText(channel);
    cbFileOp->setCurrentText(fileOp);
    edFile->setText(file);
    cbAction->setCurrentText(action);
    // The time strings must use the HH:mm:ss form that queryFromControls writes.
    dtTimeFrom->setTime(QTime::fromString(timeFrom, QStringLiteral("HH:mm:ss")));
    dtTimeTo->setTime(QTime::fromString(timeTo, QStringLiteral("HH:mm:ss")));
}

void TFrmTallyra::selectDays(const QList<QDate>& days) {
    // The old selection is cleared first, so afterwards exactly the given days that exist in
    // m_days are selected; unknown dates are skipped.
    sgDays->clearSelection();
    for (const QDate& d : days) {
        const int row = static_cast<int>(m_days.indexOf(d));
        if (row >= 0)
            sgDays->selectionModel()->select(
                sgDays->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

bool TFrmTallyra::eventFilter(QObject* watched, QEvent* event) {
    // Only the top panel's events are handled here. Every event still goes on to the base filter,
    // so none is consumed.
    if (watched == plTop) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // Keeps the offset between the cursor and the frame's top-left, so the window
                // moves with the cursor instead of jumping to it.
                m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                break;
            case QEvent::MouseMove:
                // The window moves only while the left button is held.
                if (mouse->buttons() & Qt::LeftButton)
                    move(mouse->globalPosition().toPoint() - m_dragOffset);
                break;
            case QEvent::MouseButtonRelease:
                // Example: with the work area's left edge at 0, a frame released with its left at
                // 15 gives 15 <= 20 and moves to 0, while one at 25 stays. Each edge is checked
                // separately, and when both left and right are within reach, the later right move
                // wins.
                if (const QScreen* s = screen()) {
                    const QRect work = s->availableGeometry();
                    QRect g = frameGeometry();
                    if (qAbs(g.left() - work.left()) <= kSnapPixels)
                        g.moveLeft(work.left());
                    if (qAbs(g.top() - work.top()) <= kSnapPixels)
                        g.moveTop(work.top());
                    if (qAbs(g.right() - work.right()) <= kSnapPixels)
                        g.moveRight(work.right());
                    if (qAbs(g.bottom() - work.bottom()) <= kSnapPixels)
                        g.moveBottom(work.bottom());
                    // Only the position changes; the size is kept.
                    move(g.topLeft());
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kavro
